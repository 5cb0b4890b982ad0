// Which processes hold a device open: see device_holders.h.
#include "serial/device_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/printable_text.h"
#include "serial/first_line.h"

namespace {

bool AllDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

// Whether one of pid's descriptors leads to the device; false with *readable cleared when its
// descriptor table is closed to us.
bool HoldsDevice(const std::string& pid, dev_t rdev, bool* readable) {
    const std::string dir = "/proc/" + pid + "/fd";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        // A process that ended meanwhile is no holder; one we may not look into is unknown.
        if (errno != ENOENT) *readable = false;
        return false;
    }
    bool holds = false;
    while (dirent* e = readdir(d)) {
        if (!AllDigits(e->d_name)) continue;
        // Only what leads into /dev is looked at: a stat() of any other target (a file on a
        // network mount that hangs) could stall the display.
        char target[256];
        const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 5) continue;
        target[n] = '\0';
        struct stat st;
        if (std::strncmp(target, "/dev/", 5) == 0 && stat(target, &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == rdev) {
            holds = true;
            break;
        }
    }
    closedir(d);
    return holds;
}

std::string Command(const std::string& pid) {
    const std::string name = FirstLine("/proc/" + pid + "/comm");
    return name.empty() ? "?" : PrintableText(name);
}

}  // namespace

DeviceHolders FindDeviceHolders(const std::string& path) {
    DeviceHolders h;
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return h;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        h.complete = false;
        return h;
    }
    const pid_t self = getpid();
    while (dirent* e = readdir(proc)) {
        if (!AllDigits(e->d_name)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid == self) continue;
        if (HoldsDevice(e->d_name, target.st_rdev, &h.complete)) h.found.push_back({pid, Command(e->d_name)});
    }
    closedir(proc);
    return h;
}

DeviceHolders FindLockHolders(const std::string& path) {
    DeviceHolders h;
    struct stat target;
    if (stat(path.c_str(), &target) != 0) return h;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 8025 00:19:5 0 EOF": the pid, then the file
    // system's major and minor number (hex) and the inode.
    std::FILE* in = std::fopen("/proc/locks", "re");
    if (in == nullptr) return h;
    char* line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, in) >= 0) {
        long pid = 0;
        unsigned fs_major = 0, fs_minor = 0;
        unsigned long inode = 0;
        char kind[16], mode[16], access[16];
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &fs_major, &fs_minor,
                        &inode) != 7)
            continue;
        if (fs_major != major(target.st_dev) || fs_minor != minor(target.st_dev) || inode != target.st_ino) continue;
        if (pid <= 0 || pid == getpid()) continue;
        h.found.push_back({static_cast<pid_t>(pid), Command(std::to_string(pid))});
    }
    std::free(line);
    std::fclose(in);
    return h;
}

std::string HoldersText(const DeviceHolders& h) {
    std::string s;
    for (const DeviceHolder& d : h.found) {
        if (!s.empty()) s += ", ";
        s += "pid " + std::to_string(d.pid) + " (" + d.command + ")";
    }
    return s;
}
