// Reading a capture: see capture_reader.h.
#include "capture/capture_reader.h"

#include <cstring>

#include "capture/capture_crc.h"
#include "capture/capture_layout.h"

namespace {

// The longest record: a tag, two varints, the most data bytes.
constexpr size_t kMaxRecordLength = 1 + 2 * kVarintMaxBytes + kCaptureMaxRecordBytes;
// The most of a header its texts can take.
constexpr size_t kMaxHeaderTexts = 2 * (2 + kCaptureMaxText);

uint64_t GetLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The capture's bytes from pos on, at least min(want, v.size - pos) of them unless reading
// failed (nullptr) or the file shrank (fewer).
const uint8_t* Window(const CaptureView& v, size_t pos, size_t want, size_t& got) {
    if (v.input != nullptr) return CaptureWindow(*v.input, pos, want, got);
    got = pos >= v.size ? 0 : (want < v.size - pos ? want : v.size - pos);
    return v.data + (pos < v.size ? pos : v.size);
}

bool ZerosToEnd(const CaptureView& v, size_t pos) {
    if (v.input != nullptr) return ZerosFrom(*v.input, pos);
    for (; pos < v.size; ++pos)
        if (v.data[pos] != 0) return false;
    return true;
}

bool ReadFailed(const CaptureView& v) { return v.input != nullptr && v.input->error != 0; }

enum class Parse { kOk, kIncomplete, kInvalid };

// A varint of at most kVarintMaxBytes at p, before end.
Parse GetVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int i = 0; i < kVarintMaxBytes; ++i) {
        if (p == end) return Parse::kIncomplete;
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return Parse::kOk;
    }
    return Parse::kInvalid;
}

// A time past the longest recording is damage, whatever the varint could hold.
Parse AddDelta(int64_t& time_us, uint64_t delta) {
    if (delta > static_cast<uint64_t>(kCaptureMaxTimeUs - time_us)) return Parse::kInvalid;
    time_us += static_cast<int64_t>(delta);
    return Parse::kOk;
}

// One record in the n bytes at data (the file from its offset pos on), whose time follows
// time_us; r.length is its size when Ok. Read field by field: the first field the bytes end
// inside makes it kIncomplete, the first out of range kInvalid.
Parse ParseRecord(const uint8_t* data, size_t n_avail, size_t pos, int64_t time_us, uint16_t version,
                  CaptureRecord& r) {
    const uint8_t* p = data;
    const uint8_t* const e = data + n_avail;
    r = CaptureRecord{};
    r.offset = pos;
    if (p == e) return Parse::kIncomplete;
    const uint8_t tag = *p++;
    uint64_t delta = 0, n = 0;
    Parse s = Parse::kOk;
    if (tag & kTagShortBytes) {
        if (p == e) return Parse::kIncomplete;
        delta = static_cast<uint64_t>(tag & 0x0F) << 8 | *p++;
        if (AddDelta(time_us, delta) != Parse::kOk) return Parse::kInvalid;
        n = ((tag >> 4) & 0x07) + 1;
        r.kind = CaptureRecordKind::kBytes;
    } else if (tag == kTagBytes || tag == kTagEvent || tag == kTagCheckpoint || (tag == kTagClock && version >= 2)) {
        if ((s = GetVarint(p, e, delta)) != Parse::kOk) return s;
        if (AddDelta(time_us, delta) != Parse::kOk) return Parse::kInvalid;
        if (tag == kTagBytes) {
            if ((s = GetVarint(p, e, n)) != Parse::kOk) return s;
            if (n == 0 || n > kCaptureMaxRecordBytes) return Parse::kInvalid;
            r.kind = CaptureRecordKind::kBytes;
        } else if (tag == kTagEvent) {
            if (p == e) return Parse::kIncomplete;
            const uint8_t code = *p++;
            if (code < static_cast<uint8_t>(LineEvent::kOpened) || code > static_cast<uint8_t>(LineEvent::kEnded)) {
                return Parse::kInvalid;
            }
            r.kind = CaptureRecordKind::kEvent;
            r.event = static_cast<LineEvent>(code);
        } else if (tag == kTagClock) {
            // Bounded as the header's start is, so that every time on it can be printed.
            if (e - p < 8) return Parse::kIncomplete;
            r.wall_unix_us = static_cast<int64_t>(GetLe(p, 8));
            p += 8;
            if (r.wall_unix_us < kCaptureMinStartUs || r.wall_unix_us > kCaptureMaxStartUs) return Parse::kInvalid;
            if (e - p < 4) return Parse::kIncomplete;
            r.utc_offset_s = static_cast<int32_t>(static_cast<uint32_t>(GetLe(p, 4)));
            p += 4;
            if (r.utc_offset_s < -kCaptureMaxUtcOffsetS || r.utc_offset_s > kCaptureMaxUtcOffsetS)
                return Parse::kInvalid;
            r.kind = CaptureRecordKind::kClock;
        } else {
            n = 4;  // the CRC, which is the caller's to check
            r.kind = CaptureRecordKind::kCheckpoint;
        }
    } else {
        return Parse::kInvalid;
    }
    if (n > static_cast<uint64_t>(e - p)) return Parse::kIncomplete;
    if (r.kind == CaptureRecordKind::kBytes) {
        r.bytes = p;
        r.size = static_cast<size_t>(n);
    }
    r.time_us = time_us;
    r.length = static_cast<size_t>(p - data) + static_cast<size_t>(n);
    return Parse::kOk;
}

