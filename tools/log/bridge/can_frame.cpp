// The CAN frames of the reading: see can_frame.h.
#include "log/bridge/can_frame.h"

// Turns a format name into a CanFormat and routes a reading to that format's encoder; a third
// format needs a branch in both.
bool ParseCanFormat(const std::string& text, CanFormat& f) {
    if (text == "aemnet") f = CanFormat::kAemnet;
    else if (text == "rusefi") f = CanFormat::kRusefi;
    else return false;
    return true;
}

CanFrame EncodeCanFrame(CanFormat f, int index, const BridgeReading& r) {
    return f == CanFormat::kAemnet ? EncodeAemnetFrame(index, r) : EncodeRusefiFrame(index, r);
}
