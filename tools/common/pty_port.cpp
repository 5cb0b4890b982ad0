// The controller's end of the line: see pty_port.h.
#include "common/pty_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool MakeRaw(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool Fail(PtyPort& p, const std::string& what, std::string& error) {
    error = what + ": " + std::strerror(errno);
    ClosePtyPort(p);
    return false;
}

}  // namespace

bool OpenPtyPort(PtyPort& p, std::string& error) {
    ClosePtyPort(p);
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.master < 0) return Fail(p, "cannot open a pseudo-terminal", error);
    if (grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        return Fail(p, "cannot unlock the pseudo-terminal", error);
    }
    char name[128];
    if (ptsname_r(p.master, name, sizeof name) != 0) {
        return Fail(p, "cannot name the pseudo-terminal", error);
    }
    p.device = name;
    p.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave < 0) return Fail(p, "cannot open " + p.device, error);
    if (!MakeRaw(p.slave)) return Fail(p, "cannot make " + p.device + " raw", error);
    return true;
}

size_t WritePtyPort(PtyPort& p, const uint8_t* bytes, size_t n) {
    for (;;) {
        const ssize_t w = write(p.master, bytes, n);
        if (w >= 0) return static_cast<size_t>(w);
        if (errno != EINTR) return 0;  // EAGAIN: full, nobody is reading
    }
}

void ReleasePtyPort(PtyPort& p) {
    if (p.slave < 0) return;
    tcflush(p.slave, TCIFLUSH);
    ioctl(p.slave, TIOCNXCL);
    MakeRaw(p.slave);
}

void ClosePtyPort(PtyPort& p) {
    if (p.slave >= 0) close(p.slave);
    if (p.master >= 0) close(p.master);
    p = PtyPort{};
}
