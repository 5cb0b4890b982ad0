// The phone dashes on TCP: a listening socket and the phones connected to it, each sent the
// RealDash stream. A phone never holds anything up: its send buffer is kept small, a frame it
// has no room for is dropped (and counted), and one that has taken nothing for kPhoneStallNs
// while frames waited is closed. What a phone sends is read and dropped; its end closes it.
//
//   ParseTcpTarget(text, s, error)  "[ADDR:]PORT" (ADDR a numeric IPv4 or IPv6 address, the
//                                   latter in brackets; 127.0.0.1 by default) into s
//   OpenRealDashServer(s, error)    the socket bound and listening; false with the reason
//                                   (an address in use, none of this machine's)
//   AcceptPhones(s, now_ns, said)   the phones waiting to connect taken; said gets a line for
//                                   each
//   SendToPhones(s, bytes, n, now_ns, said)  a frame to every phone; said gets a line for each
//                                   closed
//   ServicePhones(s, fds, now_ns, said)  phones whose descriptor is in fds readable: read,
//                                   closed at their end; the stalled closed
//   CloseRealDashServer(s)          every phone and the socket closed
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int64_t kPhoneStallNs = 2000000000LL;
inline constexpr int kPhoneSendBuffer = 4096;

struct Phone {
    int fd = -1;
    std::string peer;      // "ADDR:PORT", for the messages
    std::string pending;   // the rest of a frame the socket took only in part
    int64_t taken_ns = 0;  // when it last took bytes, or connected
    bool behind = false;   // a frame waits or was dropped since it last took one whole
    long dropped = 0;
};

struct RealDashServer {
    std::string address = "127.0.0.1";
    int port = 0;
    int listen_fd = -1;
    std::vector<Phone> phones;
    long served = 0;  // phones connected since the start
};

bool ParseTcpTarget(const std::string& text, RealDashServer& s, std::string& error);
bool OpenRealDashServer(RealDashServer& s, std::string& error);
void AcceptPhones(RealDashServer& s, int64_t now_ns, std::vector<std::string>& said);
void SendToPhones(RealDashServer& s, const uint8_t* bytes, size_t n, int64_t now_ns, std::vector<std::string>& said);
void ServicePhones(RealDashServer& s, const std::vector<int>& readable, int64_t now_ns, std::vector<std::string>& said);
void CloseRealDashServer(RealDashServer& s);
