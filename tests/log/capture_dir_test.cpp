// The directory of drives behind `uego-log record --dir`: which files are drives, in which
// order, what the next is called, and which are deleted to make room.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "log/record/capture_dir.h"
#include "support/temp_dir_test.h"

namespace {

// Checks how the rule for making room is parsed, how a directory's drives are listed and named,
// and which of them MakeRoom deletes. The directory tests write small files into a temporary
// directory with Put and read the result back through ListDrives or stat. MakeRoom takes its disk
// measure as a function, so most tests pass FakeSpace, which works out the free space from the
// global capacity and the drives present. A test must therefore set capacity before it calls
// MakeRoom. Only the last test measures the real disk.
TEST(KeepFreeTest, SizesAndSharesAreReadAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        // Suffixes are powers of 1024, so 500M is 500 << 20 = 524288000. The digits of
        // 9999999999999T fit 64 bits alone, but shifted by 40 they do not, so the range has to be
        // checked after scaling as well.
        int64_t bytes;
        // A non-zero size expects 10 percent beside its bytes, a percentage expects zero bytes,
        // and a plain 0 expects both to be zero.
        int percent;
    } kCases[] = {
        {"10%", true, 0, 10},
        {"0%", true, 0, 0},
        {"99%", true, 0, 99},
        {"500M", true, 500LL << 20, 10},
        {"2G", true, 2LL << 30, 10},
        {"64K", true, 64 << 10, 10},
        {"123456", true, 123456, 10},
        {"0", true, 0, 0},
        {"1T", true, 1LL << 40, 10},
        {"100%", false, 0, 0},
        {"", false, 0, 0},
        {"M", false, 0, 0},
        {"10 %", false, 0, 0},
        {"-5%", false, 0, 0},
        {"1.5G", false, 0, 0},
        {"5m", false, 0, 0},
        {"99999999999999999999", false, 0, 0},
        {"9999999999999T", false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        KeepRule rule;
        std::string error;
        // A wrong verdict ends the test here, as the checks below mean something only when the
        // text was judged as expected.
        ASSERT_EQ(ParseKeepFree(c.text, rule, error), c.ok) << error;
        // A refused text must name the option in its error; what it leaves in the rule is not
        // checked.
        if (!c.ok) {
            EXPECT_NE(error.find("--keep-free"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(rule.free_bytes, c.bytes);
        EXPECT_EQ(rule.free_percent, c.percent);
    }
}

class DriveDirTest : public TempDirTest {
protected:
    // The size matters, because FakeSpace adds up what stat reports. An existing file is
    // overwritten, and a name with a slash needs its directory made first. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void Put(const std::string& name, size_t size) {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bytes(size, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
        std::fclose(f);
    }
    // True for a directory too, which the case with a directory in place of the oldest drive
    // relies on.
    bool Present(const std::string& name) {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0;
    }
    std::vector<std::string> Names() {
        std::vector<Drive> drives;
        std::string error;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ListDrives(dir_, drives, error)) << error;
        std::vector<std::string> names;
        for (const Drive& d : drives) names.push_back(d.name);
        return names;
    }
};

std::vector<std::string> DeletedNames(const RoomMade& made) {
    std::vector<std::string> names;
    for (const DeletedDrive& d : made.deleted) names.push_back(d.name);
    return names;
}

TEST_F(DriveDirTest, DrivesAreOrderedByTheirNumberAndOtherFilesAreNotOurs) {
    // The times in the names run backwards, as after a clock set mid-life: the number decides.
    Put("uego-000010-20260101-000000.ucap", 1);
    Put("uego-000002-20261225-120000.ucap", 1);
    // More than six digits are accepted, whereas the five of uego-00003 below are not.
    Put("uego-1000000-19700101-000012.ucap", 1);
    Put("uego-000001-20261231-235959.ucap", 1);
    // Near misses, such as a missing number, a time cut short, five digits, something after the
    // extension, a leading dot or a letter among the digits.
    for (const char* other : {"notes.txt", "uego-20261225-101010.ucap", "uego-000003-2026.ucap",
                              "uego-00003-20261225-101010.ucap", "uego-000004-20261225-101010.ucap.tmp",
                              ".uego-000005-20261225-101010.ucap", "uego-00000x-20261225-101010.ucap"})
        Put(other, 1);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"uego-000001-20261231-235959.ucap", "uego-000002-20261225-120000.ucap",
                                        "uego-000010-20260101-000000.ucap", "uego-1000000-19700101-000012.ucap"}));
}

