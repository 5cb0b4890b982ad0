// Who may open a device, and the advice given to a user who may not: only advice that can
// help, and never to join a group that rules the machine.
#include "serial/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "serial/line_advice.h"
#include "support/temp_dir_test.h"

namespace {

using DeviceAccessTest = TempDirTest;

// A group that may only read (or only write) a serial device cannot use it: joining it is no fix.
TEST_F(DeviceAccessTest, TheGroupMayOpenTheDeviceOnlyWhenItMayReadAndWrite) {
    const struct {
        mode_t mode;
        bool group_may_open;
    } cases[] = {{0660, true}, {0666, true}, {0670, true}, {0640, false}, {0620, false}, {0600, false}, {0606, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ModeText(S_IFREG | c.mode));
        const std::string path = Path("dev-" + std::to_string(c.mode));
        ASSERT_TRUE(WriteWholeFile(path, ""));
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const DeviceAccess a = CheckDeviceAccess(path);
        ASSERT_TRUE(a.exists);
        EXPECT_EQ(a.group_may_open, c.group_may_open);
    }
}

// The advice a user outside the device's group gets, seen as that user (a process of its own
// that drops root for nobody, with no groups).
TEST_F(DeviceAccessTest, AdviceToJoinAGroupOnlyWhereThatHelpsAndNeverForRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the device as another user";
    const group* dialout = getgrnam("dialout");
    const gid_t serial_group = dialout != nullptr ? dialout->gr_gid : 20;
    const std::string name = dialout != nullptr ? "dialout" : "20";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // nobody may look inside
    const struct {
        const char* what;
        gid_t group;
        mode_t mode;
        bool advise_join;
    } cases[] = {
        {"a serial port as Debian makes it", serial_group, 0660, true},
        {"its group may only read", serial_group, 0640, false},
        {"its group is root", 0, 0660, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(std::string("tty-") + std::to_string(&c - cases));
        ASSERT_TRUE(WriteWholeFile(path, ""));
        ASSERT_EQ(chown(path.c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
            const std::string advice = LineOpenProblem(path, {SerialStep::kOpen, EACCES});
            if (write(out[1], advice.data(), advice.size()) < 0) _exit(1);
            _exit(0);
        }
        close(out[1]);
        std::string advice;
        char buf[512];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) advice.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(advice.find("cannot open: Permission denied"), std::string::npos) << advice;
        EXPECT_EQ(advice.find("usermod -aG root"), std::string::npos) << "never advise root: " << advice;
        if (c.advise_join) {
            EXPECT_NE(advice.find("sudo usermod -aG " + name + " $USER"), std::string::npos) << advice;
        } else {
            EXPECT_EQ(advice.find("usermod"), std::string::npos) << "joining cannot help: " << advice;
            EXPECT_NE(advice.find("is not open to this user"), std::string::npos) << advice;
        }
    }
}

}  // namespace
