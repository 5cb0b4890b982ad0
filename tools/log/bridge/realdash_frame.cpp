// The phone dash's framed stream: see realdash_frame.h.
#include "log/bridge/realdash_frame.h"

namespace {

// Packs a reading into the fixed 16-byte frame, shifting each integer out byte by byte so that the
// host's byte order does not matter.
void PutLe16(uint8_t* at, int value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void EncodeRealDashFrame(uint32_t id, const BridgeReading& r, uint8_t out[kRealDashFrameSize]) {
    const uint8_t tag[4] = {0x44, 0x33, 0x22, 0x11};
    for (int i = 0; i < 4; ++i) out[i] = tag[i];
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(id >> (8 * i));
    uint8_t* data = out + 8;
    PutLe16(data, r.valid ? r.afr_tenths * 10 : 0);
    // 147 is half the divisor, so this rounds to the nearest: 147 gives 294147 / 294 = 1000.
    PutLe16(data + 2, r.valid ? (r.afr_tenths * 2000 + 147) / 294 : 0);
    PutLe16(data + 4, r.supply_tenths * 10);
    data[6] = static_cast<uint8_t>((r.valid ? 1 : 0) | (r.warming ? 2 : 0) | (r.online ? 0 : 4));
    data[7] = 0;
}
