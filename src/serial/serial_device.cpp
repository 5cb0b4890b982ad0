// A serial device as the controller's line needs it: see serial_device.h.
#include "serial/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int ModemLineIoctl(int fd, unsigned long request, int line) { return ioctl(fd, request, &line); }
int GetSettings(int fd, termios* t) { return tcgetattr(fd, t); }
int SetSettings(int fd, int when, const termios* t) { return tcsetattr(fd, when, t); }

bool SetModemLine(int fd, int line, bool on) {
    if (SerialModemLineCall(fd, on ? TIOCMBIS : TIOCMBIC, line) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

// 9600 8N1 raw, no flow control, HUPCL off so that DTR changes only when we say so. changed is
// set once the device may hold settings other than the original's.
SerialStep Program(int fd, const termios& original, bool& changed) {
    termios t = original;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    changed = true;  // a refused request may still have been taken in part
    if (SerialSetSettingsCall(fd, TCSANOW, &t) != 0) return SerialStep::kSettings;
    // tcsetattr succeeds when any part of the request was taken: check that all of it was.
    termios back;
    if (SerialGetSettingsCall(fd, &back) != 0) return SerialStep::kSettings;
    const tcflag_t cflags = CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CLOCAL | CREAD;
    errno = EINVAL;
    if ((back.c_cflag & cflags) != (t.c_cflag & cflags)) return SerialStep::kReadBack;
    if (cfgetispeed(&back) != B9600 || cfgetospeed(&back) != B9600) return SerialStep::kReadBack;
    if ((back.c_iflag & (IXON | IXOFF | IXANY)) != 0 || (back.c_lflag & (ICANON | ECHO | ISIG)) != 0)
        return SerialStep::kReadBack;
    return SerialStep::kNone;
}

// The steps after open() that can fail, in order; errno says why.
SerialStep Take(int fd, bool dtr, termios& original, bool& changed) {
    struct stat st;
    if (fstat(fd, &st) != 0) return SerialStep::kNotTerminal;
    if (!S_ISCHR(st.st_mode) || !isatty(fd)) {
        errno = ENOTTY;
        return SerialStep::kNotTerminal;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return SerialStep::kLock;
    if (ioctl(fd, TIOCEXCL) != 0) return SerialStep::kExclusive;
    if (SerialGetSettingsCall(fd, &original) != 0) return SerialStep::kSettings;
    const SerialStep programmed = Program(fd, original, changed);
    if (programmed != SerialStep::kNone) return programmed;
    if (!SetModemLine(fd, TIOCM_DTR, dtr) || !SetModemLine(fd, TIOCM_RTS, false)) return SerialStep::kModemLines;
    tcflush(fd, TCIFLUSH);
    return SerialStep::kNone;
}

}  // namespace

SerialModemLineFn SerialModemLineCall = ModemLineIoctl;
SerialGetSettingsFn SerialGetSettingsCall = GetSettings;
SerialSetSettingsFn SerialSetSettingsCall = SetSettings;

SerialOpenResult SerialDeviceOpen(const char* path, bool dtr, SerialDevice& dev) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {SerialStep::kOpen, errno, errno == EISDIR ? static_cast<mode_t>(S_IFDIR) : 0};
    termios original;
    bool changed = false;
    const SerialStep failed = Take(fd, dtr, original, changed);
    if (failed != SerialStep::kNone) {
        const int error = errno;
        mode_t kind = 0;
        struct stat st;
        if (failed == SerialStep::kNotTerminal && fstat(fd, &st) == 0) kind = st.st_mode & S_IFMT;
        // Settings already changed go back (also when only their read-back failed), and the
        // exclusive mark goes (it would outlive the descriptor while others hold the device).
        if (changed) SerialSetSettingsCall(fd, TCSANOW, &original);
        if (failed >= SerialStep::kSettings) ioctl(fd, TIOCNXCL);
        close(fd);
        return {failed, error, kind};
    }
    dev.fd = fd;
    dev.original = original;
    return {SerialStep::kNone, 0, 0};
}

ssize_t SerialDeviceRead(SerialDevice& dev, uint8_t* buf, size_t n) {
    if (dev.fd < 0) return -1;
    const ssize_t got = read(dev.fd, buf, n);
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1;  // end of file or an error: the device hung up or went away
}

bool SerialDeviceSetDtr(SerialDevice& dev, bool on) { return dev.fd >= 0 && SetModemLine(dev.fd, TIOCM_DTR, on); }

void SerialDeviceFlushInput(SerialDevice& dev) {
    if (dev.fd >= 0) tcflush(dev.fd, TCIFLUSH);
}

void SerialDeviceClose(SerialDevice& dev, bool restore) {
    if (dev.fd < 0) return;
    if (restore) SerialSetSettingsCall(dev.fd, TCSANOW, &dev.original);
    ioctl(dev.fd, TIOCNXCL);
    close(dev.fd);
    dev.fd = -1;
}
