// The serial line to the sensor controller: see sensor_line.h.
#include "link/sensor_line.h"

#include "platform/platform.h"

bool Offline;

void ResetSensorLineState() { Offline = false; }

void OpenSensorLine() { SerialOpen(); }

void CloseSensorLine() { SerialClose(); }

void ReadSensorByte(uint8_t& b) {
    const uint32_t deadline = TickCount() + kByteTimeoutTicks;
    if (SerialAwaitByte(deadline)) {
        b = SerialTakeByte();
        Offline = false;
    } else {
        Offline = true;
    }
}

// The line driver queues what arrived meanwhile; all of it is stale by now.
void DiscardPendingByte() { SerialDiscardInput(); }
