// The display's reading at a moment of a capture: see merge_readings.h.
#include "merge_readings.h"

#include <algorithm>

#include "link/frame_receiver.h"
#include "reading_texts.h"

void MakeReadingTrack(const DecodedCapture& d, ReadingTrack& track) {
    track = ReadingTrack{};
    for (const DecodedRow& row : d.rows) {
        if (row.status != RowStatus::kOk) continue;
        track.times_us.push_back(row.time_us);
        track.afr.push_back(row.bytes[1]);
        track.supply.push_back(row.bytes[2]);
    }
    track.offline = d.offline;
    track.end_us = d.end_us;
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
