// The wideband frame of rusEFI receivers: 11-bit ID 0x190 + 2 x index, DLC 8, little-endian.
//   0    version 0xA0 (receivers take no other)   1    valid, 1 or 0
//   2-3  lambda x 10000                            4-5  sensor temperature in C (0: not known)
//   6-7  0
#include "log/bridge/can_frame.h"

CanFrame EncodeRusefiFrame(int index, const BridgeReading& r) {
    CanFrame f;
    f.id = 0x190 + 2 * static_cast<uint32_t>(index);
    f.extended = false;
    f.dlc = 8;
    f.data[0] = 0xA0;
    f.data[1] = r.valid ? 1 : 0;
    f.data[2] = static_cast<uint8_t>(r.lambda_e4);
    f.data[3] = static_cast<uint8_t>(r.lambda_e4 >> 8);
    return f;
}
