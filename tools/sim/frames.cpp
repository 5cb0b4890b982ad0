// The controller's frames as the simulator sends them: see frames.h.
#include "sim/frames.h"

#include <cmath>

uint8_t FrameChecksum(uint8_t b1, uint8_t b2, uint8_t b3) {
    return static_cast<uint8_t>(0xFF - ((b1 + b2 + b3) & 0xFF));
}

SimFrame MakeFrame(uint8_t afr, uint8_t supply) {
    return SimFrame{{kStartByte, afr, supply, FrameChecksum(kStartByte, afr, supply)}};
}

bool FrameValid(const SimFrame& f) { return f.byte[3] == FrameChecksum(f.byte[0], f.byte[1], f.byte[2]); }

static uint8_t ToByte(double v) {
    if (!(v > 0.0)) return 0;  // NaN too
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

uint8_t AfrByte(double ratio) { return ToByte(ratio * 10.0); }

uint8_t SupplyByte(double volts) { return ToByte(volts * 51.0 / 3.2); }
