#include "record_tally.h"

#include <cinttypes>
#include <cstdio>

#include "measure/reading.h"

void TallyBytes(RecordTally& t, const uint8_t* bytes, size_t n) {
    t.bytes += n;
    t.unsplit.insert(t.unsplit.end(), bytes, bytes + n);
}

void SplitTally(RecordTally& t) {
    SensorFrame f;
    for (const uint8_t b : t.unsplit) {
        if (FeedFrameStream(t.stream, b, f) != StreamItem::kAccepted) continue;
        t.frames++;
        t.latest = f;
    }
    t.unsplit.clear();
}

std::string ElapsedText(int64_t seconds) {
    char text[32];
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, m, s);
    }
    return text;
}

std::string ReadingText(const RecordTally& t) {
    if (t.frames == 0) return "no frame yet";
    // The display's own conversion of the frame, limits included. This program's Frame is
    // nobody else's: record runs no display of its own.
    Frame = t.latest;
    if (SensorWarmingUp()) return "warming up";
    char text[16];
    std::snprintf(text, sizeof text, "AFR %.1f", ReadoutAfr());
    return text;
}

std::string StatusText(const RecordTally& t, int64_t seconds, const std::string& line) {
    char text[160];
    std::snprintf(text, sizeof text, "%s  %" PRIu64 " bytes  %" PRIu64 " frames  %s  ",
                  ElapsedText(seconds).c_str(), t.bytes, t.frames, ReadingText(t).c_str());
    return text + line;
}
