// The frame receiver against any line: whatever bytes arrive, with whatever gaps and keys,
// ReceiveFrame returns in bounded time with Frame == LastGoodFrame, and LastGoodFrame is
// either still all zero or a frame the receiver may accept.
//
// Input: a script of records, each led by one byte whose top two bits say what it is and
// whose low six bits (n) are its argument:
//   00 nnnnnn  n + 1 bytes follow, sent back to back on the line
//   01 nnnnnn  a silence: n ms for n < 32, else (n - 31) x 100 ms (up to 3.2 s, past time-outs)
//   10 nnnnnn  a key: the next byte is its character, pressed at this moment
//   11 nnnnnn  n + 1 well-formed frames, from the next two bytes (air-fuel, supply)
// A record cut short by the end of the input is dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "platform/platform.h"
#include "platform/virtual/virtual_platform.h"

namespace {

constexpr int64_t kMsNs = 1000000;
// A read gives up once the tick count passes its start tick + 10: at most 11 ticks.
constexpr int64_t kTimeoutNs = 605 * kMsNs;

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

bool AllZero(const SensorFrame& f) { return f[1] == 0 && f[2] == 0 && f[3] == 0 && f[4] == 0; }

bool Acceptable(const SensorFrame& f) {
    return f[1] == kStartByte && (f[1] + f[2] + f[3] + f[4]) % 256 == 0xFF && f[2] != kStartByte;
}

int64_t SilenceNs(int n) { return (n < 32 ? n : (n - 31) * 100) * kMsNs; }

struct Script {
    int64_t end_ns = 0;  // the moment the last scripted thing happens
    size_t line_bytes = 0;
    int keys = 0;
};

// Scripts the line and the keyboard from the input; time runs on from the end of each burst.
Script Play(const uint8_t* data, size_t size) {
    Script script;
    int64_t at_ns = 0;
    size_t i = 0;
    while (i < size) {
        const int kind = data[i] >> 6;
        const int n = data[i] & 0x3F;
        ++i;
        if (kind == 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            if (size - i < count) break;
            VirtualSendAtNs(at_ns, data + i, count);
            script.line_bytes += count;
            i += count;
            at_ns = VirtualLineBusyUntilNs();
        } else if (kind == 1) {
            at_ns += SilenceNs(n);
        } else if (kind == 2) {
            if (size - i < 1) break;
            VirtualKey(static_cast<double>(at_ns) / kMsNs, data[i++]);
            ++script.keys;
        } else {
            if (size - i < 2) break;
            SensorFrame f{};
            f[1] = kStartByte;
            f[2] = data[i];
            f[3] = data[i + 1];
            i += 2;
            const uint8_t one[4] = {f[1], f[2], f[3], FrameChecksum(f)};
            uint8_t bytes[64 * 4];
            const size_t count = 4 * (static_cast<size_t>(n) + 1);
            for (size_t k = 0; k < count; k += 4) std::memcpy(bytes + k, one, 4);
            VirtualSendAtNs(at_ns, bytes, count);
            script.line_bytes += count;
            at_ns = VirtualLineBusyUntilNs();
        }
    }
    script.end_ns = at_ns;
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualReset();
    ResetSensorLineState();
    ResetFrameReceiverState();
    OpenSensorLine();
    const Script script = Play(data, size);
    // Far beyond anything the script can take (the last keys each cost a pass of their own):
    // reaching it means a call did not come back.
    VirtualSetTimeLimitMs(static_cast<double>(script.end_ns + (script.keys + 4) * 4 * kTimeoutNs) / kMsNs);

    // Every call takes a byte or waits out a time-out (549 ms at the least), and a key is taken
    // after each, so the script is used up within this many calls.
    const size_t max_calls =
        script.line_bytes + static_cast<size_t>(script.end_ns / (549 * kMsNs)) + static_cast<size_t>(script.keys) + 8;
    int keys_read = 0;
    size_t calls = 0;
    for (;;) {
        Require(calls++ < max_calls);
        const int64_t start = VirtualNowNs();
        const int64_t busy_until = VirtualLineBusyUntilNs();
        const bool key_first = KeyWaiting();
        const int64_t taken_before = VirtualBytesTaken();
        ReceiveFrame();
        const int64_t took = VirtualNowNs() - start;

        Require(Frame == LastGoodFrame);
        Require(AllZero(LastGoodFrame) || Acceptable(LastGoodFrame));
        // Never stuck in place, and never longer than the rest of the line's bytes plus the
        // time-outs of one hunt and three reads and the pause of a refused frame.
        Require(took > 0);
        const int64_t line_left = busy_until > start ? busy_until - start : 0;
        Require(took <= line_left + 4 * kTimeoutNs + kRefusedFramePauseMs * kMsNs);
        // A key already waiting lets the hunt take one byte, then a frame's three at most.
        if (key_first) Require(VirtualBytesTaken() - taken_before <= 4);
        Require(!BreakRequested());

        if (KeyWaiting()) {
            ReadKey();
            ++keys_read;
        }
        const bool script_done = VirtualNowNs() > script.end_ns && VirtualNowNs() > VirtualLineBusyUntilNs();
        if (script_done && Offline && keys_read == script.keys) break;
    }
    return 0;
}
