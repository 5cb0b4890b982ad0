// A serial device as the controller's line needs it, on its own: no window, no clock, no
// program state, so that any program that reads the controller opens it exactly as the display.
//
//   SerialDeviceOpen(path, dtr, dev)  opens path without becoming its controlling terminal and
//                                     without blocking, takes it exclusively (TIOCEXCL and an
//                                     advisory flock), programs 9600 8N1 raw, no flow control,
//                                     HUPCL off, VMIN 1, reads that back, sets DTR as asked and
//                                     RTS off, drops what was queued. The result names the step
//                                     that failed and its errno; on failure nothing stays open
//                                     and dev is untouched. dev keeps the settings found.
//   SerialDeviceRead(dev, buf, n)     what has arrived, up to n bytes, without waiting: the count,
//                                     0 when nothing is there, -1 when the device is gone
//                                     (hang-up, end of file, EIO, ENXIO or any other error)
//   SerialDeviceSetDtr(dev, on)       DTR on or off; true also where there are no modem lines
//   SerialDeviceFlushInput(dev)       drops everything received and not read
//   SerialDeviceClose(dev, restore)   gives up the exclusive hold and closes; with restore, the
//                                     settings found at the open are put back first (a device
//                                     that went away is closed without)
//
// Pseudo-terminals and some adapters have no modem lines: the ioctls then fail with ENOTTY or
// EINVAL, which means "nothing to set", not a failure.
//
// Every change of a modem line goes through SerialModemLineCall (by default ioctl(fd, request,
// &line) with TIOCMBIS or TIOCMBIC), so that a test can see what no pseudo-terminal shows; every
// read and change of the line settings through SerialGetSettingsCall and SerialSetSettingsCall
// (tcgetattr, tcsetattr), so that a test can make a device take its settings only in part.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

enum class SerialStep : uint8_t {
    kNone,         // opened
    kOpen,         // open(): missing (ENOENT), no access (EACCES), taken exclusively (EBUSY)
    kNotTerminal,  // not a character device that is a terminal (ENOTTY)
    kLock,         // another program holds the advisory lock (EWOULDBLOCK)
    kExclusive,    // TIOCEXCL refused
    kSettings,     // reading or setting the line settings failed
    kReadBack,     // the device took the settings only in part (EINVAL)
    kModemLines,   // DTR or RTS could not be set
};

struct SerialOpenResult {
    SerialStep failed;  // kNone: opened
    int error;          // errno of the failing step
    mode_t kind = 0;    // not a serial device (a directory, a file, a pipe...): its S_IFMT type
};

struct SerialDevice {
    int fd = -1;
    termios original = {};  // as found at the open
};

using SerialModemLineFn = int (*)(int fd, unsigned long request, int line);
extern SerialModemLineFn SerialModemLineCall;
using SerialGetSettingsFn = int (*)(int fd, termios* settings);
using SerialSetSettingsFn = int (*)(int fd, int when, const termios* settings);
extern SerialGetSettingsFn SerialGetSettingsCall;
extern SerialSetSettingsFn SerialSetSettingsCall;

SerialOpenResult SerialDeviceOpen(const char* path, bool dtr, SerialDevice& dev);
ssize_t SerialDeviceRead(SerialDevice& dev, uint8_t* buf, size_t n);
bool SerialDeviceSetDtr(SerialDevice& dev, bool on);
void SerialDeviceFlushInput(SerialDevice& dev);
void SerialDeviceClose(SerialDevice& dev, bool restore);
