// uego-log screen against the real program: the simulator recorded by uego-log record with
// uego-display behind the tap, screenshots taken at moments measured on the wall clock, and
// what `uego-log screen CAPTURE --at S` shows for the same moments of the recording. Only the
// chart's newest end may differ: the real program's passes keep their own phase, and they
// begin only once its window is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "e2e/real_program.h"

namespace {

constexpr double kPassSeconds = 0.104;  // the 100 ms pause and a frame's 4 bytes
constexpr int kPassPixels = 3;

int64_t WallUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The columns of the chart band where `later` shows more trace than `earlier`: its newest end,
// widened by `passes_before` passes back and a few forward.
Area NewestChartEnd(const ScreenRaster& earlier, const ScreenRaster& later, int passes_before) {
    int end = kChartBand.x1;
    for (int y = kChartBand.y1; y <= kChartBand.y2; ++y)
        for (int x = kChartBand.x1; x <= kChartBand.x2; ++x)
            if (earlier.pixel[y][x] != later.pixel[y][x] && x > end) end = x;
    constexpr int kPhasePasses = 4;
    return {std::max(kChartBand.x1, end - kPassPixels * (kPhasePasses + passes_before)), kChartBand.y1,
            std::min(kChartBand.x2, end + kPassPixels * kPhasePasses), kChartBand.y2};
}

class RecordScreenTest : public RealProgramTest {
protected:
    static std::string Binary(const std::string& name) { return std::string(UEGO_BINARY_DIR) + "/" + name; }

    // The picture uego-log screen gives for the capture at `at` seconds.
    std::unique_ptr<ScreenRaster> LogScreen(const std::string& capture, double at) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", at);
        auto raster = std::make_unique<ScreenRaster>();
        const std::string png = Path(std::string("log-screen-") + text + ".png");
        std::string output;
        const int code =
            RunTool({Binary("uego-log"), "screen", capture, "--at", text, "-o", png}, {SearchPathEnv()}, 30, &output);
        if (code != 0 || !ReadRasterPng(png, raster.get())) {
            ADD_FAILURE() << "uego-log screen --at " << text << " failed: " << output;
            return nullptr;
        }
        return raster;
    }

    // The wall-clock start the recorder wrote into the capture's header, once it is there.
    int64_t RecordingStartUs(const std::string& capture) {
        const Clock::time_point start = Clock::now();
        std::string error;
        while (SecondsSince(start) < kToolSeconds) {
            std::vector<uint8_t> data;
            CaptureView v;
            if (LoadCaptureFile(capture, data, error) && OpenCapture(data.data(), data.size(), v, error))
                return v.header.start_unix_us;
            usleep(5000);
        }
        ADD_FAILURE() << capture << " got no header: " << error;
        return 0;
    }
};

TEST_F(RecordScreenTest, TheRealProgramBehindTheTapShowsWhatScreenAtSaysOfTheRecording) {
    const std::string capture = Path("dropout.ucap");
    // The simulator starts the recorder the moment its line exists, so the scenario's own times
    // are the recording's within a few milliseconds: 12.5 at 14.1 V for 2 s, silent for 1.5 s
    // (OFFLINE from about 2.6 s), frames again from 3.5 s.
    Launch launch;
    launch.prefix = {Binary("uego-sim"), "dropout", "--every", "2", "--silence", "1.5", "--afr", "12.5",
                     "--volts",          "14.1",    "--exec"};
    launch.tap = {Binary("uego-log"), "record", "-o", capture, "--exec"};
    Program p = StartProgram("", Path("lpt1"), launch);
    ASSERT_FALSE(p.window.empty());
    const int64_t start_us = RecordingStartUs(capture);
    ASSERT_GT(start_us, 0);
    // No pass runs before the window is open: the real trace is this many passes shorter.
    const double window_s = (WallUs() - start_us) / 1e6;
    Report("window open after the recording began", window_s);

    // Each well inside a state, so that neither the screenshot's own duration nor the lag of
    // the real program's drawing can carry it over a change.
    const double kMoments[] = {1.5, 3.0, 4.8};
    struct Shot {
        std::string path;
        double at = 0;  // seconds into the recording
    };
    std::vector<Shot> shots;
    for (double moment : kMoments) {
        const int64_t due_us = start_us + static_cast<int64_t>(moment * 1e6);
        ASSERT_LT(WallUs(), due_us) << "the program came up too late for the moment " << moment << " s";
        std::this_thread::sleep_for(std::chrono::microseconds(due_us - WallUs()));
        Shot shot;
        shot.path = Path("shot-" + std::to_string(shots.size()) + ".png");
        const int64_t before_us = WallUs();
        std::string output;
        ASSERT_EQ(RunTool({"import", "-window", p.window, "png24:" + shot.path},
                          {SearchPathEnv(), "DISPLAY=" + XDisplayName()}, kToolSeconds, &output),
                  0)
            << output;
        const int64_t after_us = WallUs();
        shot.at = ((before_us + after_us) / 2 - start_us) / 1e6;
        Report("screenshot taken within (s)", (after_us - before_us) / 1e6);
        shots.push_back(shot);
    }
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, 5), 0) << "the display, the recorder and the simulator end together";

    const auto blank = LogScreen(capture, 0);
    ASSERT_TRUE(blank);
    const int late_passes = static_cast<int>(std::ceil(window_s / kPassSeconds));
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.path + " at " + std::to_string(shot.at) + " s");
        const auto expected = LogScreen(capture, shot.at);
        ASSERT_TRUE(expected);
        auto seen = std::make_unique<ScreenRaster>();
        ASSERT_TRUE(ReadRasterPng(shot.path, seen.get())) << "not a 640 x 480 picture in the 16 colours";
        const Area chart_end = NewestChartEnd(*blank, *expected, late_passes);
        const std::string stem = shot.path.substr(0, shot.path.size() - 4);
        const std::string why = PictureDifference(*seen, *expected, {{kWholeScreen}, {chart_end}}, stem);
        if (!why.empty()) WriteRasterPng(*expected, stem + ".expected.png");
        EXPECT_EQ(why, "") << "expected picture: " << stem << ".expected.png";
    }
}

}  // namespace
