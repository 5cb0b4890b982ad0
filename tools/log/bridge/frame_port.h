// Where the bridge writes its frames: a serial device of its own (a USB-CAN adapter, a
// Bluetooth serial port) opened as a serial device should be, and the write of one frame that
// never waits and never tears the stream.
//
//   OpenFramePort(path, error)      the device opened read-write without becoming our terminal,
//                                   not blocking, taken exclusively (TIOCEXCL and an advisory
//                                   flock: another program's port is "in use"), raw 8N1 at
//                                   115200 baud (an adapter on USB takes any). Its descriptor,
//                                   or -1 with the reason
//   SendFrame(fd, pending, bytes, n)  what was left of the last frame first; a frame goes out
//                                   whole or, when the device takes none of it, not at all.
//                                   kSent, kDropped (the device is behind: the frame is left out)
//                                   or kFailed (errno says why)
//   DrainPort(fd)                   what the device sent, read and dropped; false once it has
//                                   hung up or failed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class SendResult : uint8_t { kSent, kDropped, kFailed };

int OpenFramePort(const std::string& path, std::string& error);
SendResult SendFrame(int fd, std::string& pending, const uint8_t* bytes, size_t n);
bool DrainPort(int fd);
