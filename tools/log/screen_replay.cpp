// The display's picture at a moment of a capture: see screen_replay.h.
#include "screen_replay.h"

#include "app/program.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// Records that follow each other at the line's pace go to the line as one burst: the line
// queues a burst behind the one before anyway, so the bytes complete at the same moments.
void ScriptLine(const CaptureView& capture, int64_t until_ns) {
    std::vector<uint8_t> burst;
    int64_t burst_start_ns = 0;
    auto flush = [&] {
        if (!burst.empty()) VirtualSendAtNs(burst_start_ns, burst);
        burst.clear();
    };
    CaptureCursor cursor{};
    CaptureRecord r;
    while (NextCaptureRecord(capture, cursor, r)) {
        if (r.kind != CaptureRecordKind::Bytes || r.size == 0) continue;
        const int64_t start_ns = r.time_us * 1000 - static_cast<int64_t>(r.size) * kVirtualByteNs;
        if (start_ns > until_ns) break;
        const int64_t burst_end_ns = burst_start_ns + static_cast<int64_t>(burst.size()) * kVirtualByteNs;
        if (burst.empty() || start_ns > burst_end_ns) {
            flush();
            burst_start_ns = start_ns;
        }
        burst.insert(burst.end(), r.bytes, r.bytes + r.size);
    }
    flush();
}

}  // namespace

bool ReplayScreenAt(const CaptureView& capture, int64_t at_us, bool lambda, ScreenRaster& raster) {
    VirtualReset();
    const int64_t at_ns = at_us * 1000;
    ScriptLine(capture, at_ns);
    if (lambda) VirtualKey(0, 'L');
    VirtualSnapshotAt(at_ns, &raster);
    // Past the moment the program is stopped by the simulated machine's break (its time limit).
    VirtualSetTimeLimitMs(static_cast<double>(at_ns) / 1e6);
    RunProgram();
    return VirtualSnapshotTaken();
}
