// uego-log record --dir: a capture a drive, split at a silence, the oldest drives deleted whole
// to keep room, and on a real, small disk a full card that stops only the recording.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/record/capture_dir.h"
#include "log/record_fixture.h"

namespace {

constexpr double kEnd = 5;

// The drives' directory, under the test's own; Mount makes it a tmpfs of `size`, the test
// skipped where mounting is refused.
class DriveDiskTest : public RecordTest {
protected:
    void MakeDisk() {
        disk_ = Path("disk");
        EXPECT_EQ(mkdir(disk_.c_str(), 0755), 0);
    }
    bool Mount(const std::string& size) {
        MakeDisk();
        skip_ = MountTmpfs(disk_, size);
        if (!skip_.empty()) return false;
        mounted_ = true;
        return true;
    }
    void TearDown() override {
        if (mounted_) UnmountTmpfs(disk_);
        RecordTest::TearDown();
    }
    std::vector<Drive> Drives() {
        std::vector<Drive> drives;
        std::string error;
        EXPECT_TRUE(ListDrives(disk_, drives, error)) << error;
        return drives;
    }
    std::string disk_, skip_;
    bool mounted_ = false;
};

// Every drive its own capture, split at the silence, each whole and ended; with --max-files the
// oldest go, and the deletions are said. No room is kept, so any directory serves.
TEST_F(DriveDiskTest, ADriveAFileSplitAtASilenceTheOldestDeleted) {
    MakeDisk();
    TestPty line = OpenTestPty();
    Background rec = StartBackground(Record(
        {"--device", line.device, "--dir", disk_, "--split-idle", "1s", "--max-files", "2", "--keep-free", "0"}));
    ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
    for (uint8_t drive = 0; drive < 4; ++drive) {
        if (drive > 0) {
            ASSERT_TRUE(Says(rec, "drive ended", kEnd)) << rec.said;
        }
        rec.said.clear();
        WriteAll(line.master, Frames(100, static_cast<uint8_t>(140 + drive)));
        EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
    }
    kill(rec.pid, SIGTERM);
    EXPECT_EQ(Finish(rec, kEnd), 0) << rec.said;
    EXPECT_NE(rec.said.find(", the oldest drive, to keep at most 2 drives\n"), std::string::npos) << rec.said;

    const std::vector<Drive> drives = Drives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].number, 3u);
    EXPECT_EQ(drives[1].number, 4u);
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(drives[i].name);
        const ReadCapture c = ReadBack(disk_ + "/" + drives[i].name);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.warning, "");
        EXPECT_TRUE(c.ended);
        EXPECT_EQ(c.bytes, Frames(100, static_cast<uint8_t>(142 + i)));
        ASSERT_FALSE(c.events.empty());
        EXPECT_EQ(c.events.front(), LineEvent::kOpened);
    }
    CloseTestPty(line);
}

// Three drives, each of `frames` frames and ended by the split: what was said meanwhile. False
// (a test failure said) when a drive did not end.
bool ThreeDrives(Background& rec, const TestPty& line, int frames, std::string& said) {
    for (uint8_t drive = 0; drive < 3; ++drive) {
        WriteAll(line.master, Frames(frames, static_cast<uint8_t>(140 + drive)));
        const bool ended = Says(rec, "drive ended", kEnd);
        said += rec.said;
        rec.said.clear();
        if (!ended) {
            ADD_FAILURE() << "drive " << int{drive} << " never ended: " << said;
            return false;
        }
    }
    return true;
}

// How often text occurs in what was said.
size_t Count(const std::string& said, const std::string& text) {
    size_t n = 0;
    for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
    return n;
}

