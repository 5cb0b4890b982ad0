// The appliance's power cut, again and again: the recorder in --dir mode cut (SIGKILL of its
// whole process group) at random moments of its drives, started again each time as at power-on.
// Every capture left decodes, none loses more than the second before the cut, and the
// directory holds only whole drives, numbered in order.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "log/log_run.h"
#include "log/record/capture_dir.h"
#include "log/record_fixture.h"
#include "support/rng.h"

namespace {

constexpr double kEnd = 5;
constexpr int kCuts = 30;
constexpr int kKept = 12;             // --max-files: deletions happen between the cuts too
constexpr double kFrameS = 0.010;     // a frame every 10 ms
constexpr double kSyncSlackS = 0.05;  // the sync's own time and the scheduler's, past the second

struct Sent {
    std::vector<uint8_t> bytes;
    std::vector<double> at;  // when each byte was written, seconds since the test began
};

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

class PowerCutTest : public RecordTest {};

TEST_F(PowerCutTest, EveryDriveSurvivesACutLosingAtMostItsLastSecond) {
    const std::string dir = Path("drives");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // New moments each run, and the seed said, so that a failure's cuts can be made again.
    const uint64_t seed = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng random{seed};
    const Clock::time_point begin = Clock::now();
    std::vector<Sent> sent;  // one per start of the recorder, in order
    std::vector<double> cut_at;
    for (int cut = 0; cut < kCuts; ++cut) {
        TestPty line = OpenTestPty();
        // setsid: the recorder leads a process group of its own, which the cut kills whole.
        std::vector<std::string> argv = {"setsid"};
        for (const std::string& word : Runnable({BuiltProgram("uego-log"), "record", "--device", line.device, "--dir",
                                                 dir, "--keep-free", "0", "--max-files", std::to_string(kKept)}))
            argv.push_back(word);
        Background rec = StartBackground(argv);
        ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
        Sent s;
        const double until = SecondsSince(begin) + random.Between(0.0, 3.0);
        uint8_t afr = static_cast<uint8_t>(120 + cut);
        while (SecondsSince(begin) < until) {
            const std::vector<uint8_t> frame = Frames(1, afr);
            const double now = SecondsSince(begin);
            WriteAll(line.master, frame);
            for (uint8_t b : frame) {
                s.bytes.push_back(b);
                s.at.push_back(now);
            }
            usleep(static_cast<useconds_t>(kFrameS * 1e6));
        }
        kill(-rec.pid, SIGKILL);
        cut_at.push_back(SecondsSince(begin));
        EXPECT_EQ(Finish(rec, kEnd), 128 + SIGKILL);
        sent.push_back(s);
        CloseTestPty(line);
    }

    std::vector<Drive> drives;
    std::string error;
    ASSERT_TRUE(ListDrives(dir, drives, error)) << error;
    ASSERT_EQ(drives.size(), static_cast<size_t>(kKept));
    EXPECT_EQ(DirectoryNames(dir).size(), drives.size()) << "a file in the directory that is no drive";
    double worst = 0;
    std::printf("power cuts (seed %" PRIu64 "): the drive, what it kept, what the cut took\n", seed);
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(drives[i].name);
        // Each start made the next drive: the first kept is the one kCuts - kKept + 1.
        const size_t start = static_cast<size_t>(kCuts - kKept) + i;
        EXPECT_EQ(drives[i].number, start + 1) << "a drive lost, or one numbered out of order";
        const std::string path = dir + "/" + drives[i].name;
        const LogRun decode = RunLog({"decode", path});
        EXPECT_EQ(decode.code, 0) << decode.err;
        const ReadCapture c = ReadBack(path);
        ASSERT_TRUE(c.ok) << c.error;
        const Sent& s = sent[start];
        ASSERT_LE(c.bytes.size(), s.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), s.bytes.begin())) << "not what was sent";
        // Lost: from the last byte kept (or the first sent, when none was) to the cut.
        const double kept_until =
            c.bytes.empty() ? (s.at.empty() ? cut_at[start] : s.at.front()) : s.at[c.bytes.size() - 1];
        const double lost = cut_at[start] - kept_until;
        worst = std::max(worst, lost);
        std::printf("  %s  %6zu of %6zu bytes  lost %.3f s\n", drives[i].name.c_str(), c.bytes.size(), s.bytes.size(),
                    lost);
        EXPECT_LE(lost, 1.0 + kSyncSlackS);
    }
    std::printf("  at most %.3f s lost\n", worst);
}

}  // namespace
