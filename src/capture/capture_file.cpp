// Capture files on disk: see capture_file.h.
#include "capture/capture_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "capture/capture_input.h"
#include "capture/disk_sync.h"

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

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file's directory entry on the disk too, so that a power cut cannot lose the whole file.
void SyncDirectory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DiskSyncCall(fd, DiskSync::kAll);
    close(fd);
}

// Appends n bytes to the file and puts them on the disk; on failure cuts the file back to its
// last whole size (synced_size), so that what is on the disk stays a readable capture. 0 and
// synced_size grown, or the errno.
int AppendAndSync(int fd, off_t& synced_size, const uint8_t* p, size_t n) {
    int err = WriteAll(fd, p, n);
    if (err == 0 && DiskSyncCall(fd, DiskSync::kData) != 0) err = errno;
    if (err != 0) {
        if (ftruncate(fd, synced_size) == 0) DiskSyncCall(fd, DiskSync::kData);
        return err;
    }
    synced_size += static_cast<off_t>(n);
    return 0;
}

// Appends and syncs what is encoded, on the caller's thread.
int Flush(CaptureWriter& w) {
    const int err = AppendAndSync(w.fd, w.synced_size, w.enc.out.data(), w.enc.out.size());
    if (err != 0) {
        w.failed = err;
        w.unsent = w.enc.out;
    }
    ClearCaptureOutput(w.enc);
    return err;
}

}  // namespace

// The writer's own thread: it only appends a batch and syncs it, and says how that went. It
// holds nothing of the writer's but the batch and the two numbers it needs, handed over under
// the lock, so the caller's thread never shares anything else with it.
struct CaptureSyncThread {
    pthread_t thread{};
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;    // a batch is handed over
    bool quit = false;  // end the thread
    bool done = false;  // the batch handed over is on the disk, or failed
    int fd = -1;
    off_t synced_size = 0;
    int error = 0;
    std::vector<uint8_t> batch;
    std::string sync_dir;  // the file's directory, synced after the batch (its first: the header)
    CaptureSideWork side;  // done beside the batch
    int done_fd = -1;      // eventfd: readable once done
    bool busy = false;     // the caller's view: handed over and not yet taken back
};

namespace {

void* RunSyncThread(void* arg) {
    CaptureSyncThread* t = static_cast<CaptureSyncThread*>(arg);
    std::unique_lock<std::mutex> held(t->lock);
    for (;;) {
        t->changed.wait(held, [t] { return t->go || t->quit; });
        if (!t->go) return nullptr;
        t->go = false;
        const CaptureSideWork side = t->side;
        held.unlock();
        off_t size = t->synced_size;
        if (side.run != nullptr && side.before) side.run(side.context);
        const int err = AppendAndSync(t->fd, size, t->batch.data(), t->batch.size());
        if (err == 0 && !t->sync_dir.empty()) SyncDirectory(t->sync_dir);
        if (side.run != nullptr && !side.before) side.run(side.context);
        held.lock();
        t->synced_size = size;
        t->error = err;
        t->done = true;
        t->changed.notify_all();
        const uint64_t one = 1;
        if (write(t->done_fd, &one, sizeof one) < 0) {
        }  // a counter cannot be full here
    }
}

// The batch in flight back to the writer, waiting for it when wait is set; false when it is
// still on its way (only without wait).
bool TakeBack(CaptureWriter& w, bool wait, int& error) {
    CaptureSyncThread* t = w.background.get();
    error = 0;
    if (t == nullptr || !t->busy) return true;
    std::unique_lock<std::mutex> held(t->lock);
    if (!t->done && !wait) return false;
    t->changed.wait(held, [t] { return t->done; });
    t->done = false;
    t->busy = false;
    uint64_t count;
    if (read(t->done_fd, &count, sizeof count) < 0) {
    }  // empties the counter
    w.synced_size = t->synced_size;
    error = t->error;
    if (error != 0) {
        w.failed = error;
        w.unsent.swap(t->batch);
    }
    t->batch.clear();
    return true;
}

void EndSyncThread(CaptureWriter& w) {
    int error;
    TakeBack(w, true, error);
    CaptureSyncThread* t = w.background.get();
    if (t == nullptr) return;
    {
        std::lock_guard<std::mutex> held(t->lock);
        t->quit = true;
    }
    t->changed.notify_all();
    pthread_join(t->thread, nullptr);
    close(t->done_fd);
    w.background.reset();
}

}  // namespace

