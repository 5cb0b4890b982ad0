// Hours of the whole program in simulated time: a line that goes silent, sends noise, warms up,
// is unplugged, sends refused and cut frames; keys pressed now and then; a printer that fails
// for a stretch. Everything is drawn at random from a fixed seed, so a failure reproduces.
// At the end the program must still answer Esc at once and leave a sound picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/live.h"
#include "display/screens.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/number_text.h"
#include "measure/reading.h"
#include "platform/virtual/virtual_platform.h"
#include "support/frames.h"
#include "support/rng.h"

namespace {

constexpr double kSecond = 1000;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;
constexpr double kFrameMs = 4 * kVirtualByteNs / 1e6;
constexpr int kReportLines = 7;
constexpr uint8_t kSteadySupply = 200;  // 12.5 V

// One frame over and over for `ms`.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& one, double ms) {
    return RepeatedFrames(one, static_cast<size_t>(ms / kFrameMs) + 1);
}

// What a key does to the parts of the program the soak checks.
struct KeyKind {
    bool extended;
    uint8_t code;
    bool prints;
    int mode;  // -1 none, 0 air-fuel, 1 lambda
};

constexpr KeyKind kKeys[] = {
    {false, 'P', true, -1}, {false, 'p', true, -1},  {true, 80, true, -1},    // Down arrow
    {false, 'A', false, 0}, {false, 'a', false, 0},  {true, 65, false, 0},    // F7
    {false, 'L', false, 1}, {false, 'l', false, 1},  {true, 108, false, 1},   // Alt+F5
    {true, 72, false, -1},  {false, 'x', false, -1}, {false, 13, false, -1},  // Up, x, Enter
};

// The scripted run and what it must come to.
struct Soak {
    double esc_ms = 0;
    int reports = 0;
    bool lambda_at_end = false;
    int fail_from = 0, fail_through = 0;
    // From the printer's rule: each report stops at its first failing line, with one bell.
    int bells = 0, lines_attempted = 0, lines_printed = 0, first_lines_printed = 0;
};

// A stretch of the line, from `at` for about `ms`; returns when the line is next free.
double ScriptStretch(Rng& rng, double at, double ms) {
    const int kind = rng.Below(100);
    if (kind < 12) {
        // Silence: a pause in the stream, or the adapter unplugged for minutes.
        return at + (rng.Below(3) == 0 ? rng.Between(kMinute, 10 * kMinute) : ms);
    }
    if (kind < 22) {
        // Noise at the line's pace, start bytes among it by chance.
        std::vector<uint8_t> bytes(static_cast<size_t>(ms / (kVirtualByteNs / 1e6)));
        for (uint8_t& b : bytes) b = rng.Byte();
        VirtualSend(at, bytes);
    } else if (kind < 32) {
        VirtualSend(at, Repeat(FrameBytes(kWarmupAfr, rng.Byte()), ms));
    } else if (kind < 44) {
        // Refused frames (0x22 as air-fuel, a wrong checksum) among good ones, some of which
        // carry 0x22 in the supply byte.
        std::vector<uint8_t> bytes;
        for (double t = 0; t < ms; t += kFrameMs) {
            const uint8_t afr = rng.Below(3) == 0 ? kStartByte : rng.Byte();
            std::vector<uint8_t> f = FrameBytes(afr, rng.Below(4) == 0 ? kStartByte : rng.Byte());
            if (rng.Below(3) == 0) f[3] = static_cast<uint8_t>(f[3] + 1 + rng.Below(255));
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        VirtualSend(at, bytes);
    } else if (kind < 52) {
        // Frames cut by silences longer and shorter than a time-out.
        double t = at;
        while (t < at + ms) {
            const uint8_t afr = rng.Byte();
            const std::vector<uint8_t> f = FrameBytes(afr, rng.Byte());
            const size_t cut = 1 + static_cast<size_t>(rng.Below(3));
            VirtualSend(t, std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(cut)));
            t = static_cast<double>(VirtualLineBusyUntilNs()) / 1e6 + rng.Between(10, 1500);
            VirtualSend(t, std::vector<uint8_t>(f.begin() + static_cast<long>(cut), f.end()));
            t = static_cast<double>(VirtualLineBusyUntilNs()) / 1e6 + rng.Between(0, 300);
        }
    } else {
        // A running engine: the reading wanders over every byte value now and then.
        std::vector<uint8_t> bytes;
        int afr = 100 + rng.Below(121);
        for (double t = 0; t < ms; t += 2 * kSecond) {
            afr = rng.Below(20) == 0 ? rng.Below(256) : std::clamp(afr + rng.Below(21) - 10, 0, 255);
            if (afr == kStartByte || afr == kWarmupAfr) afr = 147;
            const uint8_t supply = static_cast<uint8_t>(180 + rng.Below(60));
            const std::vector<uint8_t> run = Repeat(FrameBytes(static_cast<uint8_t>(afr), supply), 2 * kSecond);
            bytes.insert(bytes.end(), run.begin(), run.end());
        }
        VirtualSend(at, bytes);
    }
    return static_cast<double>(VirtualLineBusyUntilNs()) / 1e6;
}

