// The format page's rules for where the trusted part of a capture ends, each on a small file made
// by hand: the length trusted, the reason the one warning gives when several apply, whether the
// recording ended. Read by uego-log and by the reader written from the page alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "log_run.h"
#include "support/files.h"

namespace {

constexpr int64_t kMaxUs = int64_t{3155760000} * 1000000;  // the longest a capture may span
const uint8_t kFrame[] = {0x22, 0x93, 0xDC, 0x6E};

CaptureEncoder Started() {
    CaptureHeader h;
    h.start_unix_us = 1798020000000000;
    h.utc_offset_s = 3600;
    h.device = "/dev/ttyUSB0";
    h.program_version = "uego-log 1.1.0";
    CaptureEncoder e;
    StartCaptureEncoder(e, h);
    EncodeEvent(e, 0, LineEvent::kOpened);
    for (int i = 1; i <= 5; ++i) EncodeBytes(e, i * 100000, kFrame, sizeof kFrame);
    EncodeCheckpoint(e, 1000000);
    return e;
}

std::string Text(const CaptureEncoder& e) { return std::string(e.out.begin(), e.out.end()); }
std::string Zeros(size_t n) { return std::string(n, '\0'); }

// A checkpoint whose CRC ends in a zero byte (one sync time in 256 gives one).
CaptureEncoder WithCheckpointEndingInZero() {
    for (int64_t t = 1100000;; ++t) {
        CaptureEncoder e = Started();
        EncodeBytes(e, 1050000, kFrame, sizeof kFrame);
        EncodeCheckpoint(e, t);
        if (e.out.back() == 0) return e;
    }
}

struct Rule {
    const char* what;
    std::string file;
    size_t trusted;      // bytes from the start of the file
    const char* reason;  // of the warning; "" for none
    bool ended;
};

std::vector<Rule> Rules() {
    const CaptureEncoder base = Started();
    const std::string start = Text(base);
    const size_t checked = start.size();  // the end of the first checkpoint
    std::vector<Rule> rules;
    auto add = [&](const char* what, const std::string& file, size_t trusted, const char* reason, bool ended) {
        rules.push_back({what, file, trusted, reason, ended});
    };
    const char* const kCut = "the last record is cut short";
    const char* const kInvalid = "not a valid record";
    const char* const kZeros = "the file ends in zero bytes, as a power cut leaves";
    const char* const kMismatch = "a checkpoint does not match the records before it";
    const char* const kAfterEnd = "the recording ended before them";

    // The varint: nine bytes at most, longer forms than needed allowed.
    add("a delta in a longer form than needed", start + std::string("\x01\x81\x80\x00\x01\x22", 6), checked + 6, "",
        false);
    add("a delta of nine bytes going on", start + "\x01" + std::string(9, '\x80') + "\x01\x22", checked, kInvalid,
        false);
    // Fields are judged in order: a time past the span before a missing event code.
    std::string past = "\x02";
    for (uint64_t v = static_cast<uint64_t>(kMaxUs); v != 0; v >>= 7)
        past += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    add("a time past the span in a record cut short", start + past, checked, kInvalid, false);

    // A checkpoint's CRC may lie in the zeros at the end: it vouches for them when it matches.
    const std::string zero_crc = Text(WithCheckpointEndingInZero());
    add("a matching checkpoint whose CRC ends the file in a zero", zero_crc, zero_crc.size(), "", false);
    add("the same with zeros after it", zero_crc + Zeros(16), zero_crc.size(), kZeros, false);
    std::string lost_crc = zero_crc;
    lost_crc.replace(lost_crc.size() - 3, 3, Zeros(3));
    add("a checkpoint whose CRC the zeros replaced", lost_crc + Zeros(16), checked, kMismatch, false);

    // After the last checkpoint: a record cut short or invalid ends the trusted part; zeros at the
    // end of the file explain either.
    CaptureEncoder big = base;
    const std::vector<uint8_t> data(200, 0x55);
    EncodeBytes(big, 1050000, data.data(), data.size());
    const std::string torn = Text(big).substr(0, checked + 50);
    add("a record cut short", torn, checked, kCut, false);
    add("a record cut short and zeros", torn + Zeros(16), checked, kZeros, false);
    add("an invalid record", start + "\x7F\x12", checked, kInvalid, false);
    add("an invalid record and zeros", start + "\x7F" + Zeros(16), checked, kZeros, false);
    add("a whole record ending in a zero at the end", start + std::string("\x80\x10\x00", 3), checked, kZeros, false);
    add("a whole record, then zeros", start + std::string("\x80\x10\x22", 3) + Zeros(16), checked + 3, kZeros, false);

    // A checkpoint that does not match wins: what it covers is left out, whatever follows it.
    CaptureEncoder second = base;
    EncodeBytes(second, 1050000, kFrame, sizeof kFrame);
    EncodeCheckpoint(second, 2000000);
    std::string flipped = Text(second);
    flipped[checked + 3] ^= 0x01;
    add("a bad checkpoint, then a torn record", flipped + "\x01\x05\x0A\x22", checked, kMismatch, false);
    add("a bad checkpoint, then zeros", flipped + Zeros(16), checked, kMismatch, false);

    // Nothing after `ended` but the checkpoint right after it is the recording's.
    CaptureEncoder closed = base;
    EncodeEvent(closed, 1500000, LineEvent::kEnded);
    const size_t at_end = closed.out.size();
    CaptureEncoder stray = closed;
    EncodeBytes(stray, 1600000, kFrame, sizeof kFrame);
    EncodeCheckpoint(stray, 1600000);
    add("a record between ended and its checkpoint", Text(stray), at_end, kAfterEnd, true);
    EncodeCheckpoint(closed, 1500000);
    const std::string whole = Text(closed);
    add("a record after the last checkpoint", whole + std::string("\x81\x00\xAA", 3), whole.size(), kAfterEnd, true);
    add("a capture appended to another", whole + whole, whole.size(), kAfterEnd, true);
    add("zeros after the end", whole + Zeros(16), whole.size(), kZeros, true);
    add("ended, its checkpoint lost to zeros", whole.substr(0, at_end) + Zeros(16), at_end, kZeros, true);
    return rules;
}

TEST(TrustRulesTest, EachRuleOfThePageHoldsInTheReadersAndInTheReaderOfThePage) {
    Scratch scratch;
    for (const Rule& r : Rules()) {
        SCOPED_TRACE(r.what);
        const std::string path = scratch.Path("rule.ucap");
        ASSERT_TRUE(WriteWholeFile(path, r.file));
        const LogRun info = RunLog({"info", "--json", path});
        ASSERT_EQ(info.code, 0) << info.err;
        const std::string warning =
            *r.reason == '\0' ? ""
                              : "uego-log: " + path + ": warning: " + std::to_string(r.file.size() - r.trusted) +
                                    " bytes from offset " + std::to_string(r.trusted) + " left out: " + r.reason + "\n";
        EXPECT_EQ(info.err, warning);
        EXPECT_NE(info.out.find(std::string("\"ended\": ") + (r.ended ? "true" : "false")), std::string::npos)
            << info.out;
        EXPECT_EQ(DocReaderDisagrees(path), "");
    }
}

}  // namespace

