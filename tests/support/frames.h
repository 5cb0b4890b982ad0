// Controller frames for test input, built here and not by the receiver under test, so that a
// wrong checksum in the program cannot make its own tests agree with it.
//
//   FrameBytes(afr, supply)      the 4 bytes: 0x22, afr, supply, 0xFF - (sum of the three mod 256)
//   RepeatedFrames(frame, n)     n copies of frame back to back
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> FrameBytes(uint8_t afr, uint8_t supply) {
    const int sum = 0x22 + afr + supply;
    return {0x22, afr, supply, static_cast<uint8_t>(0xFF - sum % 256)};
}

inline std::vector<uint8_t> RepeatedFrames(const std::vector<uint8_t>& frame, size_t n) {
    std::vector<uint8_t> bytes;
    bytes.reserve(frame.size() * n);
    for (size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}