// One of the header's texts at pos, its u16 length first, ending by limit: "" or why it is damage.
std::string ReadText(const uint8_t* data, size_t& pos, size_t limit, const char* name, std::string& text) {
    const std::string no_fit = "its texts do not fit";
    if (limit < pos || limit - pos < 2) return no_fit;
    const size_t n = GetLe(data + pos, 2);
    pos += 2;
    if (n > kCaptureMaxText)
        return std::string("its ") + name + " is longer than " + std::to_string(kCaptureMaxText) + " bytes";
    if (limit - pos < n) return no_fit;
    text.assign(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return "";
}

constexpr const char* kCutInHeader = "capture cut short inside its header";

std::string Damaged(const std::string& why) { return "capture header is damaged (" + why + ")"; }

// The CRC-32 of the capture's first n bytes, a window at a time.
bool HeaderCrc(const CaptureView& v, size_t n, uint32_t& crc) {
    crc = 0;
    for (size_t pos = 0; pos < n;) {
        size_t got = 0;
        const uint8_t* p = Window(v, pos, n - pos, got);
        if (p == nullptr || got == 0) return false;
        crc = Crc32Update(crc, p, got);
        pos += got;
    }
    return true;
}

bool ReadHeader(CaptureView& v, std::string& error) {
    const size_t size = v.size;
    if (size == 0) {
        error = "empty file, not a capture";
        return false;
    }
    size_t got = 0;
    const uint8_t* data = Window(v, 0, kHeaderLengthAt + 4, got);
    if (data == nullptr) return false;
    const size_t magic = got < sizeof kCaptureMagic ? got : sizeof kCaptureMagic;
    if (std::memcmp(data, kCaptureMagic, magic) != 0) {
        error = "not a capture file";
        return false;
    }
    if (got < kHeaderLengthAt + 4) {
        error = kCutInHeader;
        return false;
    }
    CaptureHeader& h = v.header;
    h.version = static_cast<uint16_t>(GetLe(data + kHeaderVersionAt, 2));
    if (h.version < kCaptureOldestVersion || h.version > kCaptureVersion) {
        // Two versions side by side read "1 and 2", a span "1 to 3".
        const char* const between = kCaptureVersion == kCaptureOldestVersion + 1 ? " and " : " to ";
        error = "capture format version " + std::to_string(h.version) + " is not known (this program reads versions " +
                std::to_string(kCaptureOldestVersion) + between + std::to_string(kCaptureVersion) + ")";
        return false;
    }
    const uint64_t length = GetLe(data + kHeaderLengthAt, 4);
    if (length > size) {
        error = kCutInHeader;
        return false;
    }
    if (length < kHeaderMinLength) {
        error = Damaged("its length " + std::to_string(length) + " is less than " + std::to_string(kHeaderMinLength));
        return false;
    }
    // A file that shrank after its size was taken reads short here: a cut, never a silent failure.
    uint32_t crc = 0;
    if (!HeaderCrc(v, length - 4, crc)) {
        error = kCutInHeader;
        return false;
    }
    data = Window(v, length - 4, 4, got);
    if (data == nullptr) return false;
    if (got < 4) {
        error = kCutInHeader;
        return false;
    }
    if (crc != GetLe(data, 4)) {
        error = Damaged("its checksum does not match");
        return false;
    }
    // The fixed part and the texts: whatever lies beyond them is for later versions.
    const size_t texts_end = length - 4;
    data = Window(v, 0, kHeaderFixedEnd + kMaxHeaderTexts, got);
    if (data == nullptr) return false;
    if (got < kHeaderFixedEnd) {
        error = kCutInHeader;
        return false;
    }
    h.start_unix_us = static_cast<int64_t>(GetLe(data + 14, 8));
    h.utc_offset_s = static_cast<int32_t>(static_cast<uint32_t>(GetLe(data + 22, 4)));
    h.baud = static_cast<uint32_t>(GetLe(data + 26, 4));
    h.data_bits = data[30];
    h.parity = static_cast<char>(data[31]);
    h.stop_bits = data[32];
    size_t pos = kHeaderFixedEnd;
    const size_t limit = texts_end < got ? texts_end : got;
    std::string why = ReadText(data, pos, limit, "device path", h.device);
    if (why.empty()) why = ReadText(data, pos, limit, "version text", h.program_version);
    if (!why.empty()) {
        error = Damaged(why);
        return false;
    }
    if (h.start_unix_us < kCaptureMinStartUs || h.start_unix_us > kCaptureMaxStartUs) {
        error = Damaged("its start time is not in the years 1 to 9999");
        return false;
    }
    if (h.utc_offset_s < -kCaptureMaxUtcOffsetS || h.utc_offset_s > kCaptureMaxUtcOffsetS) {
        error = Damaged("its UTC offset of " + std::to_string(h.utc_offset_s) + " s is more than a day");
        return false;
    }
    v.header_length = static_cast<size_t>(length);
    return true;
}

std::string Dropped(size_t from, size_t size, const char* why) {
    return std::to_string(size - from) + " bytes from offset " + std::to_string(from) + " left out: " + why;
}

// What is trusted so far.
struct Kept {
    size_t end;
    int64_t time_us;
    bool ended;
    CaptureClock clock;
};

void Scan(CaptureView& v) {
    const size_t size = v.size;
    size_t pos = v.header_length;
    v.checked_end = pos;
    int64_t time_us = 0;
    uint32_t crc = 0;
    CaptureClock clock{0, v.header.start_unix_us, v.header.utc_offset_s};
    CaptureClock checked_clock = clock;
    Kept kept{pos, 0, false, clock};
    // Before the last record that is not a checkpoint, and whether that record ends in a zero
    // byte: only it can reach into a run of zeros at the end (every tag is non-zero).
    Kept before_last = kept;
    bool last_ends_in_zero = false;
    bool ended = false;
    bool closed = false;        // the checkpoint after Ended is read: nothing more is the recording's
    const char* why = nullptr;  // why the rest is left out
    bool mismatch = false;
    bool after_end = false;
    CaptureRecord r;
    while (pos < size) {
        size_t got = 0;
        const uint8_t* p = Window(v, pos, kMaxRecordLength, got);
        if (p == nullptr) break;
        const Parse s = ParseRecord(p, got, pos, time_us, v.header.version, r);
        if (s != Parse::kOk) {
            why = s == Parse::kIncomplete ? "the last record is cut short" : "not a valid record";
            break;
        }
        // A recorder writes nothing after Ended but the checkpoint of its last sync: whatever
        // follows (another capture appended, damage) is not this recording's.
        if (closed || (ended && r.kind != CaptureRecordKind::kCheckpoint)) {
            why = "the recording ended before them";
            after_end = true;
            break;
        }
        if (r.kind == CaptureRecordKind::kCheckpoint) {
            crc = Crc32Update(crc, p, r.length - 4);
            if (crc != GetLe(p + r.length - 4, 4)) {
                // Whatever that checkpoint covers is suspect, unchecked records kept so far too.
                kept = {v.checked_end, v.end_time_us, v.ended, checked_clock};
                why = "a checkpoint does not match the records before it";
                mismatch = true;
                break;
            }
            crc = 0;
            v.checked_end = pos + r.length;
            v.end_time_us = r.time_us;
            v.ended = ended;
            checked_clock = clock;
            last_ends_in_zero = false;
            closed = ended;
        } else {
            crc = Crc32Update(crc, p, r.length);
            ended = ended || (r.kind == CaptureRecordKind::kEvent && r.event == LineEvent::kEnded);
            if (r.kind == CaptureRecordKind::kClock) clock = {r.time_us, r.wall_unix_us, r.utc_offset_s};
            before_last = kept;
            last_ends_in_zero = p[r.length - 1] == 0;
        }
        pos += r.length;
        time_us = r.time_us;
        kept = {pos, time_us, ended, clock};
    }
    // A read that failed left the rest unjudged (no reason for it): Open says why.
    if (ReadFailed(v)) return;
    size_t got = 0;
    const uint8_t* last = size > v.header_length ? Window(v, size - 1, 1, got) : nullptr;
    const bool ends_in_zero = last != nullptr && got == 1 && *last == 0;
    // The zeros explain a record cut short or invalid, never a checkpoint that does not match
    // nor records after the end.
    if (!mismatch && !after_end && ends_in_zero) {
        // A record whose end lies in the zero run that reaches the end of the file may have
        // zeros for data bytes: it is left out with the rest.
        if (last_ends_in_zero && ZerosToEnd(v, pos)) kept = before_last;
        if (kept.end < size) why = "the file ends in zero bytes, as a power cut leaves";
    }
    v.records_end = kept.end;
    v.end_time_us = kept.time_us;
    v.ended = kept.ended;
    v.last_clock = kept.clock;
    if (kept.end < size) v.warning = Dropped(kept.end, size, why);
}

// A read that failed anywhere is the reason, whatever the header or the records looked like.
bool Open(CaptureView& v, std::string& error) {
    const bool ok = ReadHeader(v, error);
    if (ok) Scan(v);
    if (ReadFailed(v)) {
        error = CaptureReadError(v);
        return false;
    }
    return ok;
}

}  // namespace

