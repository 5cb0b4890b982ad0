// A capture split into frames: see capture_frames.h.
#include "capture_frames.h"

#include <algorithm>

#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "link/frame_stream.h"
#include "link/sensor_line.h"
#include "platform/pc_machine.h"

const int64_t kFrameGapUs = TickStartNs(kByteTimeoutTicks) / 1000;

namespace {

struct Splitter {
    FrameStream stream{};
    int64_t last_byte_us = 0;
    bool any_byte = false;
    DecodedRow partial{};  // the bytes of the frame being collected, in case it is cut
};

void CutPartial(Splitter& s, std::vector<DecodedRow>& rows, int64_t time_us) {
    if (s.stream.have == 0) return;
    DecodedRow row{};
    row.time_us = time_us;
    row.status = RowStatus::kCut;
    row.size = static_cast<uint8_t>(s.stream.have);
    for (int i = 0; i < s.stream.have; ++i) row.bytes[i] = s.stream.frame[i + 1];
    rows.push_back(row);
    s.stream.have = 0;
}

// A silence from `from` to `to` (exclusive of bytes) that outlasts the display's read.
void NoteSilence(DecodedCapture& d, int64_t from_us, int64_t to_us) {
    if (to_us - from_us > kFrameGapUs) d.offline.push_back({from_us + kFrameGapUs, to_us});
}

void Feed(Splitter& s, DecodedCapture& d, int64_t time_us, uint8_t byte) {
    std::vector<DecodedRow>& rows = d.rows;
    ++d.byte_count;
    if (s.stream.have > 0 && time_us - s.last_byte_us > kFrameGapUs) CutPartial(s, rows, s.last_byte_us + kFrameGapUs);
    NoteSilence(d, s.any_byte ? s.last_byte_us : 0, time_us);
    s.any_byte = true;
    s.last_byte_us = time_us;
    SensorFrame frame{};
    StreamItem item = FeedFrameStream(s.stream, byte, frame);
    if (item == StreamItem::kNone) return;
    DecodedRow row{};
    row.time_us = time_us;
    if (item == StreamItem::kGarbage) {
        row.status = RowStatus::kGarbage;
        row.size = 1;
        row.bytes[0] = byte;
    } else {
        row.status = item == StreamItem::kAccepted ? RowStatus::kOk : RowStatus::kRefused;
        row.size = 4;
        for (int i = 0; i < 4; ++i) row.bytes[i] = frame[i + 1];
    }
    rows.push_back(row);
}

void FindWarmup(DecodedCapture& d) {
    const DecodedRow* warm = nullptr;  // the warm-up frame whose time is being counted
    auto close = [&](int64_t until_us) {
        if (warm == nullptr) return;
        const int64_t to = std::min(until_us, warm->time_us + kFrameGapUs);
        if (!d.warmup.empty() && d.warmup.back().to_us >= warm->time_us) {
            d.warmup.back().to_us = std::max(d.warmup.back().to_us, to);
        } else {
            d.warmup.push_back({warm->time_us, to});
        }
        warm = nullptr;
    };
    for (const DecodedRow& row : d.rows) {
        if (row.status != RowStatus::kOk) continue;
        close(row.time_us);
        if (row.bytes[1] == kWarmupAfr) warm = &row;
    }
    close(d.end_us);
}

}  // namespace

bool LoadDecodedCapture(const std::string& path, DecodedCapture& d, std::string& problem) {
    d = DecodedCapture{};
    std::vector<uint8_t> data;
    if (!LoadCaptureFile(path, data, problem)) return false;
    CaptureView view;
    if (!OpenCapture(data.data(), data.size(), view, problem)) return false;
    d.header = view.header;
    d.warning = view.warning;
    d.ended = view.ended;
    d.end_us = view.end_time_us;
    // Four bytes a frame, and few records hold fewer than a frame: a fair first guess.
    d.rows.reserve((view.records_end - view.header_length) / 4);
    Splitter s;
    CaptureCursor cursor{};
    CaptureRecord r;
    while (NextCaptureRecord(view, cursor, r)) {
        if (r.kind == CaptureRecordKind::Bytes) {
            for (size_t i = 0; i < r.size; ++i) Feed(s, d, r.time_us, r.bytes[i]);
        } else if (r.kind == CaptureRecordKind::Event) {
            // A line that went away mid-frame never delivers the rest of it.
            if (r.event != LineEvent::Opened) CutPartial(s, d.rows, r.time_us);
            DecodedRow row{};
            row.time_us = r.time_us;
            row.status = RowStatus::kEvent;
            row.event = r.event;
            d.rows.push_back(row);
        }
    }
    if (d.end_us < s.last_byte_us) d.end_us = s.last_byte_us;
    CutPartial(s, d.rows, d.end_us);
    NoteSilence(d, s.any_byte ? s.last_byte_us : 0, d.end_us);
    FindWarmup(d);
    return true;
}

const char* RowStatusName(const DecodedRow& row) {
    switch (row.status) {
        case RowStatus::kOk: return "ok";
        case RowStatus::kRefused: return "refused";
        case RowStatus::kGarbage: return "garbage";
        case RowStatus::kCut: return "cut";
        case RowStatus::kEvent: return LineEventName(row.event);
    }
    return "?";
}
