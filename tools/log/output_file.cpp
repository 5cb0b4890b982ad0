// Output that appears only when it is whole: see output_file.h.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool OpenOutput(const std::string& path, OutputFile& out, std::string& problem) {
    out = OutputFile{};
    if (path.empty() || path == "-") {
        out.file = stdout;
        return true;
    }
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        problem = "is a directory";
        return false;
    }
    // A device or a pipe (/dev/null, a FIFO) is written as it is: it cannot be half a file.
    if (exists && !S_ISREG(st.st_mode)) {
        out.file = std::fopen(path.c_str(), "wbe");
        if (out.file == nullptr) {
            problem = std::strerror(errno);
            return false;
        }
        out.path = path;
        return true;
    }
    if (!path.empty() && path.back() == '/') {
        problem = "is a directory";
        return false;
    }
    std::string pattern = DirectoryOf(path) + "/." + BaseOf(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the result gets the mode a plain create would give it.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    out.file = fdopen(fd, "wb");
    if (out.file == nullptr) {
        problem = std::strerror(errno);
        close(fd);
        unlink(name.data());
        return false;
    }
    out.path = path;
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
    out.temp.clear();
    return ok;
}

void AbandonOutput(OutputFile& out) {
    if (out.file != nullptr && out.file != stdout) std::fclose(out.file);
    if (!out.temp.empty()) unlink(out.temp.c_str());
    out = OutputFile{};
}