// Room that cannot be made is said once and costs no drive it cannot save: an old "drive" that
// cannot be deleted (a directory of a drive's name) is skipped for the next oldest, and a
// --keep-free more than the disk has deletes nothing.
TEST_F(DriveDiskTest, RoomThatCannotBeMadeIsSaidOnceAndCostsNoDriveInVain) {
    MakeDisk();
    const std::string stuck = "uego-000001-20261225-080000.ucap";
    const struct {
        const char* what;
        std::vector<std::string> rule;
        bool directory;
        std::vector<uint64_t> left;
        std::string says;
    } cases[] = {
        {"a directory of a drive's name",
         {"--keep-free", "0", "--max-files", "2"},
         true,
         {1, 4},
         disk_ + "/" + stuck + ": cannot be deleted (a directory, not a drive); it is kept, the next oldest drive"},
        {"more free space than the disk has",
         {"--keep-free", "1T"},
         false,
         {1, 2, 3},
         disk_ + ": --keep-free cannot be kept (1.0T to keep free, and the disk would have "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (const Drive& d : Drives()) {
            rmdir((disk_ + "/" + d.name).c_str());
            unlink((disk_ + "/" + d.name).c_str());
        }
        if (k.directory) {
            ASSERT_EQ(mkdir((disk_ + "/" + stuck).c_str(), 0755), 0);
        }
        TestPty line = OpenTestPty();
        std::vector<std::string> args = {"--device", line.device, "--dir", disk_, "--split-idle", "1s"};
        args.insert(args.end(), k.rule.begin(), k.rule.end());
        Background rec = StartBackground(Record(args));
        ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
        std::string said;
        ASSERT_TRUE(ThreeDrives(rec, line, 100, said));
        kill(rec.pid, SIGTERM);
        Finish(rec, kEnd);
        said += rec.said;
        EXPECT_EQ(Count(said, k.says), 1u) << said;
        std::vector<uint64_t> left;
        for (const Drive& d : Drives()) left.push_back(d.number);
        EXPECT_EQ(left, k.left) << said;
        CloseTestPty(line);
    }
}

// Two recorders on one directory, each keeping one drive: neither deletes the other's while it
// is written, which each says once; the first's, ended, goes at the second's next drive.
TEST_F(DriveDiskTest, TwoRecordersOnOneDirectoryNeverDeleteTheOthersDrive) {
    MakeDisk();
    TestPty first_line = OpenTestPty(), second_line = OpenTestPty();
    const std::vector<std::string> rule = {"--dir", disk_, "--keep-free", "0", "--max-files", "1"};
    std::vector<std::string> args = {"--device", first_line.device};
    args.insert(args.end(), rule.begin(), rule.end());
    Background first = StartBackground(Record(args));
    ASSERT_TRUE(Says(first, "recording", kEnd)) << first.said;
    WriteAll(first_line.master, Frames(50, 140));
    ASSERT_TRUE(WaitTaken(first_line, kEnd));
    args = {"--device", second_line.device};
    args.insert(args.end(), rule.begin(), rule.end());
    Background second = StartBackground(Record(args));
    ASSERT_TRUE(Says(second, "being written by another recorder", kEnd)) << second.said;
    WriteAll(second_line.master, Frames(50, 150));
    WriteAll(first_line.master, Frames(50, 141));
    ASSERT_TRUE(WaitTaken(first_line, kEnd));
    ASSERT_TRUE(WaitTaken(second_line, kEnd));
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Finish(first, kEnd), 0) << first.said;
    kill(second.pid, SIGTERM);
    EXPECT_EQ(Finish(second, kEnd), 0) << second.said;
    EXPECT_EQ(Count(second.said, "being written by another recorder"), 1u) << second.said;

    const std::vector<Drive> drives = Drives();
    ASSERT_EQ(drives.size(), 2u);
    std::vector<uint8_t> first_sent = Frames(50, 140), more = Frames(50, 141);
    first_sent.insert(first_sent.end(), more.begin(), more.end());
    const ReadCapture a = ReadBack(disk_ + "/" + drives[0].name), b = ReadBack(disk_ + "/" + drives[1].name);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_TRUE(a.ended);
    EXPECT_EQ(a.bytes, first_sent) << "the first recorder's drive was not kept whole";
    EXPECT_EQ(b.bytes, Frames(50, 150));
    CloseTestPty(first_line);
    CloseTestPty(second_line);
}

