// The sensor line on a Linux serial device (the command line's, UEGO_COM1, or the one found:
// default_device.h), opened and programmed by serial_device.h. Nothing is ever written to it.
//
// A device that is missing, not a terminal, taken by another program, or that goes away while
// in use (a USB adapter pulled out) is closed; waits then simply time out, and the same path is
// tried again a few times a second and programmed as at the start when it comes back
// (reopening_line.h, as the recorder holds its line).
#include <string>

#include "platform/linux/line_messages.h"
#include "platform/linux/linux_platform.h"
#include "platform/pc_machine.h"
#include "platform/platform.h"
#include "serial/default_device.h"
#include "serial/reopening_line.h"

namespace {

// A line that never lets the hunt wait (a flood faster than it is read) must not shut out
// the keys and the window: they are taken in at least this often while bytes keep coming.
constexpr int64_t kInputEveryNs = 5 * 1000000LL;
// What one read() may take: a whole burst of a USB adapter, or of a 16550's FIFO, at once.
constexpr int kChunk = 256;
// An adapter that passes each byte on as it comes would wake the program for every byte of
// a frame. Once a wake has brought less than a frame, the line is left to gather this long
// (eight byte times at 9600 baud: a whole frame, wherever its start falls) before it is read.
constexpr int kFrameBytes = 4;
constexpr int64_t kGatherNs = 8 * kPcByteNs;

struct SerialPort {
    ReopeningLine line;
    // Bytes read from the device and not yet taken: buf[head] .. buf[end - 1].
    uint8_t buf[kChunk] = {};
    int head = 0, end = 0;
    int64_t input_ns = 0;   // when keys and window events were last taken in
    bool trickles = false;  // the last wake on the device brought less than a frame
    // Just flushed: nothing can be read before the next wait, so a read would only say so.
    bool flushed = false;
};

SerialPort port;
std::string named_device;  // the command line's, "" when it named none

// What was read ahead came from the device just closed.
void ForgetInput() {
    port.head = port.end = 0;
    port.flushed = false;
}

// The clock is asked only while the device is closed.
void ReopenIfDue() {
    if (LineNextTryNs(port.line) != kNoLineTry) TellLineNews(port.line, RetryLineIfDue(port.line, LinuxNowNs()));
}

// One read() per chunk, never per byte, so the clock is asked only then.
void TakeInInputIfDue() {
    const int64_t now = LinuxNowNs();
    if (now - port.input_ns < kInputEveryNs) return;
    port.input_ns = now;
    LinuxServeWindow();
}

// Fills the buffer if it is empty and bytes are there; notices a device that went away. The
// descriptor does not block, so one read() both tests for data and takes it.
bool ByteReady() {
    if (port.head < port.end) return true;
    ReopenIfDue();
    if (port.line.device.fd < 0 || port.flushed) return false;
    const ssize_t n = SerialDeviceRead(port.line.device, port.buf, kChunk);
    if (n > 0) {
        port.head = 0;
        port.end = static_cast<int>(n);
        TakeInInputIfDue();
        return true;
    }
    if (n == 0) return false;
    ForgetInput();
    TellLineNews(port.line, LoseLine(port.line, LinuxNowNs()));
    return false;
}

}  // namespace

void LinuxNameSerialDevice(const char* path) { named_device = path != nullptr ? path : ""; }

void SerialOpen() {
    // Without a window the program is about to end: the line is left as it was, DTR untouched.
    if (LinuxWindowFailed()) return;
    const ChosenDevice chosen = ChooseComDevice(named_device.c_str());
    ForgetInput();
    TellDevices(chosen.path, chosen.why, LinuxPrinterPath());
    TellLineNews(port.line, StartLine(port.line, chosen.path, true, LinuxNowNs()));
}

void SerialClose() {
    SerialDeviceSetDtr(port.line.device, false);
    StopLine(port.line);
    ForgetInput();
}

bool SerialAwaitByte(uint32_t deadline) {
    bool gathered = false, woke = false;
    for (;;) {
        if (ByteReady()) {
            if (woke) port.trickles = port.end < kFrameBytes;
            TellBytesAgain(port.line.path);
            return true;
        }
        if (TickAfter(TickCount(), deadline)) {
            if (!port.flushed) {
                // The program waits with the offline time-out: a wait that runs out is OFFLINE.
                if (port.line.device.fd >= 0) TellSilence(port.line);
                return false;
            }
            port.flushed = false;  // data is tested before a deadline is given up on
            continue;
        }
        int64_t until = LinuxTickStartNs(deadline + 1);
        const int64_t retry = LineNextTryNs(port.line);
        if (retry < until) until = retry;
        // A gather that found nothing means a silence: from then on the device wakes the wait.
        woke = !(port.trickles && !gathered && port.line.device.fd >= 0);
        if (!woke) {
            gathered = true;
            const int64_t end = LinuxNowNs() + kGatherNs;
            LinuxWait(end < until ? end : until, -1);
        } else {
            LinuxWait(until, port.line.device.fd);
        }
        port.flushed = false;
        port.input_ns = LinuxNowNs();
    }
}

uint8_t SerialTakeByte() {
    if (!ByteReady()) return 0;
    return port.buf[port.head++];
}

// What was read ahead is as stale as what the driver still queues.
void SerialDiscardInput() {
    port.head = port.end = 0;
    SerialDeviceFlushInput(port.line.device);
    port.flushed = port.line.device.fd >= 0;
}
