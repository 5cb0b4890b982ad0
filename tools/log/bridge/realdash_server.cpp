// The phone dashes on TCP: see realdash_server.h.
#include "log/bridge/realdash_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/bridge/frame_port.h"

namespace {

// Parses a listening address, accepts phones on it and feeds them frames through SendFrame, each
// phone with its own pending tail. ParseTcpTarget fills the address and port that
// OpenRealDashServer binds; after that accepting, sending and servicing share the phones vector.
// Sending records progress in taken_ns and behind, and servicing reads these to close a phone that
// has stalled. Closing a phone erases it from the vector, which decides how the loops here must
// walk.
std::string PeerText(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

// Erasing moves the later phones down and ends the use of any reference to this one, so callers
// walk from the last index down and do not touch the phone afterwards.
void ClosePhone(RealDashServer& s, size_t i, const std::string& why, std::vector<std::string>& said) {
    Phone& p = s.phones[i];
    std::string line = "phone " + p.peer + " closed: " + why;
    if (p.dropped > 0) line += " (" + std::to_string(p.dropped) + " frames it did not take)";
    said.push_back(line);
    close(p.fd);
    s.phones.erase(s.phones.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

// The server is written only after both parts pass, so a refused text leaves its address and port
// as they were.
bool ParseTcpTarget(const std::string& text, RealDashServer& s, std::string& error) {
    std::string address = "127.0.0.1";
    std::string port = text;
    if (!text.empty() && text[0] == '[') {
        const size_t end = text.find("]:");
        if (end == std::string::npos) {
            error = "'" + text + "' is not [ADDRESS]:PORT";
            return false;
        }
        // "[::1]:9000" has "]:" at 4, giving address "::1" and port "9000".
        address = text.substr(1, end - 1);
        port = text.substr(end + 2);
    } else if (text.find(':') != std::string::npos) {
        const size_t colon = text.rfind(':');
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    in6_addr v6;
    in_addr v4;
    const bool numeric =
        inet_pton(AF_INET, address.c_str(), &v4) == 1 || inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    char* end = nullptr;
    // Asking for a leading digit refuses the spaces and signs strtol would accept. When it is
    // missing, end stays null, but n is -1 and the range test below stops before reading *end.
    const long n = port.empty() || port[0] < '0' || port[0] > '9' ? -1 : std::strtol(port.c_str(), &end, 10);
    if (!numeric) {
        error = "'" + address + "' is not a numeric address (such as 127.0.0.1 or 0.0.0.0)";
        return false;
    }
    if (n < 1 || n > 65535 || *end != '\0') {
        error = "'" + port + "' is not a port (1 to 65535)";
        return false;
    }
    s.address = address;
    s.port = static_cast<int>(n);
    return true;
}

bool OpenRealDashServer(RealDashServer& s, std::string& error) {
    sockaddr_storage a = {};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (inet_pton(AF_INET, s.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(s.port));
        len = sizeof *v4;
    } else {
        // The result is not checked: the address is the default or one ParseTcpTarget accepted, so
        // what is not IPv4 is IPv6.
        inet_pton(AF_INET6, s.address.c_str(), &v6->sin6_addr);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(s.port));
        len = sizeof *v6;
    }
    const int fd = socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets a restarted bridge bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 8) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    s.listen_fd = fd;
    return true;
}

void AcceptPhones(RealDashServer& s, int64_t now_ns, std::vector<std::string>& said) {
    for (;;) {
        sockaddr_storage a = {};
        socklen_t len = sizeof a;
        const int fd = accept4(s.listen_fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // The listening socket does not block, so an empty queue makes accept4 fail and ends the
        // loop.
        if (fd < 0) return;
        // A small buffer: what a stalled phone has not taken stays small, and is seen soon.
        const int size = kPhoneSendBuffer;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        const int on = 1;
        // Frames are small; without this the kernel could hold one back to join it with the next.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Phone p;
        p.fd = fd;
        p.peer = PeerText(a);
        // The stall time counts from the connection until the phone first takes bytes.
        p.taken_ns = now_ns;
        s.phones.push_back(p);
        ++s.served;
        said.push_back("phone " + p.peer + " connected");
    }
}

void SendToPhones(RealDashServer& s, const uint8_t* bytes, size_t n, int64_t now_ns, std::vector<std::string>& said) {
    for (size_t i = s.phones.size(); i-- > 0;) {
        Phone& p = s.phones[i];
        const size_t before = p.pending.size();
        switch (SendFrame(p.fd, p.pending, bytes, n)) {
            case SendResult::kSent:
                p.taken_ns = now_ns;
                // kSent may still leave a tail in pending, and a phone with a tail counts as
                // behind.
                p.behind = !p.pending.empty();
                break;
            case SendResult::kDropped:
                // The new frame was dropped, but part of the old tail may have gone: with 6 bytes
                // waiting and 2 taken the phone is slow, not stalled, and its time starts again.
                if (p.pending.size() < before) p.taken_ns = now_ns;
                p.behind = true;
                ++p.dropped;
                break;
            case SendResult::kFailed: ClosePhone(s, i, std::strerror(errno), said); break;
        }
    }
}

void ServicePhones(RealDashServer& s, const std::vector<int>& readable, int64_t now_ns,
                   std::vector<std::string>& said) {
    for (size_t i = s.phones.size(); i-- > 0;) {
        Phone& p = s.phones[i];
        if (std::find(readable.begin(), readable.end(), p.fd) != readable.end() && !DrainPort(p.fd)) {
            ClosePhone(s, i, "it went away", said);
        } else if (p.behind && now_ns - p.taken_ns >= kPhoneStallNs) {
            ClosePhone(s, i, "it took nothing for 2 s", said);
        }
    }
}

void CloseRealDashServer(RealDashServer& s) {
    for (Phone& p : s.phones) close(p.fd);
    s.phones.clear();
    if (s.listen_fd >= 0) close(s.listen_fd);
    // With the list empty and the descriptor at -1, a second call closes nothing, so no reused
    // descriptor is hit.
    s.listen_fd = -1;
}
