// What the program shows and prints on the simulated machine, to hold the real one against.
//
//   kSteadyFrame                   the frame uego-sim sends for a steady 14.7 at 12.5 V
//   VirtualPicture(frame, keys, n) the screen after n display passes, with frame arriving back
//                                  to back from the start (empty: a silent line) and keys
//                                  typed at the start (the program acts on one per pass)
//   VirtualReport(frame)           the bytes one press of P prints while frame is received
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/display_loop.h"
#include "app/program.h"
#include "platform/virtual/virtual_platform.h"
#include "support/frames.h"

// 14.7 is 147; 12.5 V is raw 199 (12.5 x 51 / 3.2, rounded), which the display shows as 12.5.
inline const std::vector<uint8_t> kSteadyFrame = FrameBytes(147, 199);

namespace virtual_run_detail {

inline void SendForAMinute(const std::vector<uint8_t>& frame) {
    if (frame.empty()) return;
    const int frames = static_cast<int>(60e9 / (4 * kVirtualByteNs));
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    VirtualSend(0, bytes);
}

}  // namespace virtual_run_detail

inline std::unique_ptr<ScreenRaster> VirtualPicture(const std::vector<uint8_t>& frame, const std::string& keys,
                                                    int passes) {
    VirtualReset();
    ResetProgramState();
    virtual_run_detail::SendForAMinute(frame);
    VirtualKeys(0, keys);
    StartUp();
    if (!StartDisplay()) return nullptr;
    for (int i = 0; i < passes; ++i)
        if (RunDisplayPass() != PassOutcome::kGoOn) return nullptr;
    return std::make_unique<ScreenRaster>(*VirtualScreen());
}

inline std::string VirtualReport(const std::vector<uint8_t>& frame) {
    VirtualReset();
    ResetProgramState();
    virtual_run_detail::SendForAMinute(frame);
    VirtualKey(1000, 'P');
    VirtualKey(2000, kEscKey);
    if (RunProgram() != 0) return "";
    return VirtualPrinterBytes();
}
