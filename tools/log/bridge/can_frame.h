// The CAN frames that carry the reading to an engine computer or a dash, one encoder for each
// receiver's format behind one call; each format's layout is written beside its encoder
// (aemnet_frame.cpp, rusefi_frame.cpp).
//
//   ParseCanFormat(text, f)         "aemnet" or "rusefi"; false for anything else
//   EncodeCanFrame(f, index, r)     the frame of reading r in format f for sensor index
//                                   0..15 (the ID's offset)
//   EncodeAemnetFrame, EncodeRusefiFrame   the two encoders
// A receiver takes a frame's mixture only with its valid flag, and the flag is set only for a
// reading the display shows as a mixture: never a stale value, never one of warm-up.
#pragma once

#include <cstdint>
#include <string>

#include "log/bridge/bridge_reading.h"

enum class CanFormat : uint8_t { kAemnet, kRusefi };

struct CanFrame {
    uint32_t id = 0;
    bool extended = false;  // 29-bit ID, else 11-bit
    uint8_t dlc = 0;
    uint8_t data[8] = {};
};

inline constexpr int kMaxCanIndex = 15;

bool ParseCanFormat(const std::string& text, CanFormat& f);
CanFrame EncodeCanFrame(CanFormat f, int index, const BridgeReading& r);
CanFrame EncodeAemnetFrame(int index, const BridgeReading& r);
CanFrame EncodeRusefiFrame(int index, const BridgeReading& r);