bool IsCapture(const uint8_t* data, size_t size) {
    return size >= sizeof kCaptureMagic && std::memcmp(data, kCaptureMagic, sizeof kCaptureMagic) == 0;
}

bool OpenCapture(const uint8_t* data, size_t size, CaptureView& v, std::string& error) {
    v = CaptureView{};
    v.data = data;
    v.size = size;
    return Open(v, error);
}

bool OpenCaptureFile(CaptureInput& in, CaptureView& v, std::string& error) {
    v = CaptureView{};
    v.input = &in;
    v.size = in.size;
    return Open(v, error);
}

bool OpenCapturePath(const std::string& path, CaptureInput& in, CaptureView& v, std::string& error) {
    return OpenCaptureInput(path, in, error) && OpenCaptureFile(in, v, error);
}

bool NextCaptureRecord(const CaptureView& v, CaptureCursor& cursor, CaptureRecord& r) {
    if (cursor.pos == 0) cursor = CaptureCursor{v.header_length, 0};
    if (cursor.pos >= v.records_end) return false;
    size_t got = 0;
    const uint8_t* p = Window(v, cursor.pos, kMaxRecordLength, got);
    if (p == nullptr) return false;
    if (got > v.records_end - cursor.pos) got = v.records_end - cursor.pos;
    if (ParseRecord(p, got, cursor.pos, cursor.time_us, v.header.version, r) != Parse::kOk) return false;
    cursor.pos += r.length;
    cursor.time_us = r.time_us;
    return true;
}

std::string CaptureReadError(const CaptureView& v) { return ReadFailed(v) ? std::strerror(v.input->error) : ""; }
