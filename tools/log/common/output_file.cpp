// Output that appears only when it is whole: see output_file.h.
#include "log/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/disk_sync.h"

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file being written, for the signal handler to remove: a fixed buffer, since a
// handler may not allocate.
char pending_temp[PATH_MAX + 32];

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveTempAndStop(int signal) {
    if (pending_temp[0] != '\0') unlink(pending_temp);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);  // delivered, with its default action, when the handler returns
}

void WatchStopSignals() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    for (int s : kStopSignals) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup and its kind: left as they said
        struct sigaction act {};
        act.sa_handler = RemoveTempAndStop;
        sigemptyset(&act.sa_mask);
        for (int other : kStopSignals) sigaddset(&act.sa_mask, other);
        sigaction(s, &act, nullptr);
    }
}

void SetPendingTemp(const std::string& temp) {
    WatchStopSignals();
    // Written with the signals held, so a handler never sees half a name.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kStopSignals) sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &old);
    if (temp.size() < sizeof pending_temp) {
        std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
    } else {
        pending_temp[0] = '\0';
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool OpenOutput(const std::string& path, OutputFile& out, std::string& problem) {
    out = OutputFile{};
    if (path.empty() || path == "-") {
        out.file = stdout;
        return true;
    }
    std::string target = path;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // The link stays; what it points to gets the new content.
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            problem = std::string("is a symbolic link that leads nowhere (") + std::strerror(errno) + ")";
            return false;
        }
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        problem = "is a directory";
        return false;
    }
    // A device or a pipe (/dev/null, a FIFO) is written as it is: it cannot be half a file.
    if (exists && !S_ISREG(st.st_mode)) {
        out.file = std::fopen(target.c_str(), "wbe");
        if (out.file == nullptr) {
            problem = std::strerror(errno);
            return false;
        }
        out.path = target;
        return true;
    }
    if (!target.empty() && target.back() == '/') {
        problem = "is a directory";
        return false;
    }
    std::string pattern = DirectoryOf(target) + "/.uego-log.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    SetPendingTemp(name.data());
    // mkstemp makes the file private; the result gets the mode of the file it replaces, else
    // the one a plain create would give it.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    if (exists && st.st_nlink > 1) {
        out.note = "had " + std::to_string(st.st_nlink) +
                   " names: this one now names the new file, the others keep the old content";
    }
    out.file = fdopen(fd, "wb");
    if (out.file == nullptr) {
        problem = std::strerror(errno);
        close(fd);
        unlink(name.data());
        SetPendingTemp("");
        return false;
    }
    out.path = target;
    out.temp = name.data();
    return true;
}

bool FinishOutput(OutputFile& out, std::string& problem) {
    if (out.file == nullptr) return false;
    bool ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int error = ok ? 0 : errno;
    if (out.temp.empty()) {
        if (out.file != stdout && std::fclose(out.file) != 0 && ok) {
            ok = false;
            error = errno;
        }
        out.file = nullptr;
        if (!ok) problem = error != 0 ? std::strerror(error) : "write failed";
        return ok;
    }
    if (ok && DiskSyncCall(fileno(out.file), DiskSync::kAll) != 0) {
        ok = false;
        error = errno;
    }
    if (std::fclose(out.file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    out.file = nullptr;
    if (ok && rename(out.temp.c_str(), out.path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        problem = error != 0 ? std::strerror(error) : "write failed";
        unlink(out.temp.c_str());
    }
    SetPendingTemp("");
    out.temp.clear();
    return ok;
}

void AbandonOutput(OutputFile& out) {
    if (out.file != nullptr && out.file != stdout) std::fclose(out.file);
    if (!out.temp.empty()) unlink(out.temp.c_str());
    SetPendingTemp("");
    out = OutputFile{};
}
