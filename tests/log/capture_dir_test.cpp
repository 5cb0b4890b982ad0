// The directory of drives behind `uego-log record --dir`: which files are drives, in which
// order, what the next is called, and which are deleted to make room.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "log/record/capture_dir.h"
#include "support/temp_dir_test.h"

namespace {

TEST(KeepFreeTest, SizesAndSharesAreReadAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        int64_t bytes;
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
        ASSERT_EQ(ParseKeepFree(c.text, rule, error), c.ok) << error;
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
    void Put(const std::string& name, size_t size) {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bytes(size, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
        std::fclose(f);
    }
    bool Present(const std::string& name) {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0;
    }
    std::vector<std::string> Names() {
        std::vector<Drive> drives;
        std::string error;
        EXPECT_TRUE(ListDrives(dir_, drives, error)) << error;
        std::vector<std::string> names;
        for (const Drive& d : drives) names.push_back(d.name);
        return names;
    }
};

TEST_F(DriveDirTest, DrivesAreOrderedByTheirNumberAndOtherFilesAreNotOurs) {
    // The times in the names run backwards, as after a clock set mid-life: the number decides.
    Put("uego-000010-20260101-000000.ucap", 1);
    Put("uego-000002-20261225-120000.ucap", 1);
    Put("uego-1000000-19700101-000012.ucap", 1);
    Put("uego-000001-20261231-235959.ucap", 1);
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
    const std::vector<Drive> none, some = {{3, "uego-000003-x"}, {41, "uego-000041-x"}};
    const std::vector<Drive> many = {{999999, "uego-999999-x"}};
    EXPECT_EQ(NewDriveName(none, kNoon, 0), "uego-000001-20261225-120000.ucap");
    EXPECT_EQ(NewDriveName(some, kNoon + 999999, 3600), "uego-000042-20261225-130000.ucap");
    EXPECT_EQ(NewDriveName(some, kNoon, -5 * 3600 - 1800), "uego-000042-20261225-063000.ucap");
    EXPECT_EQ(NewDriveName(many, kNoon, 0), "uego-1000000-20261225-120000.ucap");
    // A board that starts at the epoch, its offset putting local time before it.
    EXPECT_EQ(NewDriveName(none, 0, -3600), "uego-000001-19691231-230000.ucap");
}

// A disk of kCapacity bytes holding the directory's files and nothing else.
int64_t capacity = 0;
bool FakeSpace(const std::string& dir, DiskSpace& space) {
    std::vector<Drive> drives;
    std::string error;
    int64_t used = 0;
    if (ListDrives(dir, drives, error))
        for (const Drive& d : drives) {
            struct stat st;
            if (stat((dir + "/" + d.name).c_str(), &st) == 0) used += st.st_size;
        }
    space = {capacity - used, capacity};
    return true;
}

TEST_F(DriveDirTest, MakeRoomDeletesTheOldestWholeNeverTheCurrentNorOtherFiles) {
    const std::string d1 = "uego-000001-20261225-080000.ucap", d2 = "uego-000002-20261225-090000.ucap",
                      d3 = "uego-000003-20261225-100000.ucap", d4 = "uego-000004-20261225-110000.ucap";
    const struct {
        const char* what;
        int64_t capacity;
        KeepRule rule;
        std::string current;
        bool holds;
        std::vector<std::string> for_room, too_many;  // deleted, in this order, for each reason
    } kCases[] = {
        {"room enough: nothing goes", 10000, {200, 0, 0}, d4, true, {}},
        {"short by a drive: the oldest goes", 1100, {200, 0, 0}, d4, true, {d1}},
        {"a share of the disk", 1000, {0, 40, 0}, d4, true, {d1, d2}},
        {"too many drives", 100000, {0, 0, 2}, d4, true, {}, {d1, d2}},
        {"short of room, then too many", 1100, {200, 0, 2}, d4, true, {d1}, {d2}},
        {"the current one is the lowest number: still kept", 1100, {200, 0, 0}, d1, true, {d2}},
        {"nothing old left: fails, the current kept", 400, {380, 0, 0}, d4, false, {d1, d2, d3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : {d1, d2, d3}) Put(name, 300);
        Put(d4, 50);
        Put("notes.txt", 10);
        capacity = c.capacity;
        std::vector<Deletion> deleted;
        std::string error;
        EXPECT_EQ(MakeRoom(dir_, c.current, c.rule, FakeSpace, deleted, error), c.holds) << error;
        EXPECT_EQ(error, "");
        std::vector<std::string> names, expected = c.for_room;
        expected.insert(expected.end(), c.too_many.begin(), c.too_many.end());
        for (const Deletion& d : deleted) {
            names.push_back(d.name);
            EXPECT_EQ(d.too_many, std::find(c.too_many.begin(), c.too_many.end(), d.name) != c.too_many.end())
                << d.name;
        }
        EXPECT_EQ(names, expected);
        for (const std::string& name : {d1, d2, d3, d4}) {
            const bool gone = std::find(expected.begin(), expected.end(), name) != expected.end();
            EXPECT_EQ(Present(name), !gone) << name;
        }
        EXPECT_TRUE(Present(c.current));
        EXPECT_TRUE(Present("notes.txt"));
        for (const std::string& name : Names()) std::remove(Path(name).c_str());
    }
}

// The drives' directory is made as a logger makes its own: with every missing parent, 0755.
TEST_F(DriveDirTest, TheDirectoryIsMadeWithItsParents) {
    Put("file", 1);
    const mode_t mask = umask(022);
    const struct {
        const char* path;  // under the test's directory
        int error;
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
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    struct stat parent;
    ASSERT_EQ(stat(Path("a").c_str(), &parent), 0);
    EXPECT_EQ(parent.st_mode & 07777, 0755u);
    umask(mask);
}

TEST_F(DriveDirTest, TheRealDiskIsMeasured) {
    DiskSpace space{};
    ASSERT_TRUE(DirSpace(dir_, space));
    EXPECT_GT(space.total_bytes, 0);
    EXPECT_GE(space.free_bytes, 0);
    EXPECT_LE(space.free_bytes, space.total_bytes);
    std::vector<Deletion> deleted;
    std::string error;
    EXPECT_FALSE(MakeRoom(Path("missing"), "", KeepRule{}, DirSpace, deleted, error));
    EXPECT_NE(error, "");
}

}  // namespace
