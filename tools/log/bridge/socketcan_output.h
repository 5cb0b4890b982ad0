// A CAN interface of the kernel (a CAN HAT on a board: can0), written through a raw CAN
// socket. The interface's bit rate is the system's to set (ip link set can0 type can bitrate
// 500000).
//
//   OpenSocketCan(iface, error)     the socket bound to the interface; its descriptor, or -1
//                                   with the reason (no such interface, no CAN in the kernel)
//   SendSocketCan(fd, frame)        one frame, never waiting: kSent, kDropped (the interface's
//                                   queue is full) or kFailed (errno: bus-off, gone)
#pragma once

#include <string>

#include "log/bridge/can_frame.h"
#include "log/bridge/frame_port.h"

int OpenSocketCan(const std::string& iface, std::string& error);
SendResult SendSocketCan(int fd, const CanFrame& frame);
