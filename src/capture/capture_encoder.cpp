// Encoding a capture into memory: see capture_encoder.h.
#include "capture/capture_encoder.h"

#include <algorithm>

#include "capture/capture_crc.h"
#include "capture/capture_layout.h"

namespace {

void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t n = std::min(text.size(), kCaptureMaxText);
    PutLe(out, n, 2);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
}

// The delta to time_us, and time_us made the last record's time.
uint64_t TakeDelta(CaptureEncoder& e, int64_t time_us) {
    const int64_t t = std::max(time_us, e.time_us);
    const uint64_t delta = static_cast<uint64_t>(t - e.time_us);
    e.time_us = t;
    return delta;
}

}  // namespace

void StartCaptureEncoder(CaptureEncoder& e, const CaptureHeader& h) {
    e = CaptureEncoder{};
    std::vector<uint8_t>& out = e.out;
    out.assign(kCaptureMagic, kCaptureMagic + sizeof kCaptureMagic);
    PutLe(out, kCaptureVersion, 2);
    PutLe(out, 0, 4);  // the header's length, filled in below
    PutLe(out, static_cast<uint64_t>(h.start_unix_us), 8);
    PutLe(out, static_cast<uint32_t>(h.utc_offset_s), 4);
    PutLe(out, h.baud, 4);
    out.push_back(h.data_bits);
    out.push_back(static_cast<uint8_t>(h.parity));
    out.push_back(h.stop_bits);
    PutText(out, h.device);
    PutText(out, h.program_version);
    const uint32_t length = static_cast<uint32_t>(out.size() + 4);
    for (int i = 0; i < 4; ++i) out[kHeaderLengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    PutLe(out, Crc32Update(0, out.data(), out.size()), 4);
    e.records_at = out.size();
}

void EncodeBytes(CaptureEncoder& e, int64_t time_us, const uint8_t* data, size_t n) {
    while (n > 0) {
        const uint64_t delta = TakeDelta(e, time_us);
        size_t take;
        if (n <= kShortMaxBytes && delta <= static_cast<uint64_t>(kShortMaxDeltaUs)) {
            take = n;
            e.out.push_back(static_cast<uint8_t>(kTagShortBytes | (take - 1) << 4 | delta >> 8));
            e.out.push_back(static_cast<uint8_t>(delta));
        } else {
            take = std::min(n, kCaptureMaxRecordBytes);
            e.out.push_back(kTagBytes);
            PutVarint(e.out, delta);
            PutVarint(e.out, take);
        }
        e.out.insert(e.out.end(), data, data + take);
        data += take;
        n -= take;
    }
}

void EncodeEvent(CaptureEncoder& e, int64_t time_us, LineEvent event) {
    e.out.push_back(kTagEvent);
    PutVarint(e.out, TakeDelta(e, time_us));
    e.out.push_back(static_cast<uint8_t>(event));
}

void EncodeClock(CaptureEncoder& e, int64_t time_us, int64_t wall_unix_us, int32_t utc_offset_s) {
    e.out.push_back(kTagClock);
    PutVarint(e.out, TakeDelta(e, time_us));
    PutLe(e.out, static_cast<uint64_t>(wall_unix_us), 8);
    PutLe(e.out, static_cast<uint32_t>(utc_offset_s), 4);
}

// The CRC is taken here and in ClearCaptureOutput, in one pass over many records, not record by
// record: a recorder that encodes a few bytes at each wake then goes through the tables once a
// second, not at every wake with the tables long out of the cache.
void EncodeCheckpoint(CaptureEncoder& e, int64_t time_us) {
    e.out.push_back(kTagCheckpoint);
    PutVarint(e.out, TakeDelta(e, time_us));
    PutLe(e.out, Crc32Update(e.crc, e.out.data() + e.records_at, e.out.size() - e.records_at), 4);
    e.crc = 0;
    e.records_at = e.out.size();
}

void ClearCaptureOutput(CaptureEncoder& e) {
    e.crc = Crc32Update(e.crc, e.out.data() + e.records_at, e.out.size() - e.records_at);
    e.out.clear();
    e.records_at = 0;
}
