// The service manager's notifications: see service_notify.h.
#include "platform/linux/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

struct Notifier {
    int fd = -1;
    sockaddr_un address = {};
    socklen_t address_length = 0;
    int64_t watchdog_half_ns = 0;  // 0: no watchdog
    bool ready = false;
    bool stopping = false;
    int64_t last_alive_ns = 0;
    int sent = 0;
};

Notifier notifier;

void Send(const char* text) {
    if (notifier.fd < 0) return;
    const ssize_t n = sendto(notifier.fd, text, std::strlen(text), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&notifier.address), notifier.address_length);
    if (n >= 0) ++notifier.sent;
}

}  // namespace

void NotifyStart(const char* socket_name, const char* watchdog_usec) {
    NotifyReset();
    if (socket_name == nullptr || (socket_name[0] != '/' && socket_name[0] != '@')) return;
    const size_t length = std::strlen(socket_name);
    if (length >= sizeof notifier.address.sun_path) return;
    notifier.address.sun_family = AF_UNIX;
    std::memcpy(notifier.address.sun_path, socket_name, length);
    if (socket_name[0] == '@') notifier.address.sun_path[0] = '\0';  // an abstract name
    notifier.address_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    notifier.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (watchdog_usec != nullptr && *watchdog_usec != '\0') {
        char* end = nullptr;
        const long long usec = std::strtoll(watchdog_usec, &end, 10);
        if (*end == '\0' && usec > 0) notifier.watchdog_half_ns = usec * 1000 / 2;
    }
}

void NotifyReady(int64_t now_ns) {
    if (notifier.ready) return;
    notifier.ready = true;
    notifier.last_alive_ns = now_ns;
    Send("READY=1");
}

void NotifyAlive(int64_t now_ns) {
    if (!notifier.ready || notifier.stopping || notifier.watchdog_half_ns == 0) return;
    if (now_ns - notifier.last_alive_ns < notifier.watchdog_half_ns) return;
    notifier.last_alive_ns = now_ns;
    Send("WATCHDOG=1");
}

void NotifyStopping() {
    if (notifier.stopping) return;
    notifier.stopping = true;
    Send("STOPPING=1");
}

int NotifySent() { return notifier.sent; }

void NotifyReset() {
    if (notifier.fd >= 0) close(notifier.fd);
    notifier = {};
}
