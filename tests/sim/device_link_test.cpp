// The --link symbolic link: what it may replace, and what it leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "sim/device_link.h"
#include "support/files.h"

namespace {

// Runs MakeDeviceLink and RemoveDeviceLink in a real temporary directory and then reads the file
// system to see what they did. The fixture gives each test a fresh directory and the path of a
// name in it that does not exist yet. LinkTarget() and Content() look at that name as a link and
// as a file. The target is only compared as text, since a symbolic link may point at nothing.
const std::string kTarget = "/dev/pts/uego-test";

class DeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        ASSERT_NE(dir, "");
        path = dir + "/com1";
    }
    void TearDown() override { RemoveTree(dir); }
    // Gives "" for a missing name, a file or a directory alike, because readlink fails on each of
    // them. readlink adds no terminating zero, so the length has to come from n.
    std::string LinkTarget() const {
        char buf[256];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
    }
    std::string Content() const { return ReadWholeFile(path); }
    std::string dir, path;
};

TEST_F(DeviceLinkTest, ReplacesOnlyASymbolicLink) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> put;
        LinkResult want;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, LinkResult::Made},
        {"a link of an earlier run", [](const std::string& p) { ASSERT_EQ(symlink("/dev/pts/99", p.c_str()), 0); },
         LinkResult::Made},
        {"a link to itself", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
         LinkResult::Made},
        {"a file", [](const std::string& p) { ASSERT_TRUE(WriteWholeFile(p, "keep me")); }, LinkResult::Occupied},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, LinkResult::Occupied},
    };
    for (const Case& c : cases) {
        c.put(path);
        std::string error;
        EXPECT_EQ(MakeDeviceLink(path, kTarget, error), c.want) << c.what;
        if (c.want == LinkResult::Made) {
            EXPECT_EQ(LinkTarget(), kTarget) << c.what;
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(LinkTarget(), "") << c.what;
        }
        if (c.want == LinkResult::Occupied && std::string(c.what) == "a file") {
            EXPECT_EQ(Content(), "keep me");
        }
        // The cases share one path, so each has to leave it empty for the next: unlink takes away
        // a link or a file, rmdir the directory that unlink refuses.
        unlink(path.c_str());
        rmdir(path.c_str());
    }
}

TEST_F(DeviceLinkTest, FailsWhereNoLinkCanBeMade) {
    std::string error;
    EXPECT_EQ(MakeDeviceLink(dir + "/missing/com1", kTarget, error), LinkResult::Failed);
    EXPECT_NE(error.find("missing/com1"), std::string::npos) << error;
}

TEST_F(DeviceLinkTest, RemovesOnlyItsOwnLink) {
    std::string error;
    ASSERT_EQ(MakeDeviceLink(path, kTarget, error), LinkResult::Made);
    RemoveDeviceLink(path, kTarget);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could fail merely because the
    // target is missing.
    EXPECT_NE(lstat(path.c_str(), &st), 0);

    // Another run took the name over meanwhile: its link stays.
    ASSERT_EQ(symlink("/dev/pts/98", path.c_str()), 0);
    RemoveDeviceLink(path, kTarget);
    EXPECT_EQ(LinkTarget(), "/dev/pts/98");
    unlink(path.c_str());

    ASSERT_TRUE(WriteWholeFile(path, "keep me"));
    RemoveDeviceLink(path, kTarget);
    EXPECT_EQ(Content(), "keep me");
}

}  // namespace
