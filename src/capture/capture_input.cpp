// A capture file read a window at a time: see capture_input.h.
#include "capture/capture_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Large enough that a reader's window (the longest record) is a small part of it.
constexpr size_t kBufferSize = size_t{1} << 20;

}  // namespace

int OpenCaptureForReading(const std::string& path, size_t& size, std::string& error) {
    // O_NONBLOCK: a FIFO given by mistake must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory, not a capture" : "not a regular file";
        close(fd);
        return -1;
    }
    // A 32-bit machine's positions end at 4 GB: a larger file is refused, never read as its
    // size modulo 4 GB.
    if (static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
        error = "too large for this machine (" + std::to_string(st.st_size) + " bytes, at most " +
                std::to_string(SIZE_MAX) + ")";
        close(fd);
        return -1;
    }
    size = static_cast<size_t>(st.st_size);
    return fd;
}

bool OpenCaptureInput(const std::string& path, CaptureInput& in, std::string& error) {
    CloseCaptureInput(in);
    size_t size = 0;
    const int fd = OpenCaptureForReading(path, size, error);
    if (fd < 0) return false;
    in.fd = fd;
    in.size = size;
    in.buffer.resize(kBufferSize);
    return true;
}

const uint8_t* CaptureWindow(CaptureInput& in, size_t pos, size_t want, size_t& got) {
    got = 0;
    if (in.error != 0) return nullptr;
    if (pos >= in.size) return in.buffer.data();
    want = std::min(want, in.size - pos);
    if (pos >= in.at && pos - in.at + want <= in.have) {
        got = want;
        return in.buffer.data() + (pos - in.at);
    }
    if (want > in.buffer.size()) in.buffer.resize(want);
    const size_t fill = std::min(in.buffer.size(), in.size - pos);
    size_t have = 0;
    while (have < fill) {
        const ssize_t n = pread(in.fd, in.buffer.data() + have, fill - have, static_cast<off_t>(pos + have));
        if (n == 0) break;  // the file shrank while being read
        if (n < 0) {
            if (errno == EINTR) continue;
            in.error = errno;
            in.have = 0;
            return nullptr;
        }
        have += static_cast<size_t>(n);
    }
    in.at = pos;
    in.have = have;
    got = std::min(want, have);
    return in.buffer.data();
}

bool ZerosFrom(CaptureInput& in, size_t pos) {
    while (pos < in.size) {
        // Only the data of a sparse file need be looked at: a hole reads as zeros.
        const off_t data = lseek(in.fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) return true;  // nothing but a hole to the end
        } else {
            pos = std::max(pos, static_cast<size_t>(data));
        }
        if (pos >= in.size) return true;
        size_t got = 0;
        const uint8_t* p = CaptureWindow(in, pos, kBufferSize, got);
        if (p == nullptr || got == 0) return false;
        for (size_t i = 0; i < got; ++i)
            if (p[i] != 0) return false;
        pos += got;
    }
    return true;
}

void CloseCaptureInput(CaptureInput& in) {
    if (in.fd >= 0) close(in.fd);
    in = CaptureInput{};
}