CaptureWriter::CaptureWriter() = default;
CaptureWriter::~CaptureWriter() { EndSyncThread(*this); }
CaptureWriter& CaptureWriter::operator=(CaptureWriter&& other) {
    EndSyncThread(*this);
    fd = other.fd;
    enc = std::move(other.enc);
    synced_size = other.synced_size;
    path = std::move(other.path);
    header_unsent = other.header_unsent;
    failed = other.failed;
    unsent = std::move(other.unsent);
    background = std::move(other.background);
    other.fd = -1;
    return *this;
}

namespace {

// A new file of that name, locked as being written. A trimmer that deletes a drive takes the
// lock first and holds it across the unlink, so a file deleted between its making and the lock
// shows no link once the lock is ours: it is made anew (a few times at most, then EEXIST).
int MakeLockedFile(const std::string& path) {
    for (int tries = 0; tries < 3; ++tries) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) return -errno;
        struct stat st {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    return -EEXIST;
}

}  // namespace

int BeginCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header) {
    w = CaptureWriter{};
    const int fd = MakeLockedFile(path);
    if (fd < 0) return -fd;
    w.fd = fd;
    w.path = path;
    w.header_unsent = true;
    StartCaptureEncoder(w.enc, header);
    return 0;
}

int CreateCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header) {
    const int made = BeginCaptureFile(w, path, header);
    if (made != 0) return made;
    w.header_unsent = false;
    const int err = Flush(w);
    if (err != 0) {
        close(w.fd);
        unlink(path.c_str());
        w = CaptureWriter{};
        return err;
    }
    SyncDirectory(DirectoryOf(path));
    return 0;
}

namespace {

// What is encoded after a failure is dropped, so that memory does not grow; after a want of
// space it is kept, since room may be made and the writing go on (RetryCaptureSync).
int Failed(CaptureWriter& w) {
    if (w.failed != ENOSPC) ClearCaptureOutput(w.enc);
    return w.failed;
}

}  // namespace

int SyncCaptureFile(CaptureWriter& w, int64_t time_us) {
    if (w.fd < 0) return EBADF;
    int error;
    TakeBack(w, true, error);
    if (w.failed != 0) return Failed(w);
    EncodeCheckpoint(w.enc, time_us);
    const bool header = w.header_unsent;
    w.header_unsent = false;
    const int err = Flush(w);
    if (err == 0 && header) SyncDirectory(DirectoryOf(w.path));
    return err;
}

namespace {

// A thread of its own only where one can be had; without, the sync is done here, as before.
CaptureSyncThread* SyncThread(CaptureWriter& w) {
    if (w.background != nullptr) return w.background.get();
    auto t = std::make_unique<CaptureSyncThread>();
    t->done_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (t->done_fd < 0) return nullptr;
    if (pthread_create(&t->thread, nullptr, RunSyncThread, t.get()) != 0) {
        close(t->done_fd);
        return nullptr;
    }
    w.background = std::move(t);
    return w.background.get();
}

}  // namespace

