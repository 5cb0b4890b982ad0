// Where the bridge writes its frames: see frame_port.h.
#include "log/bridge/frame_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opens a serial device for exclusive raw use and moves bytes through it without waiting. The
// write side keeps the unsent tail of a frame in the caller's pending string, so the same string
// must come with the same descriptor on every call. SendFrame and DrainPort need only a
// nonblocking descriptor, which is why the phone sockets use them too.
int OpenFramePort(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        error = "not a serial device";
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        error = "in use by another program";
        close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Hardware flow control is off so that an adapter that never raises CTS cannot hold the output
    // back.
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        error = std::string("cannot be set up: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

namespace {

// -1 on a failure; 0 when the device takes nothing now.
ssize_t WriteSome(int fd, const void* bytes, size_t n) {
    for (;;) {
        const ssize_t w = write(fd, bytes, n);
        if (w >= 0) return w;
        if (errno == EINTR) continue;
        // A full buffer is not a failure: it counts as zero bytes taken, and the caller drops or
        // keeps the frame.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
        return -1;
    }
}

}  // namespace

SendResult SendFrame(int fd, std::string& pending, const uint8_t* bytes, size_t n) {
    if (!pending.empty()) {
        const ssize_t w = WriteSome(fd, pending.data(), pending.size());
        if (w < 0) return SendResult::kFailed;
        pending.erase(0, static_cast<size_t>(w));
        // While an old tail remains, the new frame is dropped whole; starting it would put its
        // bytes inside the old one.
        if (!pending.empty()) return SendResult::kDropped;
    }
    const ssize_t w = WriteSome(fd, bytes, n);
    if (w < 0) return SendResult::kFailed;
    // If 10 of 16 bytes are taken, the result is kSent and the other 6 wait in pending.
    if (w == 0) return SendResult::kDropped;
    // The rest goes first next time, so the reader never sees a frame torn.
    pending.assign(reinterpret_cast<const char*>(bytes) + w, n - static_cast<size_t>(w));
    return SendResult::kSent;
}

bool DrainPort(int fd) {
    uint8_t buf[256];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) continue;
        if (n == 0) return false;
        // An interrupted read leaves the port counted as alive; what remains is read at the next
        // call.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}
