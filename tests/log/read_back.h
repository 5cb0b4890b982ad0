// A capture read back whole by the readers' own code, for tests to compare with what was sent.
//
//   ReadBack(path)   the capture's bytes with one arrival time each, its events and where they
//                    fell among the bytes; ok false with the reader's reason
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/capture_reader.h"

struct ReadCapture {
    bool ok = false;
    std::string error;    // when not ok
    std::string warning;  // a tail left out
    bool ended = false;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> times_us;  // one per byte
    std::vector<LineEvent> events;
    std::vector<size_t> event_at;  // how many bytes came before each event
};

inline ReadCapture ReadBack(const std::string& path) {
    ReadCapture c;
    std::vector<uint8_t> data;
    if (!LoadCaptureFile(path, data, c.error)) return c;
    CaptureView v;
    if (!OpenCapture(data.data(), data.size(), v, c.error)) return c;
    c.ok = true;
    c.warning = v.warning;
    c.ended = v.ended;
    CaptureCursor cur{};
    CaptureRecord r;
    while (NextCaptureRecord(v, cur, r)) {
        if (r.kind == CaptureRecordKind::kBytes) {
            c.bytes.insert(c.bytes.end(), r.bytes, r.bytes + r.size);
            c.times_us.insert(c.times_us.end(), r.size, r.time_us);
        } else if (r.kind == CaptureRecordKind::kEvent) {
            c.events.push_back(r.event);
            c.event_at.push_back(c.bytes.size());
        }
    }
    return c;
}