namespace {

// What is encoded handed to the writer's thread, with the side work; done here, in the same
// order, where no thread can be had.
int HandOver(CaptureWriter& w, const CaptureSideWork& side) {
    CaptureSyncThread* t = SyncThread(w);
    const bool header = w.header_unsent;
    w.header_unsent = false;
    if (t == nullptr) {
        if (side.run != nullptr && side.before) side.run(side.context);
        const int err = Flush(w);
        if (err == 0 && header) SyncDirectory(DirectoryOf(w.path));
        if (side.run != nullptr && !side.before) side.run(side.context);
        return err;
    }
    {
        std::lock_guard<std::mutex> held(t->lock);
        t->batch.assign(w.enc.out.begin(), w.enc.out.end());
        t->fd = w.fd;
        t->synced_size = w.synced_size;
        t->sync_dir = header ? DirectoryOf(w.path) : "";
        t->side = side;
        t->go = true;
    }
    ClearCaptureOutput(w.enc);
    t->busy = true;
    t->changed.notify_all();
    return 0;
}

}  // namespace

int StartCaptureHeader(CaptureWriter& w, const CaptureSideWork& side) {
    if (w.fd < 0) return EBADF;
    int error;
    if (!TakeBack(w, false, error)) return EBUSY;
    if (w.failed != 0) return Failed(w);
    return HandOver(w, side);
}

int StartCaptureSync(CaptureWriter& w, int64_t time_us, const CaptureSideWork& side) {
    if (w.fd < 0) return EBADF;
    int error;
    if (!TakeBack(w, false, error)) return EBUSY;
    if (w.failed != 0) return Failed(w);
    EncodeCheckpoint(w.enc, time_us);
    return HandOver(w, side);
}

bool CaptureSyncBusy(const CaptureWriter& w) { return w.background != nullptr && w.background->busy; }

int CaptureSyncDoneFd(const CaptureWriter& w) { return w.background != nullptr ? w.background->done_fd : -1; }

bool TakeCaptureSync(CaptureWriter& w, int& error) {
    if (w.background == nullptr || !w.background->busy) {
        error = 0;
        return false;
    }
    return TakeBack(w, false, error);
}

int RetryCaptureSync(CaptureWriter& w, const CaptureSideWork& side) {
    if (w.fd < 0) return EBADF;
    int error;
    if (!TakeBack(w, false, error)) return EBUSY;
    if (w.failed != ENOSPC) return w.failed;
    // A torn piece that could not be cut off would sit between the records: no retry then.
    struct stat st {};
    if (fstat(w.fd, &st) != 0) return w.failed;
    if (st.st_size != w.synced_size && ftruncate(w.fd, w.synced_size) != 0) return w.failed;
    w.failed = 0;
    CaptureSyncThread* t = w.background.get();
    if (t == nullptr) {
        if (side.run != nullptr && side.before) side.run(side.context);
        const int err = AppendAndSync(w.fd, w.synced_size, w.unsent.data(), w.unsent.size());
        if (err != 0) w.failed = err;
        else w.unsent.clear();
        if (side.run != nullptr && !side.before) side.run(side.context);
        return err;
    }
    {
        std::lock_guard<std::mutex> held(t->lock);
        t->batch.swap(w.unsent);
        t->synced_size = w.synced_size;
        t->side = side;
        t->go = true;
    }
    w.unsent.clear();
    t->busy = true;
    t->changed.notify_all();
    return 0;
}

int WaitCaptureSync(CaptureWriter& w) {
    int error;
    TakeBack(w, true, error);
    return w.failed;
}

int FinishCaptureFile(CaptureWriter& w, int64_t time_us) {
    if (w.fd < 0) return EBADF;
    EndSyncThread(w);
    int err = w.failed;
    if (err == 0) {
        EncodeEvent(w.enc, time_us, LineEvent::kEnded);
        err = SyncCaptureFile(w, time_us);
    }
    if (close(w.fd) != 0 && err == 0) err = errno;
    w.fd = -1;
    return err;
}

void CloseCaptureFile(CaptureWriter& w) {
    EndSyncThread(w);
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
}

bool LoadCaptureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    data.clear();
    size_t size = 0;
    const int fd = OpenCaptureForReading(path, size, error);
    if (fd < 0) return false;
    data.reserve(size);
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
