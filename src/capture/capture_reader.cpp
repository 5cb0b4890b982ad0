#include "capture/capture_reader.h"

#include <cstring>
#include <limits>

#include "capture/capture_crc.h"
#include "capture/capture_layout.h"

namespace {

uint64_t GetLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

enum class Parse { Ok, Incomplete, Invalid };

// A varint of at most kVarintMaxBytes at p, before end.
Parse GetVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int i = 0; i < kVarintMaxBytes; ++i) {
        if (p == end) return Parse::Incomplete;
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return Parse::Ok;
    }
    return Parse::Invalid;
}

Parse AddDelta(int64_t& time_us, uint64_t delta) {
    if (delta > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - time_us)) return Parse::Invalid;
    time_us += static_cast<int64_t>(delta);
    return Parse::Ok;
}

// One record at pos, whose time follows time_us; r.length is its size when Ok.
Parse ParseRecord(const uint8_t* data, size_t end, size_t pos, int64_t time_us, CaptureRecord& r) {
    const uint8_t* p = data + pos;
    const uint8_t* const e = data + end;
    r = CaptureRecord{};
    r.offset = pos;
    const uint8_t tag = *p++;
    uint64_t delta = 0, n = 0;
    Parse s = Parse::Ok;
    if (tag & kTagShortBytes) {
        if (p == e) return Parse::Incomplete;
        delta = static_cast<uint64_t>(tag & 0x0F) << 8 | *p++;
        n = ((tag >> 4) & 0x07) + 1;
        r.kind = CaptureRecordKind::Bytes;
    } else if (tag == kTagBytes || tag == kTagEvent || tag == kTagCheckpoint) {
        if ((s = GetVarint(p, e, delta)) != Parse::Ok) return s;
        if (tag == kTagBytes) {
            if ((s = GetVarint(p, e, n)) != Parse::Ok) return s;
            if (n == 0 || n > kCaptureMaxRecordBytes) return Parse::Invalid;
            r.kind = CaptureRecordKind::Bytes;
        } else if (tag == kTagEvent) {
            if (p == e) return Parse::Incomplete;
            const uint8_t code = *p++;
            if (code < static_cast<uint8_t>(LineEvent::Opened) || code > static_cast<uint8_t>(LineEvent::Ended)) {
                return Parse::Invalid;
            }
            r.kind = CaptureRecordKind::Event;
            r.event = static_cast<LineEvent>(code);
        } else {
            n = 4;  // the CRC, which is the caller's to check
            r.kind = CaptureRecordKind::Checkpoint;
        }
    } else {
        return Parse::Invalid;
    }
    if (AddDelta(time_us, delta) != Parse::Ok) return Parse::Invalid;
    if (n > static_cast<uint64_t>(e - p)) return Parse::Incomplete;
    if (r.kind == CaptureRecordKind::Bytes) {
        r.bytes = p;
        r.size = static_cast<size_t>(n);
    }
    r.time_us = time_us;
    r.length = static_cast<size_t>(p - (data + pos)) + static_cast<size_t>(n);
    return Parse::Ok;
}

