// A symbolic link to the simulator's device: see device_link.h.
#include "sim/device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

LinkResult Failed(const std::string& path, std::string& error) {
    error = "cannot make the link '" + path + "': " + std::strerror(errno);
    return LinkResult::Failed;
}

}  // namespace

LinkResult MakeDeviceLink(const std::string& path, const std::string& target, std::string& error) {
    if (symlink(target.c_str(), path.c_str()) == 0) return LinkResult::Made;
    if (errno != EEXIST) return Failed(path, error);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Failed(path, error);
    if (!S_ISLNK(st.st_mode)) {
        error = "'" + path + "' exists and is not a symbolic link; not replacing it";
        return LinkResult::Occupied;
    }
    if (unlink(path.c_str()) != 0 || symlink(target.c_str(), path.c_str()) != 0) {
        return Failed(path, error);
    }
    return LinkResult::Made;
}

void RemoveDeviceLink(const std::string& path, const std::string& target) {
    char now[4096];
    const ssize_t n = readlink(path.c_str(), now, sizeof now);
    if (n < 0 || static_cast<size_t>(n) != target.size() || target.compare(0, target.size(), now, n) != 0) {
        return;
    }
    unlink(path.c_str());
}
