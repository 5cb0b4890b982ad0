// Writing to the console streams without waiting: see console_out.h.
#include "console/console_out.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/printable_text.h"

namespace {

// Setting O_NONBLOCK on the descriptor itself would change it for every process sharing it
// (the shell's terminal), so a pipe or a terminal is opened afresh, non-blocking, through
// /proc; a socket is sent to without waiting; a file never keeps a writer waiting and keeps
// its shared offset. A pipe or terminal of another user (made before a change of user) cannot
// be opened afresh: then it is written only when poll says it takes something, and a little
// at a time.
enum class Way { kUnknown, kWrite, kFresh, kPolled, kSend, kNone };

constexpr size_t kPolledPiece = 256;  // what a terminal that says it takes something takes whole

struct Stream {
    Way way = Way::kUnknown;
    int fresh_fd = -1;
};

Stream streams[3];

Way Choose(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Way::kNone;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Way::kWrite;
    if (S_ISSOCK(st.st_mode)) return Way::kSend;
    return Way::kFresh;
}

// What a write gave, as ConsoleWrite says it: "not now" is no failure.
ssize_t Taken(ssize_t n) {
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

}  // namespace

ssize_t ConsoleWrite(int fd, const char* bytes, size_t n) {
    if (fd < 1 || fd > 2) return -1;
    Stream& s = streams[fd];
    if (s.way == Way::kUnknown) s.way = Choose(fd);
    switch (s.way) {
        case Way::kWrite: return Taken(write(fd, bytes, n));
        case Way::kSend: return Taken(send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL));
        case Way::kFresh: {
            // A FIFO without a reader cannot be opened so; the next write tries again.
            if (s.fresh_fd < 0) {
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                s.fresh_fd = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                if (s.fresh_fd < 0 && (errno == EACCES || errno == EPERM)) {
                    s.way = Way::kPolled;
                    return ConsoleWrite(fd, bytes, n);
                }
                if (s.fresh_fd < 0) return 0;
            }
            const ssize_t taken = Taken(write(s.fresh_fd, bytes, n));
            if (taken < 0) {
                close(s.fresh_fd);
                s.fresh_fd = -1;
            }
            return taken;
        }
        case Way::kPolled: {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, 0) != 1) return 0;
            if ((p.revents & POLLOUT) == 0) return (p.revents & (POLLERR | POLLNVAL)) != 0 ? -1 : 0;
            return Taken(write(fd, bytes, n < kPolledPiece ? n : kPolledPiece));
        }
        default: break;
    }
    return -1;
}

void ConsoleSay(const std::string& line) {
    const std::string text = PrintableText(line) + "\n";
    ConsoleWrite(2, text.data(), text.size());
}