// Keys far enough apart that each is read (one per pass) before the next comes.
void ScriptKeys(Rng& rng, double until, Soak& soak) {
    for (double t = rng.Between(5 * kSecond, kMinute); t < until; t += rng.Between(10 * kSecond, kMinute)) {
        const KeyKind& k = kKeys[rng.Below(static_cast<int>(std::size(kKeys)))];
        if (k.extended) {
            VirtualExtendedKey(t, k.code);
        } else {
            VirtualKey(t, k.code);
        }
        soak.reports += k.prints;
        if (k.mode >= 0) soak.lambda_at_end = k.mode == 1;
    }
}

void ModelPrinter(Soak& soak) {
    int line = 0;
    for (int r = 0; r < soak.reports; ++r) {
        for (int n = 1; n <= kReportLines; ++n) {
            ++line;
            if (line >= soak.fail_from && line <= soak.fail_through) {
                ++soak.bells;
                break;
            }
            ++soak.lines_printed;
            soak.first_lines_printed += n == 1;
        }
    }
    soak.lines_attempted = line;
}

Soak ScriptSoak(uint64_t seed, double hours) {
    Rng rng{seed};
    Soak soak;
    const double steady_from = hours * kHour;
    for (double t = 0; t < steady_from;) t = ScriptStretch(rng, t, rng.Between(0.5 * kSecond, 3 * kMinute));
    // The last keys come well before the end, so none is still queued when Esc is pressed.
    ScriptKeys(rng, steady_from - kMinute, soak);
    // Then a steady controller, and Esc in the middle of it.
    const double start = std::max(steady_from, static_cast<double>(VirtualLineBusyUntilNs()) / 1e6);
    VirtualSend(start, Repeat(FrameBytes(147, kSteadySupply), 2 * kMinute));
    soak.esc_ms = start + kMinute;
    VirtualKey(soak.esc_ms, kEscKey);
    VirtualSetTimeLimitMs(soak.esc_ms + kMinute);

    // A printer that fails for a stretch of lines a third into the run, from somewhere inside
    // a report: that report and the few after it beep and stop; the rest print whole again.
    soak.fail_from = soak.reports / 3 * kReportLines + 1 + rng.Below(kReportLines);
    soak.fail_through = soak.fail_from + 3 + rng.Below(4);
    VirtualPrinterFail(soak.fail_from, soak.fail_through);
    ModelPrinter(soak);
    return soak;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The picture the end of the run calls for: the static screen of the units shown, with the
// readout and the supply voltage of the last reading, drawn fresh (the program's surface is
// left as it was). Only the chart trace is not in it.
std::unique_ptr<ScreenRaster> ExpectedScreen(bool lambda, int readout, uint8_t supply) {
    static GraphicsSurface saved;
    std::memcpy(&saved, &Surface, sizeof saved);
    if (lambda) {
        DrawLambdaScreen();
    } else {
        DrawAfrScreen();
    }
    const int digit_x[3] = {100, lambda ? 300 : 200, 400};
    const int digit[3] = {readout / 100, readout / 10 % 10, readout % 10};
    SetPenColour(15);
    SetTextSize(12);
    for (int i = 0; i < 3; ++i) DrawText(digit_x[i], 60, IntToText(digit[i]));
    SetTextSize(1);
    DrawText(590, 447, RealToText(SupplyVolts(supply)));
    auto picture = std::make_unique<ScreenRaster>(Surface.raster);
    std::memcpy(&Surface, &saved, sizeof saved);
    return picture;
}

// Every pixel a colour number; exactly the expected picture, but where the chart trace may
// be: white there, or what the grid left. The trace reaches one pixel right of the last
// segment and one above and below the ends of the scale; right of it the band is untouched.
void ExpectSoundPicture(const ScreenRaster& screen, const ScreenRaster& expected) {
    const int trace_x1 = 63, trace_y1 = 159, trace_x2 = ChartX + 64, trace_y2 = 441;
    int bad_colours = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint8_t p = screen.pixel[y][x];
            bad_colours += p > 15;
            const bool in_trace = x >= trace_x1 && x <= trace_x2 && y >= trace_y1 && y <= trace_y2;
            if (p == expected.pixel[y][x] || (in_trace && p == 15)) continue;
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p) + ", not " +
                        std::to_string(expected.pixel[y][x]);
        }
    EXPECT_EQ(bad_colours, 0);
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_EQ(screen.background, expected.background);
}

