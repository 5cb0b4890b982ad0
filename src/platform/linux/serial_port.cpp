// The sensor line on a Linux serial device (UEGO_COM1, by default /dev/ttyS0), opened and
// programmed by serial_device.h. Nothing is ever written to it.
//
// A device that is missing, not a terminal, taken by another program, or that goes away while
// in use (a USB adapter pulled out) is closed; waits then simply time out, and the same path is
// tried again a few times a second and programmed as at the start when it comes back.
#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/serial_device.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kRetryNs = 250 * 1000000LL;

struct SerialPort {
    std::string path;
    SerialDevice device;
    bool wanted = false;     // opened by the program and not yet closed at its end
    bool dtr = true;         // what DTR should be whenever the device is (re)opened
    int64_t next_try_ns = 0;
    bool held = false;       // a byte read from the device and not yet taken
    uint8_t byte = 0;
};

SerialPort port;

void Close(bool restore) {
    SerialDeviceClose(port.device, restore);
    port.held = false;
}

void TryOpen() {
    port.next_try_ns = LinuxNowNs() + kRetryNs;
    SerialDeviceOpen(port.path.c_str(), port.dtr, port.device);
}

void ReopenIfDue() {
    if (port.wanted && port.device.fd < 0 && LinuxNowNs() >= port.next_try_ns) TryOpen();
}

// Takes a byte into the holding place if one is ready; notices a device that went away. The
// descriptor does not block, so one read() both tests for data and takes it.
bool ByteReady() {
    if (port.held) return true;
    ReopenIfDue();
    if (port.device.fd < 0) return false;
    const ssize_t n = SerialDeviceRead(port.device, &port.byte, 1);
    if (n == 1) {
        port.held = true;
        return true;
    }
    if (n == 0) return false;
    Close(false);  // gone: there are no settings left to give back
    port.next_try_ns = LinuxNowNs() + kRetryNs;
    return false;
}

}  // namespace

void SerialOpen() {
    const char* path = std::getenv("UEGO_COM1");
    port.path = path != nullptr && *path != '\0' ? path : "/dev/ttyS0";
    port.wanted = true;
    port.dtr = true;
    Close(true);
    TryOpen();
}

void SerialClose() {
    port.wanted = false;
    port.dtr = false;
    SerialDeviceSetDtr(port.device, false);
    Close(true);
}

bool SerialAwaitByte(uint32_t deadline) {
    for (;;) {
        if (ByteReady()) return true;
        if (TickAfter(TickCount(), deadline)) return false;
        int64_t until = LinuxTickStartNs(deadline + 1);
        if (port.device.fd < 0 && port.wanted && port.next_try_ns < until) until = port.next_try_ns;
        LinuxWait(until, port.device.fd);
    }
}

uint8_t SerialTakeByte() {
    if (!port.held && !ByteReady()) return 0;
    port.held = false;
    return port.byte;
}

void SerialDiscardInput() {
    port.held = false;
    SerialDeviceFlushInput(port.device);
}
