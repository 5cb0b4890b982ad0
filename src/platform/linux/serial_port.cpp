// The sensor line on a Linux serial device (UEGO_COM1, by default /dev/ttyS0): raw 9600 8N1,
// no flow control, HUPCL off, DTR on and RTS off where the device has modem lines, taken
// exclusively. Nothing is ever written to it.
//
// A device that is missing, not a terminal, taken by another program, or that goes away while
// in use (a USB adapter pulled out) is closed; waits then simply time out, and the same path is
// tried again a few times a second and programmed as at the start when it comes back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kRetryNs = 250 * 1000000LL;

struct SerialPort {
    std::string path;
    int fd = -1;
    bool wanted = false;     // opened by the program and not yet given up at its end
    bool dtr = true;         // what DTR should be whenever the device is (re)opened
    int64_t next_try_ns = 0;
    bool held = false;       // a byte read from the device and not yet taken
    uint8_t byte = 0;
};

SerialPort port;

bool SetModemLine(int fd, int line, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    // Pseudo-terminals and some adapters have no modem lines: nothing to set, not a failure.
    return errno == ENOTTY || errno == EINVAL;
}

bool Program(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any part of the request was taken: check that all of it was.
    termios back;
    if (tcgetattr(fd, &back) != 0) return false;
    const tcflag_t cflags = CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CLOCAL | CREAD;
    if ((back.c_cflag & cflags) != (t.c_cflag & cflags)) return false;
    if (cfgetispeed(&back) != B9600 || cfgetospeed(&back) != B9600) return false;
    if ((back.c_iflag & (IXON | IXOFF | IXANY)) != 0 || (back.c_lflag & (ICANON | ECHO | ISIG)) != 0) return false;
    if (!SetModemLine(fd, TIOCM_DTR, port.dtr) || !SetModemLine(fd, TIOCM_RTS, false)) return false;
    tcflush(fd, TCIFLUSH);
    return true;
}

void Close() {
    if (port.fd < 0) return;
    ioctl(port.fd, TIOCNXCL);  // an exclusive mark outlives the descriptor while others hold the device
    close(port.fd);
    port.fd = -1;
    port.held = false;
}

void TryOpen() {
    port.next_try_ns = LinuxNowNs() + kRetryNs;
    const int fd = open(port.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && isatty(fd);
    ok = ok && flock(fd, LOCK_EX | LOCK_NB) == 0;
    ok = ok && ioctl(fd, TIOCEXCL) == 0;
    if (ok && !Program(fd)) {
        ioctl(fd, TIOCNXCL);
        ok = false;
    }
    if (!ok) {
        close(fd);
        return;
    }
    port.fd = fd;
}

void ReopenIfDue() {
    if (port.wanted && port.fd < 0 && LinuxNowNs() >= port.next_try_ns) TryOpen();
}

// Takes a byte into the holding place if one is ready; notices a device that went away. The
// descriptor does not block, so one read() both tests for data and takes it.
bool ByteReady() {
    if (port.held) return true;
    ReopenIfDue();
    if (port.fd < 0) return false;
    uint8_t b;
    const ssize_t n = read(port.fd, &b, 1);
    if (n == 1) {
        port.byte = b;
        port.held = true;
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    Close();  // hang-up (end of file, EIO) or another error: the device is gone
    port.next_try_ns = LinuxNowNs() + kRetryNs;
    return false;
}

}  // namespace

void SerialOpen() {
    const char* path = std::getenv("UEGO_COM1");
    port.path = path != nullptr && *path != '\0' ? path : "/dev/ttyS0";
    port.wanted = true;
    port.dtr = true;
    Close();
    TryOpen();
}

void SerialDropDtr() {
    port.dtr = false;
    if (port.fd >= 0) SetModemLine(port.fd, TIOCM_DTR, false);
}

bool SerialAwaitByte(uint32_t deadline) {
    for (;;) {
        if (ByteReady()) return true;
        if (TickAfter(TickCount(), deadline)) return false;
        int64_t until = LinuxTickStartNs(deadline + 1);
        if (port.fd < 0 && port.wanted && port.next_try_ns < until) until = port.next_try_ns;
        LinuxWait(until, port.fd);
    }
}

uint8_t SerialTakeByte() {
    if (!port.held && !ByteReady()) return 0;
    port.held = false;
    return port.byte;
}

void SerialDiscardInput() {
    port.held = false;
    if (port.fd >= 0) tcflush(port.fd, TCIFLUSH);
}
