// The frame receiver: see frame_receiver.h.
#include "link/frame_receiver.h"

#include "link/sensor_line.h"
#include "platform/platform.h"

SensorFrame Frame;
SensorFrame LastGoodFrame;

bool operator==(const SensorFrame& a, const SensorFrame& b) {
    return a[1] == b[1] && a[2] == b[2] && a[3] == b[3] && a[4] == b[4];
}

void ResetFrameReceiverState() {
    Frame = SensorFrame{};
    LastGoodFrame = SensorFrame{};
}

uint8_t FrameChecksum(const SensorFrame& f) { return static_cast<uint8_t>(0xFF - ((f[1] + f[2] + f[3]) % 256)); }

bool FrameAccepted(const SensorFrame& f) { return FrameChecksum(f) == f[4] && f[2] != kStartByte; }

void ReceiveFrame() {
    uint8_t b = 0;
    DiscardPendingByte();

    // Hunt for the start byte; a waiting key or a silent line ends the hunt.
    bool found = false;
    for (;;) {
        ReadSensorByte(b);
        if (!Offline && b == kStartByte) {
            found = true;
            break;
        }
        if (KeyWaiting() || Offline) break;
    }

    if (found) {
        // The three reads always happen; a timed-out read repeats the byte before it.
        Frame[1] = kStartByte;
        for (int i = 2; i <= 4; ++i) {
            ReadSensorByte(b);
            Frame[i] = b;
        }
    }

    if (FrameAccepted(Frame)) {
        LastGoodFrame = Frame;
    } else {
        // Refused for its air-fuel byte alone (the checksum was right): the receiver pauses.
        if (FrameChecksum(Frame) == Frame[4]) DelayMs(kRefusedFramePauseMs);
        Frame = LastGoodFrame;
    }
}
