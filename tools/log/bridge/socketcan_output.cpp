// A CAN interface of the kernel: see socketcan_output.h.
#include "log/bridge/socketcan_output.h"

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Binds a non-blocking raw CAN socket to one interface and writes frames to it. The descriptor
// belongs to the caller; failures after the socket exists close it, with errno put into the error
// text first. The index lookup must succeed before the bind, because index 0 would mean every CAN
// interface.
int OpenSocketCan(const std::string& iface, std::string& error) {
    if (iface.empty() || iface.size() >= IFNAMSIZ) {
        error = "not an interface name";
        return -1;
    }
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        error = std::string("no CAN socket: ") + std::strerror(errno);
        return -1;
    }
    ifreq ifr = {};
    std::memcpy(ifr.ifr_name, iface.c_str(), iface.size());
    sockaddr_can addr = {};
    addr.can_family = AF_CAN;
    if (ioctl(fd, SIOCGIFINDEX, &ifr) != 0) {
        error = std::string("no such CAN interface: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    addr.can_ifindex = ifr.ifr_ifindex;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

SendResult SendSocketCan(int fd, const CanFrame& frame) {
    can_frame f = {};
    // The kernel keeps the ID format in a flag bit beside the ID, so 0x190 sent as extended
    // becomes 0x80000190.
    f.can_id = frame.extended ? (frame.id & CAN_EFF_MASK) | CAN_EFF_FLAG : frame.id & CAN_SFF_MASK;
    f.can_dlc = frame.dlc;
    std::memcpy(f.data, frame.data, sizeof f.data);
    const ssize_t w = write(fd, &f, sizeof f);
    if (w == static_cast<ssize_t>(sizeof f)) return SendResult::kSent;
    // A full queue costs only this frame and the socket stays usable; other errors and short
    // writes count as failure.
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR))
        return SendResult::kDropped;
    return SendResult::kFailed;
}
