// The display's picture at a moment of a capture: see screen_replay.h.
#include "log/read/screen_replay.h"

#include "app/program.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// The capture's records of bytes handed to the line as the program's time reaches them, up to
// the moment asked for: what is held is the records not yet due, never the whole capture.
struct LineFeeder {
    const CaptureView* capture;
    CaptureCursor cursor;
    int64_t last_ns;  // no record starting later is sent
};

void FeedLine(void* context, int64_t until_ns) {
    LineFeeder& f = *static_cast<LineFeeder*>(context);
    for (;;) {
        CaptureCursor at = f.cursor;
        CaptureRecord r;
        if (!NextCaptureRecord(*f.capture, at, r)) return;
        if (r.kind == CaptureRecordKind::kBytes && r.size > 0) {
            const int64_t start_ns = r.time_us * 1000 - static_cast<int64_t>(r.size) * kVirtualByteNs;
            // Records that follow each other at the line's pace queue one behind the other, so
            // the bytes complete at the same moments as one burst's would.
            if (start_ns > until_ns || start_ns > f.last_ns) return;
            VirtualSendAtNs(start_ns, r.bytes, r.size);
        }
        f.cursor = at;
    }
}

}  // namespace

bool ReplayScreenAt(const CaptureView& capture, int64_t at_us, bool lambda, ScreenRaster& raster) {
    VirtualReset();
    const int64_t at_ns = at_us * 1000;
    LineFeeder feeder{&capture, CaptureCursor{}, at_ns};
    VirtualFeedLine(FeedLine, &feeder);
    if (lambda) VirtualKey(0, 'L');
    VirtualSnapshotAt(at_ns, &raster);
    // Past the moment the program is stopped by the simulated machine's break (its time limit).
    VirtualSetTimeLimitMs(static_cast<double>(at_ns) / 1e6);
    RunProgram();
    VirtualFeedLine(nullptr, nullptr);
    return VirtualSnapshotTaken();
}
