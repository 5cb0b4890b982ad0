// A capture played with its recorded timing: see capture_play.h.
#include "sim/capture_play.h"

#include <limits>
#include <utility>

#include "sim/pacer.h"

namespace {

constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kMaxSpanUs = 1000000000LL * 1000000;  // 1e9 s, as the longest run
constexpr int64_t kLongAgo = std::numeric_limits<int64_t>::min() / 2;

bool NextBytesRecord(const CaptureView& v, CaptureCursor& c, CaptureRecord& r) {
    while (NextCaptureRecord(v, c, r)) {
        if (r.kind == CaptureRecordKind::kBytes) return true;
    }
    return false;
}

// The record of bytes after the one at c in round, starting over when looping.
bool FindNext(const CapturePlay& p, CaptureCursor& c, uint64_t& round, CaptureRecord& r) {
    if (NextBytesRecord(p.view, c, r)) return true;
    if (!p.loop || p.period_ns == 0) return false;
    c = CaptureCursor{};
    ++round;
    return NextBytesRecord(p.view, c, r);
}

int64_t PlayNs(const CapturePlay& p, const CaptureRecord& r, uint64_t round) {
    return (r.time_us - p.first_us) * kNsPerUs + static_cast<int64_t>(round) * p.period_ns;
}

void FindNextToSend(CapturePlay& p) {
    p.has_next = FindNext(p, p.cursor, p.round, p.next);
    if (p.has_next) p.next_bytes.assign(p.next.bytes, p.next.bytes + p.next.size);
}

// The capture's first pass: where its bytes start and how long a round lasts.
bool Prepare(CapturePlay& p, bool loop, std::string& error) {
    p.loop = loop;
    CaptureCursor c;
    CaptureRecord r;
    int64_t last_us = 0;
    size_t last_size = 0;
    bool any = false;
    while (NextBytesRecord(p.view, c, r)) {
        if (!any) p.first_us = r.time_us;
        any = true;
        last_us = r.time_us;
        last_size = r.size;
    }
    error = CaptureReadError(p.view);
    if (!error.empty()) return false;
    if (any && last_us - p.first_us > kMaxSpanUs) {
        error = "the capture spans more than 1e9 seconds";
        return false;
    }
    if (any) {
        p.period_ns =
            (last_us - p.first_us) * kNsPerUs + static_cast<int64_t>(last_size) * kNsPerSecond / kByteSlotsPerSecond;
    }
    p.last_ns = kLongAgo;
    FindNextToSend(p);
    return true;
}

}  // namespace

bool StartCapturePlay(CapturePlay& p, std::vector<uint8_t> file, bool loop, std::string& error) {
    CloseCaptureInput(p.input);
    p = CapturePlay{};
    p.file = std::move(file);
    return OpenCapture(p.file.data(), p.file.size(), p.view, error) && Prepare(p, loop, error);
}

bool StartCapturePlayFile(CapturePlay& p, const std::string& path, bool loop, std::string& error) {
    CloseCaptureInput(p.input);
    p = CapturePlay{};
    return OpenCapturePath(path, p.input, p.view, error) && Prepare(p, loop, error);
}

bool FileIsCapture(const std::string& path) {
    CaptureInput in;
    std::string error;
    if (!OpenCaptureInput(path, in, error)) return false;
    size_t got = 0;
    const uint8_t* head = CaptureWindow(in, 0, sizeof kCaptureMagic, got);
    const bool capture = head != nullptr && IsCapture(head, got);
    CloseCaptureInput(in);
    return capture;
}

void TakeDueCaptureBytes(CapturePlay& p, int64_t elapsed_ns, std::vector<uint8_t>& out) {
    out.clear();
    while (p.has_next) {
        const int64_t t = PlayNs(p, p.next, p.round);
        if (t > elapsed_ns) break;
        if (t >= elapsed_ns - kLateNs) out.insert(out.end(), p.next_bytes.begin(), p.next_bytes.end());
        p.last_ns = t;
        FindNextToSend(p);
    }
}

int64_t NextCaptureWakeNs(const CapturePlay& p, int64_t elapsed_ns) {
    const int64_t batch = NextBatchNs(elapsed_ns);
    if (!p.has_next) return batch;
    // The first record due before the batch time that ends or starts a silence is sent on time;
    // the records due before it go with it.
    CaptureCursor c = p.cursor;
    uint64_t round = p.round;
    int64_t before = p.last_ns;
    int64_t t = PlayNs(p, p.next, round);
    while (t < batch) {
        CaptureRecord after;
        const bool more = FindNext(p, c, round, after);
        const int64_t t_after = more ? PlayNs(p, after, round) : 0;
        if (t > elapsed_ns && (t - before >= kBatchNs || !more || t_after - t >= kBatchNs)) return t;
        if (!more) break;
        before = t;
        t = t_after;
    }
    return batch;
}

bool CaptureHasBytes(const CapturePlay& p) { return p.period_ns > 0; }
