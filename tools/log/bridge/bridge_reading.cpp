// The reading the display shows, followed live: see bridge_reading.h.
#include "log/bridge/bridge_reading.h"

#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/pc_machine.h"

namespace {

// The display's read gives up this long after the last byte and shows OFFLINE.
constexpr int64_t kOfflineAfterNs = TickStartNs(kByteTimeoutTicks);

}  // namespace

bool HearBridgeByte(BridgeLine& l, uint8_t byte, int64_t at_ns) {
    // Only a gap strictly longer than the time-out cuts, the same limit past which BridgeReadingAt
    // turns offline. Until the first byte last_byte_ns is no arrival time, hence the any_byte
    // test.
    if (l.any_byte && at_ns - l.last_byte_ns > kOfflineAfterNs) CutBridgeFrame(l);
    l.any_byte = true;
    l.last_byte_ns = at_ns;
    SensorFrame f;
    if (FeedFrameStream(l.stream, byte, f) != StreamItem::kAccepted) return false;
    l.last_good = f;
    l.any_good = true;
    return true;
}

void CutBridgeFrame(BridgeLine& l) { l.stream.have = 0; }

BridgeReading BridgeReadingAt(const BridgeLine& l, int64_t now_ns) {
    BridgeReading r;
    r.online = l.any_byte && now_ns - l.last_byte_ns <= kOfflineAfterNs;
    if (!r.online) return r;
    r.supply_tenths = SupplyTenths(l.last_good[3]);
    r.warming = l.any_good && SensorWarmingUp(l.last_good);
    r.valid = l.any_good && !r.warming;
    if (!r.valid) return r;
    r.afr_tenths = ReadoutAfrTenths(l.last_good[2]);
    // Ratio / 147 x 10000 in integers, with both factors doubled so that adding 147, half the
    // divisor, rounds to the nearest: 147 gives 2940147 / 294 = 10000.
    r.lambda_e4 = (r.afr_tenths * 20000 + 147) / 294;
    return r;
}

int64_t BridgeOfflineAtNs(const BridgeLine& l, int64_t now_ns) {
    if (!l.any_byte) return kBridgeNever;
    // At exactly the time-out the reading is still online, so the first offline instant is one
    // nanosecond later.
    const int64_t at = l.last_byte_ns + kOfflineAfterNs + 1;
    return at > now_ns ? at : kBridgeNever;
}
