// What the tests of uego-log record share: the built programs next to the test binary, a
// scratch directory, a controller played by the test on a pseudo-terminal of its own, uego-log
// running in the background with its stderr collected, and a capture read back whole.
//
//   BuiltProgram(name)        the path of build/NAME
//   Frames(count, afr)        count accepted frames of one air-fuel byte, the supply varying
//   TestPty / OpenTestPty()   a raw pseudo-terminal: the test writes at the master, the
//                             recorder reads the slave (held open by the test too)
//   WaitTaken(line, s)        whether the recorder has read all that was written to line
//                             within s seconds
//   Background / StartBackground(argv, err_fd)  a program running with stderr into a pipe (or
//                             err_fd); Stderr(b) what it has said so far; Says(b, text, s)
//                             whether it says text within s seconds; Finish(b, s) its exit
//                             code, -1 when it did not end within s seconds (then killed)
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log/read_back.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/process.h"
#include "support/temp_dir_test.h"

extern char** environ;

inline std::string BuiltProgram(const std::string& name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/')) + "/" + name;
}

inline std::vector<uint8_t> Frames(int count, uint8_t afr) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> frame = FrameBytes(afr, static_cast<uint8_t>(200 + i % 20));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

struct TestPty {
    int master = -1;
    int slave = -1;
    std::string device;
};

inline TestPty OpenTestPty() {
    TestPty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return p;
    p.device = ptsname(p.master);
    p.slave = open(p.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    tcgetattr(p.slave, &t);
    cfmakeraw(&t);
    tcsetattr(p.slave, TCSANOW, &t);
    return p;
}

inline void CloseTestPty(TestPty& p) {
    if (p.slave >= 0) close(p.slave);
    if (p.master >= 0) close(p.master);
    p = TestPty{};
}

inline void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

struct Background {
    pid_t pid = -1;
    int err = -1;  // the read end of its stderr, -1 when it went elsewhere
    std::string said;
};

inline std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("UEGO_COM1=", 0) != 0) env.push_back(entry);
    }
    return env;
}

inline Background StartBackground(const std::vector<std::string>& argv, int err_fd = -1,
                                  const std::vector<std::string>& extra_env = {}) {
    Background b;
    int fds[2] = {-1, -1};
    if (err_fd < 0) {
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return b;
        err_fd = fds[1];
    }
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    b.pid = Spawn(argv, Environment(extra_env), out, err_fd);
    close(out);
    if (fds[1] >= 0) close(fds[1]);
    b.err = fds[0];
    return b;
}

inline const std::string& Stderr(Background& b) {
    char buf[4096];
    ssize_t n;
    while (b.err >= 0 && (n = read(b.err, buf, sizeof buf)) > 0) b.said.append(buf, static_cast<size_t>(n));
    return b.said;
}

// True once cond holds, polled for up to seconds.
template <typename Cond>
bool WaitUntil(Cond cond, double seconds) {
    const Clock::time_point start = Clock::now();
    while (!cond()) {
        if (SecondsSince(start) > seconds) return false;
        usleep(5000);
    }
    return true;
}

inline bool Says(Background& b, const std::string& text, double seconds) {
    return WaitUntil([&] { return Stderr(b).find(text) != std::string::npos; }, seconds);
}

// The slave the test holds shares its input queue with the recorder's descriptor. A write at
// the master reaches that queue a moment later, so FIONREAD alone can say 0 before the bytes
// are there; poll() on the slave first moves what is still on its way into the queue.
inline bool WaitTaken(const TestPty& line, double seconds) {
    return WaitUntil(
        [&] {
            pollfd p = {line.slave, POLLIN, 0};
            poll(&p, 1, 0);
            int queued = -1;
            return ioctl(line.slave, FIONREAD, &queued) == 0 && queued == 0;
        },
        seconds);
}

inline int Finish(Background& b, double seconds) {
    int status = 0;
    int code = -1;
    if (Reap(b.pid, seconds, &status)) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        KillAndReap(b.pid);
    }
    b.pid = -1;
    Stderr(b);
    if (b.err >= 0) close(b.err);
    b.err = -1;
    return code;
}

class RecordTest : public TempDirTest {
protected:
    static std::vector<std::string> Record(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuiltProgram("uego-log"), "record"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};