namespace {

// The silence before the first byte counts from the line's first opening: a recorder's capture
// begins a moment before its line opens, or long before while it waits for the device. Without
// an event saying so, from time 0; a line lost and back later is the display's OFFLINE still.
TEST(TrustRulesTest, TheSilenceBeforeTheFirstByteCountsFromTheLinesOpening) {
    struct Step {
        int64_t us;
        bool event;
        LineEvent e;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;  // bytes (a frame) or events, in order
        const char* spans;        // info --json's offline_spans and offline_s
    } kCases[] = {
        {"opened late, bytes a second later",
         {{2000000, true, LineEvent::kOpened}, {3000000, false, {}}, {3100000, false, {}}},
         "\"offline_spans\": 1, \"offline_s\": 0.451"},
        {"no event: from time 0",
         {{3000000, false, {}}, {3100000, false, {}}},
         "\"offline_spans\": 1, \"offline_s\": 2.451"},
        {"opened late, no byte at all",
         {{1000000, true, LineEvent::kOpened}, {5000000, true, LineEvent::kEnded}},
         "\"offline_spans\": 1, \"offline_s\": 3.451"},
        {"opened at once, lost and back before the first byte",
         {{0, true, LineEvent::kOpened},
          {1000000, true, LineEvent::kLost},
          {4000000, true, LineEvent::kReopened},
          {4200000, false, {}}},
         "\"offline_spans\": 1, \"offline_s\": 3.651"},
    };
    Scratch scratch;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CaptureHeader h;
        h.device = "/dev/ttyUSB0";
        CaptureEncoder e;
        StartCaptureEncoder(e, h);
        for (const Step& s : c.steps) {
            if (s.event) EncodeEvent(e, s.us, s.e);
            else EncodeBytes(e, s.us, kFrame, sizeof kFrame);
        }
        EncodeCheckpoint(e, c.steps.back().us);
        const std::string path = scratch.Path("silence.ucap");
        ASSERT_TRUE(WriteWholeFile(path, Text(e)));
        const LogRun info = RunLog({"info", "--json", path});
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(c.spans), std::string::npos) << info.out;
        EXPECT_EQ(DocReaderDisagrees(path), "");
    }
}

}  // namespace