// A card that fills: the oldest drives are deleted to keep the current one going (at the sync
// that finds the space short, or after a write the disk had no room for), and only when no old
// drive is left does the recording stop, said once, the program behind it going on. The last
// drive reads back whole up to its last sync.
TEST_F(DriveDiskTest, AFullCardDeletesTheOldestAndStopsOnlyWhenNoneIsLeft) {
    if (!Mount("96k")) {
        GTEST_SKIP() << skip_;
    }
    const struct {
        const char* what;
        const char* keep;
    } cases[] = {
        {"room made when a write fails", "0"},
        {"room kept at every sync", "24K"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (const Drive& d : Drives()) unlink((disk_ + "/" + d.name).c_str());
        TestPty line = OpenTestPty();
        Background rec = StartBackground(Record({"--device", line.device, "--dir", disk_, "--split-idle", "1",
                                                 "--keep-free", k.keep, "--exec", "sh", "-c", "sleep 30"}));
        ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
        std::string said;
        ASSERT_TRUE(ThreeDrives(rec, line, 1000, said));
        ASSERT_EQ(Drives().size(), 3u) << said;
        std::vector<uint8_t> sent;
        const std::vector<uint8_t> chunk = Frames(500, 150);
        const bool stopped = WaitUntil(
            [&] {
                WriteAll(line.master, chunk);
                sent.insert(sent.end(), chunk.begin(), chunk.end());
                usleep(50000);
                return Stderr(rec).find("recording stopped") != std::string::npos;
            },
            20);
        ASSERT_TRUE(stopped) << said << rec.said;
        usleep(1500000);  // and on for a while: it is said once, and the program still runs
        EXPECT_EQ(waitpid(rec.pid, nullptr, WNOHANG), 0) << "the recorder ended with the recording";
        kill(rec.pid, SIGTERM);
        EXPECT_EQ(Finish(rec, kEnd), 143) << said;
        said += rec.said;
        EXPECT_EQ(said.find("recording stopped"), said.rfind("recording stopped")) << "said more than once";
        EXPECT_NE(said.find("No space left on device; recording stopped, sh goes on"), std::string::npos) << said;
        for (const char* n : {"uego-000001-", "uego-000002-", "uego-000003-"})
            EXPECT_NE(said.find(std::string("deleted ") + n), std::string::npos) << n << " " << said;

        const std::vector<Drive> drives = Drives();
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0].number, 4u);
        const ReadCapture c = ReadBack(disk_ + "/" + drives[0].name);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.warning, "");
        EXPECT_GT(c.bytes.size(), 40000u) << "the deletions made no room for the current drive";
        ASSERT_LE(c.bytes.size(), sent.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), sent.begin())) << "not what was sent";
        CloseTestPty(line);
    }
}

// A directory that is not there yet is made, with its parents; one that cannot be is named,
// and nothing is recorded.
TEST_F(RecordTest, AMissingDirectoryIsMadeWithItsParents) {
    const std::string dir = Path("var/lib/uego");
    TestPty line = OpenTestPty();
    Background rec = StartBackground(Record({"--device", line.device, "--dir", dir, "--keep-free", "0"}));
    ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
    WriteAll(line.master, Frames(10, 140));
    EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
    kill(rec.pid, SIGTERM);
    EXPECT_EQ(Finish(rec, kEnd), 0) << rec.said;
    std::vector<Drive> drives;
    std::string error;
    ASSERT_TRUE(ListDrives(dir, drives, error)) << error;
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(ReadBack(dir + "/" + drives[0].name).bytes, Frames(10, 140));

    const std::string file = Path("plain");
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    Background refused = StartBackground(Record({"--device", line.device, "--dir", file + "/drives"}));
    EXPECT_EQ(Finish(refused, kEnd), 1) << refused.said;
    EXPECT_EQ(refused.said, "uego-log: " + file + ": cannot make the directory: Not a directory\n");
    CloseTestPty(line);
}

// A directory gone between two drives: the next cannot begin, which is said against the
// directory (not the drive before, which ended whole), and the recording stops there.
TEST_F(RecordTest, ADirectoryGoneBetweenDrivesIsNamedAndStopsTheRecording) {
    const std::string dir = Path("drives"), moved = Path("moved");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    TestPty line = OpenTestPty();
    Background rec =
        StartBackground(Record({"--device", line.device, "--dir", dir, "--split-idle", "1s", "--keep-free", "0"}));
    ASSERT_TRUE(Says(rec, "recording", kEnd)) << rec.said;
    WriteAll(line.master, Frames(10, 140));
    ASSERT_TRUE(Says(rec, "drive ended", kEnd)) << rec.said;
    ASSERT_EQ(rename(dir.c_str(), moved.c_str()), 0);
    WriteAll(line.master, Frames(10, 141));
    EXPECT_EQ(Finish(rec, kEnd), 1) << rec.said;
    EXPECT_NE(rec.said.find("uego-log: " + dir + ": No such file or directory; recording stopped\n"), std::string::npos)
        << rec.said;
    EXPECT_NE(rec.said.find("uego-log: " + dir + ": incomplete (No such file or directory)"), std::string::npos)
        << rec.said;
    CloseTestPty(line);
}

}  // namespace
