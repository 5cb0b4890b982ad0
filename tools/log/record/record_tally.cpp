// What the recorder tells the user: see record_tally.h.
#include "log/record/record_tally.h"

#include <cinttypes>
#include <cstdio>

#include "log/read/capture_frames.h"
#include "measure/reading.h"

void TallyBytes(RecordTally& t, int64_t at_us, const uint8_t* bytes, size_t n) {
    // An empty chunk leaves last_byte_us alone, so it can't shorten a silence that is being
    // measured.
    if (n == 0) return;
    // The silence is judged before the new bytes are appended, so that the cut lands between the
    // old bytes and these. A last_byte_us of -1 means no byte has come yet, and a gap of exactly
    // kFrameGapUs doesn't cut.
    if (t.last_byte_us >= 0 && at_us - t.last_byte_us > kFrameGapUs) TallyCut(t);
    t.last_byte_us = at_us;
    t.bytes += n;
    t.unsplit.insert(t.unsplit.end(), bytes, bytes + n);
}

void TallyCut(RecordTally& t) {
    // A lost line followed by a long silence would mark the same place twice; one mark is kept,
    // and cuts stay in increasing order.
    if (t.cuts.empty() || t.cuts.back() != t.unsplit.size()) t.cuts.push_back(t.unsplit.size());
}

void SplitTally(RecordTally& t) {
    SensorFrame f;
    size_t next_cut = 0;
    // Runs one step past the last byte, so that a cut made after it still resets t.stream before
    // the next call's bytes. Without such a cut, a frame begun here can be completed by the next
    // call.
    for (size_t i = 0; i <= t.unsplit.size(); ++i) {
        for (; next_cut < t.cuts.size() && t.cuts[next_cut] == i; ++next_cut) t.stream.have = 0;
        if (i == t.unsplit.size()) break;
        if (FeedFrameStream(t.stream, t.unsplit[i], f) != StreamItem::kAccepted) continue;
        t.frames++;
        t.latest = f;
    }
    t.unsplit.clear();
    t.cuts.clear();
}

std::string ElapsedText(int64_t seconds) {
    char text[32];
    // 3725 seconds give h 1, m 2, s 5: "1:02:05".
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
    // The display's own conversion of the frame, limits included.
    if (SensorWarmingUp(t.latest)) return "warming up";
    char text[16];
    std::snprintf(text, sizeof text, "AFR %.1f", ReadoutAfr(t.latest));
    return text;
}

std::string StatusText(const RecordTally& t, int64_t seconds, const std::string& line) {
    char text[160];
    std::snprintf(text, sizeof text, "%s  %" PRIu64 " bytes  %" PRIu64 " frames  %s  ", ElapsedText(seconds).c_str(),
                  t.bytes, t.frames, ReadingText(t).c_str());
    // Appended outside the buffer, so line is not subject to its 160 bytes.
    return text + line;
}
