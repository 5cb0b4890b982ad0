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

    const bool checksum_right = FrameChecksum(Frame) == Frame[4];
    if (checksum_right && Frame[2] != kStartByte) {
        LastGoodFrame = Frame;
    } else {
        Frame = LastGoodFrame;
        if (checksum_right) DelayMs(kRefusedFramePauseMs);
    }
}