// Simulated hours: one by default (a few seconds under the sanitizers), as many as
// UEGO_SOAK_HOURS asks for a longer soak.
double SoakHours() {
    const char* hours = std::getenv("UEGO_SOAK_HOURS");
    const double asked = hours != nullptr ? std::strtod(hours, nullptr) : 0;
    return asked > 0 ? asked : 1;
}

TEST(SoakTest, LongRunOfLineTroubleKeysAndPrinterFailuresEndsAnsweringWithASoundPicture) {
    VirtualReset();
    ResetProgramState();
    const Soak soak = ScriptSoak(0x5EEDC0FFEEull, SoakHours());
    // The scenario itself must exercise what it is for.
    ASSERT_GT(soak.reports, 10);
    ASSERT_GT(soak.bells, 2);
    ASSERT_LT(soak.fail_through, soak.lines_attempted - kReportLines) << "reports after the failures";

    EXPECT_EQ(RunProgram(), 0);
    EXPECT_GE(VirtualNowMs(), soak.esc_ms);
    EXPECT_LT(VirtualNowMs(), soak.esc_ms + 250) << "Esc answered within one pass";
    EXPECT_EQ(LastKey, kEscKey);
    EXPECT_EQ(VirtualKeysPending(), 0);
    EXPECT_FALSE(VirtualDtr());
    EXPECT_FALSE(VirtualScreenIsOpen());

    EXPECT_EQ(VirtualBellCount(), soak.bells);
    EXPECT_EQ(VirtualPrinterLinesAttempted(), soak.lines_attempted);
    const std::string& paper = VirtualPrinterBytes();
    EXPECT_EQ(Count(paper, "\r\n"), soak.lines_printed);
    EXPECT_EQ(Count(paper, std::string(40, '*') + "\r\n"), soak.first_lines_printed);

    // The last minute was a steady 14.7 at 12.5 V: online, warmed up, shown in the last units.
    EXPECT_FALSE(Offline);
    EXPECT_FALSE(WarmupShown);
    EXPECT_EQ(LambdaMode, soak.lambda_at_end);
    const int readout = soak.lambda_at_end ? 100 : 147;
    EXPECT_EQ(ShownDigits[1] * 100 + ShownDigits[2] * 10 + ShownDigits[3], readout);
    ASSERT_EQ(VirtualScreen(), &Surface.raster);
    ExpectSoundPicture(Surface.raster, *ExpectedScreen(soak.lambda_at_end, readout, kSteadySupply));
}

}  // namespace
