// uego-log record where the machine holds it up: a terminal held by Ctrl+S or never read on its
// stderr, a disk whose every sync takes a second. Neither may stop it from reading, forwarding
// and time-stamping the line: the capture then shows no silence the line never had, and the
// program behind the tap (here a second recorder, which records what it was forwarded, when)
// gets every byte at the controller's pace.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "log/record/capture_dir.h"
#include "log/record_fixture.h"
#include "log/seamed_calls.h"
#include "support/frames.h"

namespace {

constexpr double kEnd = 5;
constexpr int64_t kOfflineUs = 549000;  // the display's byte time-out: a longer silence is OFFLINE

int64_t LongestSilenceUs(const ReadCapture& c) {
    int64_t most = 0;
    for (size_t i = 1; i < c.times_us.size(); ++i) most = std::max(most, c.times_us[i] - c.times_us[i - 1]);
    return most;
}

// Everything the terminal's master has to give, until text shows or the time runs out.
bool TerminalShows(int master, std::string& shown, const std::string& text, double seconds) {
    return WaitUntil(
        [&] {
            char buf[4096];
            ssize_t n;
            while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
            return shown.find(text) != std::string::npos;
        },
        seconds);
}

enum class Hold { kCtrlS, kUnread, kSlowDisk };

TEST_F(RecordTest, NeitherAHeldTerminalNorASlowDiskHoldsUpTheLine) {
    const struct {
        const char* what;
        Hold hold;
    } cases[] = {
        {"stderr a terminal held by Ctrl+S", Hold::kCtrlS},
        {"stderr a terminal nobody reads", Hold::kUnread},
        {"every sync takes a second", Hold::kSlowDisk},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TestPty line = OpenTestPty();
        TestPty terminal = OpenTestPty();
        ASSERT_GE(terminal.slave, 0);
        fcntl(terminal.master, F_SETFL, O_NONBLOCK);
        const std::string outer = Path("outer.ucap"), inner = Path("inner.ucap"), calls = Path("calls");
        unlink(outer.c_str());
        unlink(inner.c_str());
        unlink(calls.c_str());
        if (k.hold == Hold::kCtrlS) {
            ASSERT_EQ(tcflow(terminal.slave, TCOOFF), 0);
        }
        if (k.hold == Hold::kUnread) {  // its buffer full before the recorder says a word
            const int fill = open(terminal.device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            const std::string junk(4096, 'x');
            while (write(fill, junk.data(), junk.size()) > 0) {
            }
            close(fill);
        }
        std::vector<std::string> argv = {"--device", line.device, "-o", outer, "--exec"};
        for (const std::string& word : Runnable({BuiltProgram("uego-log"), "record", "-o", inner}))
            argv.push_back(word);
        argv = Record(argv);
        std::vector<std::string> env;
        if (k.hold == Hold::kSlowDisk) {
            argv[0] = BuiltProgram("uego-log-seamed");
            env = {"UEGO_SEAM_SYNC_MS=1000", "UEGO_SEAM_LOG=" + calls};
        }
        Background rec = StartBackground(argv, k.hold == Hold::kSlowDisk ? -1 : terminal.slave, env);
        ASSERT_TRUE(WaitUntil([&] { return access(inner.c_str(), F_OK) == 0; }, kEnd)) << "the tap never started";
        usleep(300000);  // the second recorder has its line open

        std::vector<uint8_t> sent;
        for (int i = 0; i < 70; ++i) {  // 3.5 s, a frame every 50 ms
            const std::vector<uint8_t> f = FrameBytes(static_cast<uint8_t>(120 + i % 50), 210);
            WriteAll(line.master, f);
            sent.insert(sent.end(), f.begin(), f.end());
            usleep(50000);
        }
        EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
        std::string shown;
        if (k.hold == Hold::kCtrlS) tcflow(terminal.slave, TCOON);
        if (k.hold != Hold::kSlowDisk) {
            // Let go, the terminal gets what was kept for it, lines whole.
            EXPECT_TRUE(TerminalShows(terminal.master, shown, "uego-log: recording " + line.device, kEnd));
        }
        kill(rec.pid, SIGTERM);
        EXPECT_EQ(Finish(rec, kEnd + 3), 0) << rec.said;
        if (k.hold != Hold::kSlowDisk) {
            EXPECT_TRUE(TerminalShows(terminal.master, shown, outer + ": recorded 280 bytes, 70 frames", kEnd))
                << Visible(shown.substr(shown.size() > 2000 ? shown.size() - 2000 : 0));
        }

        const ReadCapture o = ReadBack(outer), in = ReadBack(inner);
        ASSERT_TRUE(o.ok) << o.error;
        ASSERT_TRUE(in.ok) << in.error;
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.bytes, sent);
        EXPECT_EQ(in.bytes, sent) << "the program behind the tap missed bytes";
        EXPECT_LT(LongestSilenceUs(o), kOfflineUs) << "the capture has a silence the line never had";
        EXPECT_LT(LongestSilenceUs(in), kOfflineUs) << "forwarding stalled";
        if (k.hold == Hold::kSlowDisk) {
            size_t syncs = 0;
            for (const std::string& c : SeamedCalls(calls)) syncs += c.rfind("sync data " + outer, 0) == 0;
            EXPECT_GE(syncs, 3u) << "the slow disk was not synced on";
        }
        CloseTestPty(terminal);
        CloseTestPty(line);
    }
}

// A sync that takes longer than the second between two: the next one, come due meanwhile, is
// handed over the moment the last is done, not at the tick after. So on every drive of a --dir
// recording, the second one's writer as much as the first's; at the tick after, a drive of the
// same length would be synced about half as often.
TEST_F(RecordTest, ASlowDiskIsSyncedBackToBackOnEveryDrive) {
    TestPty line = OpenTestPty();
    const std::string dir = Path("drives"), calls = Path("calls");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::vector<std::string> argv =
        Record({"--device", line.device, "--dir", dir, "--split-idle", "3s", "--keep-free", "0"});
    argv[0] = BuiltProgram("uego-log-seamed");
    Background rec = StartBackground(argv, -1, {"UEGO_SEAM_SYNC_MS=1100", "UEGO_SEAM_LOG=" + calls});
    ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
    usleep(300000);  // the line open
    for (int drive = 0; drive < 2; ++drive) {
        if (drive > 0) {  // begun by a first frame, as the first drive was before it
            WriteAll(line.master, FrameBytes(120, 210));
            ASSERT_TRUE(Says(rec, "new drive", kEnd)) << rec.said;
        }
        // 8 s, a frame every 50 ms: long enough that syncs waiting for the ticks fall two or
        // more behind syncs back to back, well beyond the one a loaded machine may lose.
        for (int i = 0; i < 160; ++i) {
            WriteAll(line.master, FrameBytes(static_cast<uint8_t>(120 + i % 50), 210));
            usleep(50000);
        }
        // The split's 3 s, a tick, the sync on its way and the drive's last one: 6.2 s at most,
        // given more on a loaded machine.
        ASSERT_TRUE(Says(rec, "drive ended", 3 * kEnd)) << rec.said;
        rec.said.clear();
    }
    kill(rec.pid, SIGTERM);
    Finish(rec, kEnd);

    std::vector<std::string> files;
    std::vector<size_t> syncs;
    for (const std::string& c : SeamedCalls(calls)) {
        if (c.rfind("sync data " + dir + "/", 0) != 0) continue;
        const std::string file = c.substr(0, c.rfind(' '));
        if (files.empty() || files.back() != file) {
            files.push_back(file);
            syncs.push_back(0);
        }
        ++syncs.back();
    }
    ASSERT_EQ(files.size(), 2u) << "two drives, one after the other";
    EXPECT_GE(syncs[0], 5u) << "the first drive was not synced back to back";
    EXPECT_GE(syncs[1] + 1, syncs[0]) << "the second drive was synced at the ticks only";
    CloseTestPty(line);
}

}  // namespace

