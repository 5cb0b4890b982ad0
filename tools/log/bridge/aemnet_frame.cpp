// The wideband frame of AEMnet receivers: 29-bit ID 0x180 + index, DLC 8, big-endian.
//   0-1  lambda x 10000            2-3  oxygen % x 1000 (0: our controller gives none)
//   4    supply volts x 10         5    reserved, 0
//   6    flags: bit 7 lambda valid 7    faults: bit 6 sensor fault
// Receivers drop a frame without the valid bit or with the fault bit: lambda is 0 and the bit
// clear unless the display shows a mixture; the fault bit says the line is offline.
#include "log/bridge/can_frame.h"

CanFrame EncodeAemnetFrame(int index, const BridgeReading& r) {
    CanFrame f;
    f.id = 0x180 + static_cast<uint32_t>(index);
    f.extended = true;
    f.dlc = 8;
    f.data[0] = static_cast<uint8_t>(r.lambda_e4 >> 8);
    f.data[1] = static_cast<uint8_t>(r.lambda_e4);
    f.data[4] = static_cast<uint8_t>(r.supply_tenths);
    f.data[6] = r.valid ? 0x80 : 0x00;
    f.data[7] = r.online ? 0x00 : 0x40;
    return f;
}
