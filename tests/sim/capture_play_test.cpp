// A capture played in simulated time: every byte at its recorded moment (within a batch),
// the edges of every silence exactly, in order, once or round and round.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "sim/capture_play.h"
#include "sim/pacer.h"

namespace {

constexpr int64_t kUs = 1000;  // ns

struct Arrival {
    int64_t time_us;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Capture(const std::vector<Arrival>& arrivals) {
    CaptureEncoder e;
    CaptureHeader h;
    h.device = "/dev/ttyUSB0";
    StartCaptureEncoder(e, h);
    EncodeEvent(e, 0, LineEvent::kOpened);
    for (const Arrival& a : arrivals) EncodeBytes(e, a.time_us, a.bytes.data(), a.bytes.size());
    EncodeEvent(e, arrivals.back().time_us, LineEvent::kEnded);
    EncodeCheckpoint(e, arrivals.back().time_us);
    return e.out;
}

struct Sent {
    int64_t at_ns;
    uint8_t byte;
};

// What the simulator's loop sends when it wakes exactly when asked, up to end_ns.
std::vector<Sent> Play(CapturePlay& p, int64_t end_ns, size_t* wakes = nullptr) {
    std::vector<Sent> sent;
    std::vector<uint8_t> out;
    size_t n = 0;
    for (int64_t t = 0; t <= end_ns; t = NextCaptureWakeNs(p, t), ++n) {
        TakeDueCaptureBytes(p, t, out);
        for (uint8_t b : out) sent.push_back({t, b});
    }
    if (wakes) *wakes = n;
    return sent;
}

// Byte-at-a-time stretches, a chunk, a lost line of 700 ms, and a short pause of 10 ms.
std::vector<Arrival> ADrive() {
    std::vector<Arrival> a;
    int64_t t = 250000;  // the first bytes came a while after the line was opened
    for (int i = 0; i < 200; ++i) a.push_back({t += 1042, {static_cast<uint8_t>(i)}});
    a.push_back({t += 25000, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9}});
    t += 700000;
    for (int i = 0; i < 50; ++i) a.push_back({t += 1042, {static_cast<uint8_t>(0xB0 + i)}});
    t += 10000;
    for (int i = 0; i < 50; ++i) a.push_back({t += 1042, {static_cast<uint8_t>(0x30 + i)}});
    return a;
}

TEST(CapturePlayTest, BytesComeAtTheirRecordedTimesAndSilencesKeepTheirLength) {
    const std::vector<Arrival> arrivals = ADrive();
    CapturePlay p;
    std::string error;
    ASSERT_TRUE(StartCapturePlay(p, Capture(arrivals), false, error)) << error;
    size_t wakes = 0;
    const int64_t end_ns = 2 * kNsPerSecond;
    const std::vector<Sent> sent = Play(p, end_ns, &wakes);

    std::vector<Sent> want;  // each byte at its moment, counted from the first
    for (const Arrival& a : arrivals) {
        for (uint8_t b : a.bytes) want.push_back({(a.time_us - arrivals[0].time_us) * kUs, b});
    }
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].byte, want[i].byte) << i;
        ASSERT_GE(sent[i].at_ns, want[i].at_ns) << i;
        ASSERT_LT(sent[i].at_ns, want[i].at_ns + kBatchNs) << i;
        const bool after_gap = i == 0 || want[i].at_ns - want[i - 1].at_ns >= kBatchNs;
        const bool before_gap = i + 1 == want.size() || want[i + 1].at_ns - want[i].at_ns >= kBatchNs;
        if (after_gap || before_gap) {
            EXPECT_EQ(sent[i].at_ns, want[i].at_ns) << "byte " << i << " next to a silence";
        }
    }
    // A batch every 25 ms, and at most two more for each silence.
    EXPECT_LE(wakes, static_cast<size_t>(end_ns / kBatchNs) + 1 + 2 * 3);
}

TEST(CapturePlayTest, LoopStartsAgainAfterTheLastRecord) {
    const std::vector<Arrival> arrivals = {{1000, {1}}, {2042, {2}}, {500000, {3, 4}}};
    CapturePlay p;
    std::string error;
    ASSERT_TRUE(StartCapturePlay(p, Capture(arrivals), true, error)) << error;
    const int64_t period_ns = 499000 * kUs + 2 * kNsPerSecond / 960;
    const std::vector<Sent> sent = Play(p, 3 * period_ns - 1);
    ASSERT_EQ(sent.size(), 12u);
    const int64_t offsets[] = {0, 1042 * kUs, 499000 * kUs, 499000 * kUs};
    for (size_t i = 0; i < sent.size(); ++i) {
        const int64_t due = static_cast<int64_t>(i / 4) * period_ns + offsets[i % 4];
        EXPECT_EQ(sent[i].byte, (i % 4) + 1) << i;
        EXPECT_GE(sent[i].at_ns, due) << i;
        EXPECT_LT(sent[i].at_ns, due + kBatchNs) << i;
        if (i % 4 >= 1) {
            EXPECT_EQ(sent[i].at_ns, due) << i << ": next to the silence";  // the 2nd starts it
        }
    }
}

// After a stall, what is long overdue is passed over, as the pacer does for the other scenarios.
TEST(CapturePlayTest, ALateWakeSendsOnlyTheRecentBytes) {
    std::vector<Arrival> arrivals;
    for (int i = 0; i < 2000; ++i) arrivals.push_back({i * 1042LL, {static_cast<uint8_t>(i)}});
    CapturePlay p;
    std::string error;
    ASSERT_TRUE(StartCapturePlay(p, Capture(arrivals), false, error)) << error;
    std::vector<uint8_t> out, want;
    const int64_t stalled_ns = kNsPerSecond;
    for (const Arrival& a : arrivals) {
        const int64_t at = a.time_us * kUs;
        if (at >= stalled_ns - kLateNs && at <= stalled_ns) want.push_back(a.bytes[0]);
    }
    TakeDueCaptureBytes(p, stalled_ns, out);
    EXPECT_EQ(out, want);
    EXPECT_LT(out.size(), 960u / 2);
    TakeDueCaptureBytes(p, stalled_ns + kBatchNs, out);  // and on from there
    EXPECT_EQ(out.front(), static_cast<uint8_t>(want.back() + 1));
}

TEST(CapturePlayTest, ACaptureThatCannotBeReadIsRefused) {
    std::vector<uint8_t> file = Capture({{0, {1}}});
    file[8] = 9;  // a format version from the future
    CapturePlay p;
    std::string error;
    EXPECT_FALSE(StartCapturePlay(p, file, false, error));
    EXPECT_EQ(error, "capture format version 9 is not known (this program reads versions 1 and 2)");
}

}  // namespace
