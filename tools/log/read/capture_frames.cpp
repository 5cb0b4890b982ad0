// A capture split into frames: see capture_frames.h.
#include "log/read/capture_frames.h"

#include <algorithm>

#include "link/frame_stream.h"
#include "link/sensor_line.h"
#include "log/read/reading_texts.h"
#include "platform/pc_machine.h"

const int64_t kFrameGapUs = TickStartNs(kByteTimeoutTicks) / 1000;

namespace {

struct Splitter {
    const FrameSink* sink;
    FrameStream stream{};
    int64_t last_byte_us = 0;
    bool any_byte = false;
    // Where the silence before the first byte begins: the line's first opening, time 0 when no
    // event says when (a recorder's capture begins a moment before its line opens, or long
    // before, while the device is waited for: no controller was silent then).
    bool opened = false;
    int64_t silent_from_us = 0;
    int64_t byte_count = 0;
    bool stopped = false;  // the sink said stop
    // The warm-up frame whose time is being counted, and the span not yet handed on (a later
    // warm-up frame may extend it).
    bool warm = false;
    int64_t warm_us = 0;
    bool pending = false;
    TimeSpan warmup{};
};

void Emit(Splitter& s, const DecodedRow& row) {
    if (!s.stopped && s.sink->row != nullptr && !s.sink->row(s.sink->context, row)) s.stopped = true;
}

void CloseWarmup(Splitter& s, int64_t until_us) {
    if (!s.warm) return;
    const int64_t to = std::min(until_us, s.warm_us + kFrameGapUs);
    if (s.pending && s.warmup.to_us >= s.warm_us) {
        s.warmup.to_us = std::max(s.warmup.to_us, to);
    } else {
        if (s.pending && s.sink->warmup != nullptr) s.sink->warmup(s.sink->context, s.warmup);
        s.warmup = {s.warm_us, to};
        s.pending = true;
    }
    s.warm = false;
}

void Accepted(Splitter& s, const DecodedRow& row) {
    CloseWarmup(s, row.time_us);
    if (row.bytes[1] == kWarmupAfr) {
        s.warm = true;
        s.warm_us = row.time_us;
    }
}

void CutPartial(Splitter& s, int64_t time_us) {
    if (s.stream.have == 0) return;
    DecodedRow row{};
    row.time_us = time_us;
    row.status = RowStatus::kCut;
    row.size = static_cast<uint8_t>(s.stream.have);
    for (int i = 0; i < s.stream.have; ++i) row.bytes[i] = s.stream.frame[i + 1];
    Emit(s, row);
    s.stream.have = 0;
}

// A silence from `from` to `to` (exclusive of bytes) that outlasts the display's read.
void NoteSilence(Splitter& s, int64_t from_us, int64_t to_us) {
    if (to_us - from_us > kFrameGapUs && s.sink->offline != nullptr) {
        s.sink->offline(s.sink->context, {from_us + kFrameGapUs, to_us});
    }
}

// The display's read times out a gap after the last byte: an open frame is cut there before
// whatever comes later, so that its row keeps time order with the events and takes the clock
// setting of its own moment.
void CutAtGap(Splitter& s, int64_t time_us) {
    if (s.stream.have > 0 && time_us - s.last_byte_us > kFrameGapUs) CutPartial(s, s.last_byte_us + kFrameGapUs);
}

void Feed(Splitter& s, int64_t time_us, uint8_t byte) {
    ++s.byte_count;
    NoteSilence(s, s.any_byte ? s.last_byte_us : s.silent_from_us, time_us);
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
    if (row.status == RowStatus::kOk) Accepted(s, row);
    Emit(s, row);
}

}  // namespace

bool OpenDecodedInput(const std::string& path, DecodedInput& in, std::string& problem) {
    CloseCaptureInput(in.input);
    in.byte_count = 0;
    return OpenCapturePath(path, in.input, in.view, problem);
}

bool WalkDecodedCapture(DecodedInput& in, const FrameSink& sink, std::string& problem) {
    Splitter s{&sink};
    const int64_t end_us = in.view.end_time_us;  // no byte is later than the last record
    CaptureCursor cursor{};
    CaptureRecord r;
    in.clock = HeaderClock(in.view.header);
    while (!s.stopped && NextCaptureRecord(in.view, cursor, r)) {
        CutAtGap(s, r.time_us);
        if (r.kind == CaptureRecordKind::kBytes) {
            for (size_t i = 0; i < r.size; ++i) Feed(s, r.time_us, r.bytes[i]);
        } else if (r.kind == CaptureRecordKind::kEvent) {
            // A line that went away mid-frame never delivers the rest of it.
            if (r.event != LineEvent::kOpened) CutPartial(s, r.time_us);
            if (r.event == LineEvent::kOpened && !s.opened && !s.any_byte) s.silent_from_us = r.time_us;
            if (r.event == LineEvent::kOpened) s.opened = true;
            DecodedRow row{};
            row.time_us = r.time_us;
            row.status = RowStatus::kEvent;
            row.event = r.event;
            Emit(s, row);
        } else if (r.kind == CaptureRecordKind::kClock) {
            in.clock = {r.time_us, r.wall_unix_us, r.utc_offset_s};
        }
    }
    in.byte_count = s.byte_count;
    if (s.stopped) return false;
    problem = CaptureReadError(in.view);
    if (!problem.empty()) return false;
    CutAtGap(s, end_us);
    CutPartial(s, end_us);
    NoteSilence(s, s.any_byte ? s.last_byte_us : s.silent_from_us, end_us);
    CloseWarmup(s, end_us);
    if (s.pending && sink.warmup != nullptr) sink.warmup(sink.context, s.warmup);
    return !s.stopped;
}

bool LoadDecodedCapture(const std::string& path, DecodedCapture& d, std::string& problem) {
    d = DecodedCapture{};
    DecodedInput in;
    if (!OpenDecodedInput(path, in, problem)) return false;
    d.header = in.view.header;
    d.warning = in.view.warning;
    d.ended = in.view.ended;
    d.end_us = in.view.end_time_us;
    d.last_clock = in.view.last_clock;
    FrameSink sink;
    sink.context = &d;
    sink.row = [](void* c, const DecodedRow& row) {
        static_cast<DecodedCapture*>(c)->rows.push_back(row);
        return true;
    };
    sink.offline = [](void* c, const TimeSpan& span) { static_cast<DecodedCapture*>(c)->offline.push_back(span); };
    sink.warmup = [](void* c, const TimeSpan& span) { static_cast<DecodedCapture*>(c)->warmup.push_back(span); };
    const bool ok = WalkDecodedCapture(in, sink, problem);
    d.byte_count = in.byte_count;
    return ok;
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