TEST(DriveNameTest, TheNextNumberAndTheLocalStartTime) {
    const int64_t kNoon = 1798200000LL * 1000000;  // 2026-12-25 12:00:00 UTC
    // The next number is the highest plus one, and gaps are not filled: 3 and 41 give 42.
    const std::vector<Drive> none, some = {{3, "uego-000003-x"}, {41, "uego-000041-x"}};
    const std::vector<Drive> many = {{999999, "uego-999999-x"}};
    EXPECT_EQ(NewDriveName(none, kNoon, 0), "uego-000001-20261225-120000.ucap");
    // The start is in microseconds and the offset in seconds: 999999 microseconds do not reach the
    // next second, and 3600 moves 12:00:00 to 13:00:00.
    EXPECT_EQ(NewDriveName(some, kNoon + 999999, 3600), "uego-000042-20261225-130000.ucap");
    // Offsets need not be whole hours: minus 19800 seconds turns 12:00 into 06:30.
    EXPECT_EQ(NewDriveName(some, kNoon, -5 * 3600 - 1800), "uego-000042-20261225-063000.ucap");
    EXPECT_EQ(NewDriveName(many, kNoon, 0), "uego-1000000-20261225-120000.ucap");
    // A board that starts at the epoch, its offset putting local time before it.
    EXPECT_EQ(NewDriveName(none, 0, -3600), "uego-000001-19691231-230000.ucap");
}

