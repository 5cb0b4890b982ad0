// A wall clock set while recording (the network setting a board without a real-time clock, a
// time zone chosen mid-drive): the recorder runs under libfaketime, whose wall clock the test
// moves while the steady clock runs on, and the readers place the drive on either clock.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/log_run.h"
#include "log/record_fixture.h"

namespace {

constexpr double kEnd = 5;
constexpr int64_t kDays = 3 * 86400;  // how far off the board's clock is at power-on
constexpr int64_t kKolkata = 19800;   // +05:30

std::string FakeTimeLibrary() {
    for (const char* dir :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/arm-linux-gnueabihf", "/usr/lib"}) {
        const std::string path = std::string(dir) + "/faketime/libfaketimeMT.so.1";
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

// "2026-12-25T10:00:00.123+05:30" or "...Z": the moment in Unix seconds, and the offset.
bool Moment(const std::string& text, double& unix_s, int& offset_s) {
    int y, mo, d, h, mi, s, ms, oh = 0, om = 0;
    char sign = 'Z';
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &ms, &sign, &oh, &om) < 8)
        return false;
    std::tm civil{};
    civil.tm_year = y - 1900;
    civil.tm_mon = mo - 1;
    civil.tm_mday = d;
    civil.tm_hour = h;
    civil.tm_min = mi;
    civil.tm_sec = s;
    offset_s = sign == 'Z' ? 0 : (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    unix_s = static_cast<double>(timegm(&civil)) + ms / 1000.0 - offset_s;
    return true;
}

struct Row {
    std::string time;
    std::string afr;
};

std::vector<Row> Rows(const std::string& csv) {
    std::vector<Row> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // the head
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        rows.push_back({line.substr(0, comma), line.substr(comma + 1, line.find(',', comma + 1) - comma - 1)});
    }
    return rows;
}

class ClockJumpTest : public RecordTest {};

TEST_F(ClockJumpTest, TheDriveIsPlacedOnTheClockAsLastSetOrAsItReadThen) {
    const std::string library = FakeTimeLibrary();
    if (library.empty()) GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
    const struct {
        const char* what;
        int64_t error_s;  // of the clock at power-on
        bool set;         // the clock is set right mid-drive
        bool zone;        // and to another zone
    } cases[] = {
        {"set forward and to another zone", -kDays, true, true},
        {"set back within the zone", kDays, true, false},  // a board that started ahead
        {"never set", -kDays, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string fake = Path("faketime"), zone = Path("zone"), file = Path(std::string(k.what) + ".ucap");
        Put(fake, (k.error_s < 0 ? "" : "+") + std::to_string(k.error_s));
        unlink(zone.c_str());
        ASSERT_EQ(symlink("/usr/share/zoneinfo/UTC", zone.c_str()), 0);
        TestPty line = OpenTestPty();
        // Under AddressSanitizer the preloaded library comes before its runtime, which it then
        // has to be told is fine; the options already set are kept.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
        Background rec =
            StartBackground(Record({"--device", line.device, "-o", file}), -1,
                            {"LD_PRELOAD=" + library, "FAKETIME_TIMESTAMP_FILE=" + fake, "FAKETIME_NO_CACHE=1",
                             "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=:" + zone, "ASAN_OPTIONS=" + asan_options});
        ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
        const double first_at = static_cast<double>(std::time(nullptr));
        WriteAll(line.master, Frames(10, 140));
        usleep(1200000);
        if (k.set) Put(fake, "+0");
        if (k.zone) {
            const std::string next = Path("zone.next");
            unlink(next.c_str());
            ASSERT_EQ(symlink("/usr/share/zoneinfo/Asia/Kolkata", next.c_str()), 0);
            ASSERT_EQ(rename(next.c_str(), zone.c_str()), 0);
        }
        usleep(2200000);  // two checks of the clock at least
        WriteAll(line.master, Frames(10, 150));
        EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
        kill(rec.pid, SIGTERM);
        ASSERT_EQ(Finish(rec, kEnd), 0) << rec.said;
        CloseTestPty(line);

        const int64_t shift = k.set ? -k.error_s : 0;  // what the setting moved the clock by
        const int last_offset = k.zone ? kKolkata : 0;
        const double last_error = k.set ? 0 : static_cast<double>(k.error_s);  // of the clock as last set
        std::vector<Row> by_clock[3];
        const char* clocks[] = {"wall", "utc", "recorded"};
        for (int c = 0; c < 3; ++c) {
            const LogRun run = RunLog({"decode", "--clock", clocks[c], file});
            ASSERT_EQ(run.code, 0) << run.err;
            by_clock[c] = Rows(run.out);
            ASSERT_EQ(by_clock[c].size(), 20u) << run.out;
        }
        for (size_t i = 0; i < 20; ++i) {
            SCOPED_TRACE(by_clock[0][i].time + " " + by_clock[1][i].time + " " + by_clock[2][i].time);
            double wall, utc, recorded;
            int wall_offset, utc_offset, recorded_offset;
            ASSERT_TRUE(Moment(by_clock[0][i].time, wall, wall_offset));
            ASSERT_TRUE(Moment(by_clock[1][i].time, utc, utc_offset));
            ASSERT_TRUE(Moment(by_clock[2][i].time, recorded, recorded_offset));
            const bool after = by_clock[0][i].afr == "15.0";
            // Every time on the clock as last set: once set right, the moment the frame came.
            EXPECT_EQ(wall_offset, last_offset);
            EXPECT_NEAR(wall, first_at + last_error + (after ? 3.4 : 0), 1.5);
            EXPECT_EQ(by_clock[1][i].time.back(), 'Z');
            EXPECT_EQ(utc, wall);
            // As the clock read then: three days off until it was set.
            EXPECT_EQ(recorded_offset, after ? last_offset : 0);
            EXPECT_NEAR(recorded, wall - (after ? 0 : shift), 0.002);
        }

        const LogRun info = RunLog({"info", file});
        ASSERT_EQ(info.code, 0) << info.err;
        const size_t start = info.out.find("start      ");
        ASSERT_NE(start, std::string::npos) << info.out;
        double started;
        int offset;
        ASSERT_TRUE(Moment(info.out.substr(start + 11, info.out.find('\n', start) - start - 11), started, offset));
        EXPECT_NEAR(started, first_at + last_error, 1.5) << info.out;
        EXPECT_EQ(offset, last_offset);
        EXPECT_EQ(info.out.find("clock      set while recording") != std::string::npos, k.set) << info.out;
    }
}

}  // namespace
