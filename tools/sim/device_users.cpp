// Whether other programs have a device open: see device_users.h.
#include "sim/device_users.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool WatchDeviceUsers(DeviceUsers& u, const std::string& path, std::string& error) {
    StopDeviceUsers(u);
    u.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (u.fd < 0 || inotify_add_watch(u.fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        error = std::string("cannot watch '") + path + "' for readers: " + std::strerror(errno);
        StopDeviceUsers(u);
        return false;
    }
    u.known = true;
    return true;
}

void UpdateDeviceUsers(DeviceUsers& u) {
    if (u.fd < 0) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(u.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_OPEN) ++u.open_files;
            if ((e->mask & IN_CLOSE) && u.open_files > 0) --u.open_files;
            // Lost notices or a device that vanished: the count can no longer be trusted.
            if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED)) u.known = false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

bool DeviceInUse(const DeviceUsers& u) { return !u.known || u.open_files > 0; }

void StopDeviceUsers(DeviceUsers& u) {
    if (u.fd >= 0) close(u.fd);
    u = DeviceUsers{};
}
