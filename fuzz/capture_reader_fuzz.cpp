// The capture reader against any file content: it returns in bounded time, and every record it
// gives lies whole inside the trusted part of the buffer, one after the other, in time order,
// never later than the longest recording, and after the ended event nothing but its
// checkpoint. The seeds include captures crafted against the format's extremes (times near
// 2^63 us, lying headers). libFuzzer hands over a buffer of exactly the input's size, so
// AddressSanitizer sees any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "capture/capture_reader.h"

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CaptureView v;
    std::string error;
    if (!OpenCapture(data, size, v, error)) {
        Require(!error.empty());
        return 0;
    }
    Require(v.header_length <= v.checked_end && v.checked_end <= v.records_end && v.records_end <= size);
    Require(v.warning.empty() == (v.records_end == size));
    CaptureCursor c;
    CaptureRecord r;
    size_t at = v.header_length;
    int64_t time_us = 0;
    bool ended = false;
    int after_end = 0;  // records after Ended: its checkpoint at most
    while (NextCaptureRecord(v, c, r)) {
        Require(r.offset == at && r.length > 0 && r.length <= v.records_end - at);
        if (ended) Require(++after_end == 1 && r.kind == CaptureRecordKind::kCheckpoint);
        Require(r.time_us >= time_us && r.time_us <= kCaptureMaxTimeUs);
        if (r.kind == CaptureRecordKind::kBytes) {
            Require(r.size > 0 && r.bytes > data + r.offset && r.bytes + r.size == data + r.offset + r.length);
        }
        ended = ended || (r.kind == CaptureRecordKind::kEvent && r.event == LineEvent::kEnded);
        at += r.length;
        time_us = r.time_us;
    }
    Require(at == v.records_end);
    Require(time_us == v.end_time_us);
    Require(ended == v.ended);
    return 0;
}
