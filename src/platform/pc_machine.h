// Facts of the PC that both platforms (and the test pictures) must agree on.
//
//   TicksAtNs(ns)        timer ticks whole by ns nanoseconds after the count's zero
//   TickStartNs(ticks)   the first nanosecond at which TicksAtNs() reaches ticks
//   kPcByteNs            one byte's time on the controller's line: 10 bits (8N1) at 9600 baud,
//                        to the nearest nanosecond
//   kPcBlack..kPcWhite   the 16 PC colours by name, as the adapter numbers them
//   kPcPalette           the RGB look of the 16 PC colours
//   PcShownLook(c, bg)   the look colour c shows on a picture whose background is colour bg:
//                        colour 0 takes the background's look (the adapter's background
//                        register), the others their own; both taken modulo 16
//   PcLookWord(look)     a look as 0x00RRGGBB, the form the window takes
//
// The timer ticks at 1,193,182 / 65,536 Hz (about 54.925 ms a tick); past the first two hours
// the products are carried wide (mul_div.h), so that no span of time a program can live
// through overflows them.
#pragma once

#include <cstdint>

#include "platform/mul_div.h"

inline constexpr int64_t kPcTimerHz = 1193182;
inline constexpr int64_t kPcTickPeriods = 65536;

inline constexpr int64_t kPcLineBaud = 9600;
inline constexpr int64_t kPcBitsPerByte = 10;
inline constexpr int64_t kPcByteNs = (kPcBitsPerByte * 1000000000LL + kPcLineBaud / 2) / kPcLineBaud;

// The first two hours fit in 64 bits, where dividing by a constant is a multiplication; the
// simulated machine asks for every byte it delivers.
inline constexpr int64_t TicksAtNs(int64_t ns) {
    if (ns >= 0 && ns <= INT64_MAX / kPcTimerHz) return ns * kPcTimerHz / (kPcTickPeriods * 1000000000LL);
    return MulDiv(ns, kPcTimerHz, kPcTickPeriods * 1000000000LL);
}

inline constexpr int64_t TickStartNs(int64_t ticks) {
    if (ticks >= 0 && ticks <= (INT64_MAX - kPcTimerHz) / (kPcTickPeriods * 1000000000LL))
        return (ticks * kPcTickPeriods * 1000000000LL + kPcTimerHz - 1) / kPcTimerHz;
    if (ticks < 0) return MulDiv(ticks, kPcTickPeriods * 1000000000LL, kPcTimerHz);  // toward zero: rounded up too
    return MulDivUp(ticks, kPcTickPeriods * 1000000000LL, kPcTimerHz);
}

inline constexpr uint8_t kPcBlack = 0, kPcBlue = 1, kPcGreen = 2, kPcCyan = 3, kPcRed = 4, kPcMagenta = 5, kPcBrown = 6,
                         kPcLightGrey = 7, kPcDarkGrey = 8, kPcLightBlue = 9, kPcLightGreen = 10, kPcLightCyan = 11,
                         kPcLightRed = 12, kPcLightMagenta = 13, kPcYellow = 14, kPcWhite = 15;

struct PcRgb {
    uint8_t r, g, b;
};

inline constexpr PcRgb kPcPalette[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

inline constexpr const PcRgb& PcShownLook(int colour, int background) {
    const int c = colour & 15;
    return kPcPalette[c == 0 ? background & 15 : c];
}

inline constexpr uint32_t PcLookWord(const PcRgb& look) {
    return uint32_t{look.r} << 16 | uint32_t{look.g} << 8 | look.b;
}
