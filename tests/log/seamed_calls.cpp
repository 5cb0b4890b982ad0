// The seams of uego-log-seamed, set before main runs: see seamed_calls.h.
#include "seamed_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "capture/disk_sync.h"
#include "serial/serial_device.h"

namespace {

int log_fd = -1;
int sync_ms = 0;
int sync_errno = 0;
const char* sync_gate = nullptr;

// One line at once (O_APPEND), so that the writer's thread and the main one never mix theirs.
void Tell(const std::string& line) {
    if (log_fd < 0) return;
    const std::string text = line + "\n";
    if (write(log_fd, text.data(), text.size()) < 0) {
    }
}

int SeamedSync(int fd, DiskSync how) {
    char path[4096] = "?";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    if (n > 0) path[n] = '\0';
    struct stat st {};
    fstat(fd, &st);
    Tell(std::string("sync ") + (how == DiskSync::kData ? "data " : "all ") + path + " " + std::to_string(st.st_size));
    while (sync_gate != nullptr && access(sync_gate, F_OK) != 0) {
        const timespec wait = {0, 5000000};
        nanosleep(&wait, nullptr);
    }
    if (sync_ms > 0) {
        const timespec wait = {sync_ms / 1000, (sync_ms % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    }
    if (sync_errno != 0) {
        errno = sync_errno;
        return -1;
    }
    return how == DiskSync::kData ? fdatasync(fd) : fsync(fd);
}

int SeamedModemLine(int, unsigned long request, int line) {
    std::string call = line == TIOCM_DTR ? "DTR" : line == TIOCM_RTS ? "RTS" : "line " + std::to_string(line);
    call += request == TIOCMBIS ? " on" : request == TIOCMBIC ? " off" : " by request " + std::to_string(request);
    Tell(call);
    return 0;
}

int Number(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

struct Seams {
    Seams() {
        if (const char* log = std::getenv("UEGO_SEAM_LOG")) {
            log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        sync_ms = Number("UEGO_SEAM_SYNC_MS");
        sync_errno = Number("UEGO_SEAM_SYNC_ERRNO");
        sync_gate = std::getenv("UEGO_SEAM_SYNC_GATE");
        DiskSyncCall = SeamedSync;
        SerialModemLineCall = SeamedModemLine;
    }
} seams;

}  // namespace
