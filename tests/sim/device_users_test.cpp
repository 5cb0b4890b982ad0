// Counting the other programs that have a device open.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim/device_users.h"
#include "support/files.h"

namespace {

// Checks when a watched file counts as in use, by opening and closing it from the test process
// itself. SetUp creates the file before it starts the watch, and TearDown stops the watch before
// it compares the open descriptors with those of the start, so one left open by the watch or by a
// test shows up. InUse() updates the count before it asks for the answer.
class DeviceUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        descriptors_ = OpenDescriptors();
        dir_ = MakeTempDir();
        ASSERT_NE(dir_, "");
        path = dir_ + "/device";
        ASSERT_TRUE(WriteWholeFile(path, ""));
        std::string error;
        ASSERT_TRUE(WatchDeviceUsers(users, path, error)) << error;
    }
    void TearDown() override {
        StopDeviceUsers(users);
        RemoveTree(dir_);
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors left open";
    }
    bool InUse() {
        UpdateDeviceUsers(users);
        return DeviceInUse(users);
    }
    std::string path;
    DeviceUsers users;

private:
    std::string descriptors_;
    std::string dir_;
};

TEST_F(DeviceUsersTest, InUseFromTheFirstOpenToTheLastClose) {
    EXPECT_FALSE(InUse());
    const int a = open(path.c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    EXPECT_TRUE(InUse());
    const int b = open(path.c_str(), O_RDWR);
    ASSERT_GE(b, 0);
    close(a);
    EXPECT_TRUE(InUse());
    close(b);
    EXPECT_FALSE(InUse());
}

TEST_F(DeviceUsersTest, SharedAndPathOnlyFilesCountOnce) {
    const int a = open(path.c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    // dup and fork share one open file, which closes only with its last descriptor, so neither the
    // child's end nor close(copy) may end the use that a began.
    const int copy = dup(a);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);  // its copies of the file close as it ends
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(copy);
    EXPECT_TRUE(InUse());
    // O_PATH gives a handle without really opening the file, so it must not keep the device in use
    // once a is closed.
    const int handle = open(path.c_str(), O_PATH);
    ASSERT_GE(handle, 0);
    close(a);
    EXPECT_FALSE(InUse());
    close(handle);
    EXPECT_FALSE(InUse());
}

TEST(DeviceUsersUnwatchedTest, AnUnknownCountMeansInUse) {
    DeviceUsers users;
    std::string error;
    EXPECT_FALSE(WatchDeviceUsers(users, "/nonexistent/uego-sim/device", error));
    EXPECT_NE(error.find("/nonexistent/uego-sim/device"), std::string::npos);
    UpdateDeviceUsers(users);
    EXPECT_TRUE(DeviceInUse(users));
}

}  // namespace
