// The display's reading at a moment of a capture: see merge_readings.h.
#include "log/merge/merge_readings.h"

#include <algorithm>

#include "link/frame_receiver.h"
#include "log/read/reading_texts.h"

namespace {

void AddOffline(ReadingTrack& track, const TimeSpan& span) {
    if (span.to_us <= span.from_us) return;
    if (!track.offline.empty() && span.from_us <= track.offline.back().to_us)
        track.offline.back().to_us = std::max(track.offline.back().to_us, span.to_us);
    else track.offline.push_back(span);
}

// Between the drives, and in the later one until its first reading, nothing was seen: the last
// frame of the drive before is not what the display showed then. The part's own spans wait for
// that stretch, so that the spans stay in order.
void CloseGap(TrackPart& part, int64_t until_us) {
    part.seen = true;
    if (part.later) AddOffline(*part.track, {part.before_end_us, until_us});
    for (const TimeSpan& s : part.pending) AddOffline(*part.track, s);
    part.pending.clear();
}

}  // namespace

void StartTrackPart(ReadingTrack& track, int64_t shift_us, TrackPart& part) {
    part = TrackPart{&track, shift_us, track.end_us, !track.times_us.empty() || track.end_us > 0, false, {}};
    if (!part.later) part.seen = true;
}

void TrackRow(TrackPart& part, const DecodedRow& row) {
    if (row.status != RowStatus::kOk) return;
    const int64_t us = row.time_us + part.shift_us;
    if (!part.seen) CloseGap(part, us);
    part.track->times_us.push_back(us);
    part.track->afr.push_back(row.bytes[1]);
    part.track->supply.push_back(row.bytes[2]);
}

void TrackOffline(TrackPart& part, const TimeSpan& span) {
    const TimeSpan s{span.from_us + part.shift_us, span.to_us + part.shift_us};
    if (part.seen) AddOffline(*part.track, s);
    else part.pending.push_back(s);
}

void EndTrackPart(TrackPart& part, int64_t end_us) {
    if (!part.seen) CloseGap(part, end_us + part.shift_us);
    part.track->end_us = end_us + part.shift_us;
}

WidebandReading ReadingAt(const ReadingTrack& track, int64_t capture_us) {
    WidebandReading r{0, 0, 0, false, true, 0, 0};
    if (capture_us < 0 || capture_us > track.end_us) return r;
    const auto frame = std::upper_bound(track.times_us.begin(), track.times_us.end(), capture_us);
    if (frame == track.times_us.begin()) return r;
    // The span whose start is the last at or before the moment.
    const auto span = std::upper_bound(track.offline.begin(), track.offline.end(), capture_us,
                                       [](int64_t us, const TimeSpan& s) { return us < s.from_us; });
    if (span != track.offline.begin() && capture_us < (span - 1)->to_us) return r;
    const size_t i = static_cast<size_t>(frame - track.times_us.begin()) - 1;
    const FrameTexts& t = ReadingTexts();
    r.offline = false;
    r.afr = track.afr[i];
    r.supply = track.supply[i];
    r.warmup = r.afr == kWarmupAfr;
    r.volts_tenths = t.supply_tenths[r.supply];
    if (!r.warmup) {
        r.afr_tenths = t.afr_tenths[r.afr];
        r.lambda_hundredths = t.lambda_hundredths[r.afr];
    }
    return r;
}

namespace {

bool NoMixture(const WidebandReading& r) { return r.offline || r.warmup; }

}  // namespace

const std::string& AfrText(const WidebandReading& r) { return NoMixture(r) ? kNoAfrText : ReadingTexts().afr[r.afr]; }

const std::string& LambdaText(const WidebandReading& r) {
    return NoMixture(r) ? kNoLambdaText : ReadingTexts().lambda[r.afr];
}

const std::string& VoltsText(const WidebandReading& r) {
    static const std::string zero = "0.0";  // no supply offline
    return r.offline ? zero : ReadingTexts().supply[r.supply];
}