bool ReadText(const uint8_t* data, size_t& pos, size_t limit, std::string& text) {
    if (limit - pos < 2) return false;
    const size_t n = GetLe(data + pos, 2);
    pos += 2;
    if (n > kCaptureMaxText || limit - pos < n) return false;
    text.assign(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return true;
}

bool ReadHeader(const uint8_t* data, size_t size, CaptureView& v, std::string& error) {
    if (size == 0) {
        error = "empty file, not a capture";
        return false;
    }
    const size_t magic = size < sizeof kCaptureMagic ? size : sizeof kCaptureMagic;
    if (std::memcmp(data, kCaptureMagic, magic) != 0) {
        error = "not a capture file";
        return false;
    }
    if (size < kHeaderLengthAt + 4) {
        error = "capture cut short inside its header";
        return false;
    }
    CaptureHeader& h = v.header;
    h.version = static_cast<uint16_t>(GetLe(data + kHeaderVersionAt, 2));
    if (h.version != kCaptureVersion) {
        error = "capture format version " + std::to_string(h.version) + " is not known (this program reads version " +
                std::to_string(kCaptureVersion) + ")";
        return false;
    }
    const uint64_t length = GetLe(data + kHeaderLengthAt, 4);
    if (length > size) {
        error = "capture cut short inside its header";
        return false;
    }
    if (length < kHeaderMinLength || Crc32Update(0, data, length - 4) != GetLe(data + length - 4, 4)) {
        error = "capture header is damaged (its checksum does not match)";
        return false;
    }
    h.start_unix_us = static_cast<int64_t>(GetLe(data + 14, 8));
    h.utc_offset_s = static_cast<int32_t>(static_cast<uint32_t>(GetLe(data + 22, 4)));
    h.baud = static_cast<uint32_t>(GetLe(data + 26, 4));
    h.data_bits = data[30];
    h.parity = static_cast<char>(data[31]);
    h.stop_bits = data[32];
    size_t pos = kHeaderFixedEnd;
    const size_t texts_end = length - 4;
    if (!ReadText(data, pos, texts_end, h.device) || !ReadText(data, pos, texts_end, h.program_version)) {
        error = "capture header is damaged (its texts do not fit)";
        return false;
    }
    v.header_length = static_cast<size_t>(length);
    return true;
}

std::string Dropped(size_t from, size_t size, const char* why) {
    return std::to_string(size - from) + " bytes from offset " + std::to_string(from) + " left out: " + why;
}

// Where the run of zero bytes that reaches the end of the file starts (size if there is none).
size_t ZeroTailStart(const uint8_t* data, size_t from, size_t size) {
    size_t z = size;
    while (z > from && data[z - 1] == 0) --z;
    return z;
}

}  // namespace

bool IsCapture(const uint8_t* data, size_t size) {
    return size >= sizeof kCaptureMagic && std::memcmp(data, kCaptureMagic, sizeof kCaptureMagic) == 0;
}

bool OpenCapture(const uint8_t* data, size_t size, CaptureView& v, std::string& error) {
    v = CaptureView{};
    if (!ReadHeader(data, size, v, error)) return false;
    v.data = data;
    v.size = size;
    const size_t zero_tail = ZeroTailStart(data, v.header_length, size);

    size_t pos = v.header_length;
    v.checked_end = pos;
    int64_t time_us = 0;
    uint32_t crc = 0;
    size_t kept_end = pos;        // the end of what is trusted so far
    int64_t kept_time_us = 0;
    bool kept_ended = false, ended = false;
    const char* why = nullptr;    // why the rest is left out
    bool mismatch = false;
    CaptureRecord r;
    while (pos < size) {
        const Parse s = ParseRecord(data, size, pos, time_us, r);
        if (s != Parse::Ok) {
            why = s == Parse::Incomplete ? "the last record is cut short" : "not a valid record";
            break;
        }
        if (r.kind == CaptureRecordKind::Checkpoint) {
            crc = Crc32Update(crc, data + pos, r.length - 4);
            if (crc != GetLe(data + pos + r.length - 4, 4)) {
                // Whatever that checkpoint covers is suspect, unchecked records kept so far too.
                kept_end = v.checked_end;
                kept_time_us = v.end_time_us;
                kept_ended = v.ended;
                why = "a checkpoint does not match the records before it";
                mismatch = true;
                break;
            }
            crc = 0;
            v.checked_end = pos + r.length;
            v.end_time_us = r.time_us;
            v.ended = ended;
        } else {
            crc = Crc32Update(crc, data + pos, r.length);
            ended = ended || (r.kind == CaptureRecordKind::Event && r.event == LineEvent::Ended);
        }
        pos += r.length;
        time_us = r.time_us;
        if (pos <= zero_tail || r.kind == CaptureRecordKind::Checkpoint) {
            kept_end = pos;
            kept_time_us = time_us;
            kept_ended = ended;
        }
    }
    if (kept_end < size && !mismatch && zero_tail < size) why = "the file ends in zero bytes, as a power cut leaves";
    v.records_end = kept_end;
    v.end_time_us = kept_time_us;
    v.ended = kept_ended;
    if (kept_end < size) v.warning = Dropped(kept_end, size, why);
    return true;
}

bool NextCaptureRecord(const CaptureView& v, CaptureCursor& cursor, CaptureRecord& r) {
    if (cursor.pos == 0) cursor = CaptureCursor{v.header_length, 0};
    if (cursor.pos >= v.records_end) return false;
    if (ParseRecord(v.data, v.records_end, cursor.pos, cursor.time_us, r) != Parse::Ok) return false;
    cursor.pos += r.length;
    cursor.time_us = r.time_us;
    return true;
}