namespace {

// A disk that holds every sync until the test lets it go: with --dir, neither the line's
// opening nor the forwarding waits for it, at the start (a drive's header, its directory's
// entry, and the deletion of old drives, each synced) nor at a drive begun later. The program
// behind the tap is a second recorder on a real disk, which shows what it was forwarded. (A
// drive's end, after --split-idle of silence, still waits for its last sync: the gate is open
// by then.)
TEST_F(RecordTest, TheLineAndTheProgramBehindNeverWaitForTheDrivesDisk) {
    const std::string dir = Path("drives"), gate = Path("gate"), calls = Path("calls"), inner = Path("inner.ucap");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    for (int i = 1; i <= 50; ++i) {  // old drives, all to go for --max-files 1
        char name[64];
        std::snprintf(name, sizeof name, "/uego-%06d-20261225-080000.ucap", i);
        std::ofstream(dir + name) << "x";
    }
    TestPty line = OpenTestPty();
    std::vector<std::string> argv = {"--device",    line.device, "--dir",       dir, "--split-idle", "4s",
                                     "--keep-free", "0",         "--max-files", "1", "--exec"};
    for (const std::string& word : Runnable({BuiltProgram("uego-log"), "record", "-o", inner})) argv.push_back(word);
    argv = Record(argv);
    argv[0] = BuiltProgram("uego-log-seamed");
    Background rec = StartBackground(argv, -1, {"UEGO_SEAM_SYNC_GATE=" + gate, "UEGO_SEAM_LOG=" + calls});
    auto told = [&](const std::string& call) {
        return WaitUntil(
            [&] {
                const std::vector<std::string> seen = SeamedCalls(calls);
                return std::find(seen.begin(), seen.end(), call) != seen.end();
            },
            kEnd);
    };
    auto forwarded = [&](const std::vector<uint8_t>& bytes) {
        return WaitUntil([&] { return ReadBack(inner).bytes == bytes; }, kEnd);
    };
    // The first drive's header held at the disk: the line opens all the same, and what comes
    // reaches the program behind.
    ASSERT_TRUE(told("DTR on")) << "the line waited for the disk";
    // The second recorder says so once its line is open (what comes before it is dropped).
    ASSERT_TRUE(Says(rec, " into " + inner, kEnd)) << "the program never started: " << rec.said;
    std::vector<uint8_t> sent = Frames(50, 140);
    WriteAll(line.master, sent);
    EXPECT_TRUE(forwarded(sent)) << "forwarding waited for the disk";
    std::ofstream(gate) << "";
    ASSERT_TRUE(Says(rec, "drive ended", kEnd)) << rec.said;

    // A drive begun by the next byte, the disk held again.
    ASSERT_EQ(unlink(gate.c_str()), 0);
    const std::vector<uint8_t> second = Frames(50, 150);
    WriteAll(line.master, second);
    sent.insert(sent.end(), second.begin(), second.end());
    EXPECT_TRUE(forwarded(sent)) << "forwarding waited for the new drive's disk";
    std::ofstream(gate) << "";
    ASSERT_TRUE(Says(rec, "new drive", kEnd)) << rec.said;
    kill(rec.pid, SIGTERM);
    EXPECT_EQ(Finish(rec, kEnd), 0) << rec.said;

    std::vector<Drive> drives;
    std::string error;
    ASSERT_TRUE(ListDrives(dir, drives, error)) << error;
    ASSERT_EQ(drives.size(), 1u) << "the old drives were not deleted";
    EXPECT_EQ(drives[0].number, 52u);
    const ReadCapture c = ReadBack(dir + "/" + drives[0].name);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.bytes, second);
    EXPECT_EQ(ReadBack(inner).bytes, sent);
    CloseTestPty(line);
}

}  // namespace
