#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool LoadReplayFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO by mistake must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open replay file '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "replay file '" + path + "' is not a regular file";
        close(fd);
        return false;
    }
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read replay file '" + path + "': " + std::strerror(errno);
            close(fd);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    if (bytes.empty()) {
        error = "replay file '" + path + "' is empty";
        return false;
    }
    return true;
}
