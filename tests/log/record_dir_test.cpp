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
        for (uint8_t drive = 0; drive < 3; ++drive) {
            WriteAll(line.master, Frames(1000, static_cast<uint8_t>(140 + drive)));
            ASSERT_TRUE(Says(rec, "drive ended", kEnd)) << rec.said;
            said += rec.said;
            rec.said.clear();
        }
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
