// The recorder's count of frames cuts a frame where the readers of its capture cut it: at a
// silence the display's read would have given up in, and where the line went away.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "log/read/capture_frames.h"
#include "log/record/record_tally.h"
#include "support/frames.h"

namespace {

TEST(RecordTallyTest, AFrameIsCutBySilencePastTheTimeOutAndByTheLineGoingAway) {
    const std::vector<uint8_t> frame = FrameBytes(147, 220);
    const std::vector<uint8_t> head(frame.begin(), frame.begin() + 2), rest(frame.begin() + 2, frame.end());
    const struct {
        const char* what;
        int64_t pause_us;  // between the frame's halves
        bool cut;          // the line went away between them
        uint64_t frames;
    } cases[] = {
        {"halves close together", 1000, false, 2},
        {"a pause as long as the time-out", kFrameGapUs, false, 2},
        {"a pause past the time-out", kFrameGapUs + 1, false, 1},
        {"the line lost between them", 1000, true, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        RecordTally t;
        TallyBytes(t, 1000, head.data(), head.size());
        if (k.cut) TallyCut(t);
        TallyBytes(t, 1000 + k.pause_us, rest.data(), rest.size());
        TallyBytes(t, 2000 + k.pause_us, frame.data(), frame.size());
        SplitTally(t);
        EXPECT_EQ(t.frames, k.frames);
        EXPECT_EQ(t.bytes, 8u);
    }
}

}  // namespace
