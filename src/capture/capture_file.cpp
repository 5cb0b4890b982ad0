#include "capture/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// All of n bytes, or the errno of why not.
int WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// The file's directory entry on the disk too, so that a power cut cannot lose the whole file.
void SyncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Appends and syncs what is encoded; on failure cuts the file back to its last whole size.
int Flush(CaptureWriter& w) {
    int err = WriteAll(w.fd, w.enc.out.data(), w.enc.out.size());
    if (err == 0 && fdatasync(w.fd) != 0) err = errno;
    if (err != 0) {
        if (ftruncate(w.fd, w.synced_size) == 0) fdatasync(w.fd);
        w.failed = err;
    } else {
        w.synced_size += static_cast<off_t>(w.enc.out.size());
    }
    ClearCaptureOutput(w.enc);
    return err;
}

}  // namespace

int CreateCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header) {
    w = CaptureWriter{};
    w.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (w.fd < 0) return errno;
    StartCaptureEncoder(w.enc, header);
    const int err = Flush(w);
    if (err != 0) {
        close(w.fd);
        unlink(path.c_str());
        w = CaptureWriter{};
        return err;
    }
    SyncDirectoryOf(path);
    return 0;
}

int SyncCaptureFile(CaptureWriter& w, int64_t time_us) {
    if (w.fd < 0) return EBADF;
    if (w.failed != 0) {
        ClearCaptureOutput(w.enc);
        return w.failed;
    }
    EncodeCheckpoint(w.enc, time_us);
    return Flush(w);
}

int FinishCaptureFile(CaptureWriter& w, int64_t time_us) {
    if (w.fd < 0) return EBADF;
    int err = w.failed;
    if (err == 0) {
        EncodeEvent(w.enc, time_us, LineEvent::Ended);
        err = SyncCaptureFile(w, time_us);
    }
    if (close(w.fd) != 0 && err == 0) err = errno;
    w.fd = -1;
    return err;
}

void CloseCaptureFile(CaptureWriter& w) {
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
}

bool LoadCaptureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    data.clear();
    // O_NONBLOCK: a FIFO given by mistake must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory, not a capture" : "not a regular file";
        close(fd);
        return false;
    }
    data.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            data.clear();
            close(fd);
            return false;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}