// A disk of kCapacity bytes holding the directory's files and nothing else.
int64_t capacity = 0;
// Lists and sizes the drives again on each call, so a deletion shows at the next measure. Files
// that are not drives, such as notes.txt, do not count as used, nor does a directory bearing a
// drive's name.
bool FakeSpace(const std::string& dir, DiskSpace& space) {
    std::vector<Drive> drives;
    std::string error;
    int64_t used = 0;
    if (ListDrives(dir, drives, error))
        for (const Drive& d : drives) {
            struct stat st;
            if (stat((dir + "/" + d.name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) used += st.st_size;
        }
    space = {capacity - used, capacity};
    return true;
}

// What stands under the lowest number, d1: a plain drive, a directory with a file in it, or a
// drive locked by another writer.
enum class Oldest { kDrive, kDirectory, kWritten };

TEST_F(DriveDirTest, MakeRoomDeletesTheOldestWholeNeverTheCurrentNorOtherFiles) {
    const std::string d1 = "uego-000001-20261225-080000.ucap", d2 = "uego-000002-20261225-090000.ucap",
                      d3 = "uego-000003-20261225-100000.ucap", d4 = "uego-000004-20261225-110000.ucap";
    const struct {
        const char* what;
        int64_t capacity;
        // Free bytes, free percent, most drives. The usual files take 300 + 300 + 300 + 50 = 950
        // bytes. On a disk of 1100 that leaves 150, short of 200, and deleting d1 gives 450. On a
        // disk of 1000, 40 percent is 400: the free space goes 50, 350, 650, so two drives go.
        KeepRule rule;
        std::string current;
        // What MakeRoom returns: whether the rule is met at the end. A drive it must leave still
        // counts towards the limit: with d1 kept beside d4, a limit of 2 holds and a limit of 1
        // does not.
        bool holds;
        std::vector<std::string> deleted;
        Oldest oldest = Oldest::kDrive;
        // With 99 percent of 1000 asked, 990 bytes are needed, but deleting d1 to d3 leaves only
        // 950 free.
        bool futile = false;                     // the free space asked for cannot be had
        // With both rules set, d1 goes for space and is not listed here; three drives then remain
        // against a limit of 2, so d2 goes for the count.
        std::vector<std::string> too_many = {};  // of those deleted, the ones for max_files
    } kCases[] = {
        {"room enough: nothing goes", 10000, {200, 0, 0}, d4, true, {}},
        {"short by a drive: the oldest goes", 1100, {200, 0, 0}, d4, true, {d1}},
        {"a share of the disk", 1000, {0, 40, 0}, d4, true, {d1, d2}},
        {"too many drives", 100000, {0, 0, 2}, d4, true, {d1, d2}, Oldest::kDrive, false, {d1, d2}},
        {"short of room, then too many", 1100, {200, 0, 2}, d4, true, {d1, d2}, Oldest::kDrive, false, {d2}},
        {"the current one is the lowest number: still kept", 1100, {200, 0, 0}, d1, true, {d2}},
        {"one drive kept: every old one goes, the current stays",
         1000,
         {0, 0, 1},
         d4,
         true,
         {d1, d2, d3},
         Oldest::kDrive,
         false,
         {d1, d2, d3}},
        // Every old drive deleted would still leave less free than asked: none goes for it.
        {"more free space than the disk can have", 1000, {2000, 0, 0}, d4, false, {}, Oldest::kDrive, true},
        {"a share the old drives cannot give", 1000, {0, 99, 0}, d4, false, {}, Oldest::kDrive, true},
        {"such a share, and too many drives: the count kept",
         1000,
         {0, 99, 2},
         d4,
         false,
         {d1, d2},
         Oldest::kDrive,
         true,
         {d1, d2}},
        {"the oldest a directory: skipped, the next go",
         100000,
         {0, 0, 2},
         d4,
         true,
         {d2, d3},
         Oldest::kDirectory,
         false,
         {d2, d3}},
        {"the oldest written by another: never deleted",
         100000,
         {0, 0, 2},
         d4,
         true,
         {d2, d3},
         Oldest::kWritten,
         false,
         {d2, d3}},
        {"nothing but a kept one left", 100000, {0, 0, 1}, d4, false, {d2, d3}, Oldest::kDirectory, false, {d2, d3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.oldest == Oldest::kDirectory) {
            ASSERT_EQ(mkdir(Path(d1).c_str(), 0755), 0);
            Put(d1 + "/inside", 1);  // a directory with something in it
        } else {
            Put(d1, 300);
        }
        for (const std::string& name : {d2, d3}) Put(name, 300);
        Put(d4, 50);
        Put("notes.txt", 10);
        int writer = -1;  // another recorder's hold on d1
        if (c.oldest == Oldest::kWritten) {
            writer = open(Path(d1).c_str(), O_WRONLY | O_CLOEXEC);
            // flock belongs to the open file description, so a lock taken here conflicts with one
            // tried through another open, even within the same process.
            ASSERT_EQ(flock(writer, LOCK_EX), 0);
        }
        capacity = c.capacity;
        RoomMade made;
        EXPECT_EQ(MakeRoom(dir_, c.current, c.rule, FakeSpace, made), c.holds) << made.error;
        // A rule that cannot be met is no error: MakeRoom returns false and the text stays empty.
        EXPECT_EQ(made.error, "");
        std::vector<std::string> deleted;
        for (const DeletedDrive& d : made.deleted) {
            deleted.push_back(d.name);
            EXPECT_EQ(d.too_many, std::find(c.too_many.begin(), c.too_many.end(), d.name) != c.too_many.end())
                << d.name;
        }
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(!made.futile.empty(), c.futile) << made.futile;
        const std::vector<std::string> kept =
            c.oldest == Oldest::kDirectory ? std::vector<std::string>{d1 + ": a directory, not a drive"}
            : c.oldest == Oldest::kWritten ? std::vector<std::string>{d1 + ": being written by another recorder"}
                                           : std::vector<std::string>{};
        EXPECT_EQ(made.kept, kept);
        for (const std::string& name : {d1, d2, d3, d4}) {
            const bool gone = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
            EXPECT_EQ(Present(name), !gone) << name;
        }
        EXPECT_TRUE(Present(c.current));
        EXPECT_TRUE(Present("notes.txt"));
        if (writer >= 0) close(writer);
        // The inner file goes first: remove takes a directory only when it is empty, and a
        // directory left behind would make the next case's Put of d1 fail.
        std::remove(Path(d1 + "/inside").c_str());
        for (const std::string& name : Names()) std::remove(Path(name).c_str());
    }
}

// The drives' directory is made as a logger makes its own: with every missing parent, 0755.
TEST_F(DriveDirTest, TheDirectoryIsMadeWithItsParents) {
    Put("file", 1);
    // Fixes the mask so that the modes checked below do not depend on who runs the test; it is put
    // back at the end.
    const mode_t mask = umask(022);
    const struct {
        const char* path;  // under the test's directory
        int error;
        // The part that stands in the way, not the whole path: for file/x/y it is file.
        const char* failed;  // the part named, under the test's directory
    } kCases[] = {
        {"a/b/c", 0, ""}, {"a/b/c", 0, ""},  // there already
        {"d//e/", 0, ""}, {"file", ENOTDIR, "file"}, {"file/x/y", ENOTDIR, "file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string failed;
        EXPECT_EQ(MakeDirectories(Path(c.path), failed), c.error);
        if (c.error != 0) {
            EXPECT_EQ(failed, Path(c.failed));
            continue;
        }
        struct stat st;
        ASSERT_EQ(stat(Path(c.path).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Keeps the permission bits and drops the file type, which st_mode also carries.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    // Here a was made only on the way to a/b/c, so this checks the mode of a parent.
    struct stat parent;
    ASSERT_EQ(stat(Path("a").c_str(), &parent), 0);
    EXPECT_EQ(parent.st_mode & 07777, 0755u);
    umask(mask);
}

// A limit whose time has passed, or a stop: one deletion, then the rest left for the next call,
// which says so; without a limit all go at once.
TEST_F(DriveDirTest, MakeRoomWithinItsLimitDeletesOneAndSaysThereIsMore) {
    const std::vector<std::string> names = {"uego-000001-20261225-080000.ucap", "uego-000002-20261225-090000.ucap",
                                            "uego-000003-20261225-100000.ucap", "uego-000004-20261225-110000.ucap"};
    std::atomic<bool> stopped{true}, going{false};
    const struct {
        const char* what;
        // Each case trips one condition alone: a deadline of 0 has passed while the flag is false,
        // and INT64_MAX does not come while the flag is true.
        RoomLimit limit;
    } kCases[] = {
        {"its time passed", {&going, 0}},
        {"stopped", {&stopped, INT64_MAX}},
    };
    capacity = 100000;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names) Put(name, 10);
        RoomMade made;
        // Four drives against a limit of 1 mean three must go. One goes even though the limit is
        // already reached, so repeated calls still get on.
        EXPECT_FALSE(MakeRoom(dir_, names[3], KeepRule{0, 0, 1}, FakeSpace, made, &c.limit));
        EXPECT_EQ(DeletedNames(made), std::vector<std::string>{names[0]});
        EXPECT_TRUE(made.more);
        // The same result object is passed again, and the names expected next leave out the first
        // deletion, so a call must start by clearing what the last one left.
        EXPECT_TRUE(MakeRoom(dir_, names[3], KeepRule{0, 0, 1}, FakeSpace, made));
        EXPECT_EQ(DeletedNames(made), (std::vector<std::string>{names[1], names[2]}));
        EXPECT_FALSE(made.more);
        for (const std::string& name : Names()) std::remove(Path(name).c_str());
    }
}

// The capture being written is locked from its making: a trimmer of another process (a second
// recorder on the directory) leaves it, and takes it once it is closed.
TEST_F(DriveDirTest, ACaptureBeingWrittenIsNeverDeleted) {
    const std::string d1 = "uego-000001-20261225-080000.ucap", d2 = "uego-000002-20261225-090000.ucap";
    CaptureWriter w;
    CaptureHeader h;
    // The writer stays open across the first MakeRoom, and its lock with it, until
    // CloseCaptureFile.
    ASSERT_EQ(CreateCaptureFile(w, Path(d1), h), 0);
    Put(d2, 10);
    // Ample space, so only the count of drives can ask for a deletion.
    capacity = 100000;
    RoomMade made;
    EXPECT_FALSE(MakeRoom(dir_, d2, KeepRule{0, 0, 1}, FakeSpace, made));
    EXPECT_EQ(DeletedNames(made), std::vector<std::string>{});
    EXPECT_EQ(made.kept, std::vector<std::string>{d1 + ": being written by another recorder"});
    CloseCaptureFile(w);
    EXPECT_TRUE(MakeRoom(dir_, d2, KeepRule{0, 0, 1}, FakeSpace, made));
    EXPECT_EQ(DeletedNames(made), std::vector<std::string>{d1});
}

TEST_F(DriveDirTest, TheRealDiskIsMeasured) {
    DiskSpace space{};
    ASSERT_TRUE(DirSpace(dir_, space));
    EXPECT_GT(space.total_bytes, 0);
    // Zero is allowed, as a full disk is still a valid measure.
    EXPECT_GE(space.free_bytes, 0);
    EXPECT_LE(space.free_bytes, space.total_bytes);
    RoomMade made;
    // A directory that cannot be read also returns false, but with an error text, which tells it
    // from a rule that is merely unmet.
    EXPECT_FALSE(MakeRoom(Path("missing"), "", KeepRule{}, DirSpace, made));
    EXPECT_NE(made.error, "");
}

}  // namespace
