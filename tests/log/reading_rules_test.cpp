// The format page's rules for what the readers make of the records where a careless reader could
// choose otherwise, each on a small capture made by hand: the mean at an exact half, the time of
// a frame cut short by a silence and an event or the end, the clock setting each row takes, the
// times before 1970 and outside the years 1 to 9999. Read by uego-log and by the reader written
// from the page alone, on every clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "log_run.h"
#include "support/files.h"
#include "support/frames.h"

namespace {

constexpr int64_t kStart = 1798020000000000;  // 2026-12-23 10:00:00 UTC
constexpr int64_t kDay = int64_t{86400} * 1000000;
const char* const kClocks[] = {"start", "wall", "utc", "recorded"};

CaptureEncoder Started(int64_t start_unix_us = kStart, int32_t offset_s = 3600) {
    CaptureHeader h;
    h.start_unix_us = start_unix_us;
    h.utc_offset_s = offset_s;
    h.device = "/dev/ttyUSB0";
    h.program_version = "uego-log 1.1.0";
    CaptureEncoder e;
    StartCaptureEncoder(e, h);
    EncodeEvent(e, 0, LineEvent::kOpened);
    return e;
}

void Frame(CaptureEncoder& e, int64_t time_us, uint8_t afr) {
    const std::vector<uint8_t> frame = FrameBytes(afr, 0xDC);
    EncodeBytes(e, time_us, frame.data(), frame.size());
}

void Bytes(CaptureEncoder& e, int64_t time_us, std::vector<uint8_t> bytes) {
    EncodeBytes(e, time_us, bytes.data(), bytes.size());
}

std::string Written(const Scratch& scratch, const CaptureEncoder& e, const char* name) {
    const std::string path = scratch.Path(name);
    EXPECT_TRUE(WriteWholeFile(path, std::string(e.out.begin(), e.out.end())));
    return path;
}

void ExpectTheReaderOfThePageAgrees(const std::string& path) {
    for (const char* clock : kClocks) {
        SCOPED_TRACE(std::string("--clock ") + clock);
        EXPECT_EQ(DocReaderDisagrees(path, clock), "");
    }
}

// The rows of decode --all on a clock, the head included.
std::vector<std::string> Rows(const std::string& path, const char* clock) {
    const LogRun run = RunLog({"decode", "--all", "--clock", clock, path});
    EXPECT_EQ(run.code, 0) << run.err;
    return Lines(run.out);
}

// The mean is that of the tenths, rounded to a hundredth with an exact half upward, in whole
// numbers: a double holds 14.125 exactly but 14.725 only a little below it.
TEST(ReadingRulesTest, TheMeanAtAnExactHalfRoundsUp) {
    const struct {
        std::vector<uint8_t> afr;
        const char* mean;
    } kCases[] = {
        {{141, 141, 141, 142}, "14.13"}, {{147, 147, 147, 148}, "14.73"}, {{100, 101}, "10.05"},
        {{141, 141, 142}, "14.13"},      {{141, 142, 142}, "14.17"},      {{220, 219, 219, 219}, "21.93"},
    };
    Scratch scratch;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mean);
        CaptureEncoder e = Started();
        int64_t t = 0;
        for (const uint8_t afr : c.afr) Frame(e, t += 100000, afr);
        Frame(e, t += 100000, 0xFE);  // a warm-up frame has no mixture to count
        EncodeCheckpoint(e, t);
        const std::string path = Written(scratch, e, "mean.ucap");
        const LogRun json = RunLog({"info", "--json", path});
        ASSERT_EQ(json.code, 0) << json.err;
        EXPECT_NE(json.out.find(std::string("\"afr_mean\": ") + c.mean + ","), std::string::npos) << json.out;
        EXPECT_EQ(DocReaderDisagrees(path), "");
    }
    // Over several captures the tenths of all are summed first: 14.7 three times and 14.8 once.
    CaptureEncoder lean = Started(), leaner = Started();
    for (int i = 1; i <= 3; ++i) Frame(lean, i * 100000, 147);
    Frame(leaner, 100000, 148);
    const std::string a = Written(scratch, lean, "a.ucap"), b = Written(scratch, leaner, "b.ucap");
    const LogRun total = RunLog({"info", "--json", a, b});
    ASSERT_EQ(total.code, 0) << total.err;
    EXPECT_NE(total.out.find("\"afr_mean\": 14.73, \"afr_highest\": 14.8}}"), std::string::npos) << total.out;
}

// A frame open when the line goes quiet is cut where the display's read timed out, a gap after
// its last byte, whatever ends the silence; an event or the end within the gap cuts it there.
TEST(ReadingRulesTest, AFrameOpenAcrossASilenceIsCutAtTheGap) {
    const struct {
        const char* what;
        int64_t then_us;  // of what follows the frame's two bytes at 1 s
        LineEvent event;  // kOpened with then_us < 0: the end of the recording, at -then_us
        std::vector<std::string> rows;
    } kCases[] = {
        {"lost after the gap", 3000000, LineEvent::kLost, {"1.549,,,,,cut,22 93", "3.000,,,,,lost,"}},
        {"reopened after the gap", 3000000, LineEvent::kReopened, {"1.549,,,,,cut,22 93", "3.000,,,,,reopened,"}},
        {"ended after the gap", 3000000, LineEvent::kEnded, {"1.549,,,,,cut,22 93", "3.000,,,,,ended,"}},
        {"opened after the gap: the rows in time order",
         3000000,
         LineEvent::kOpened,
         {"1.549,,,,,cut,22 93", "3.000,,,,,opened,"}},
        {"lost within the gap", 1200000, LineEvent::kLost, {"1.200,,,,,cut,22 93", "1.200,,,,,lost,"}},
        {"the end after the gap", -3000000, LineEvent::kOpened, {"1.549,,,,,cut,22 93"}},
        {"the end within the gap", -1300000, LineEvent::kOpened, {"1.300,,,,,cut,22 93"}},
    };
    Scratch scratch;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CaptureEncoder e = Started();
        Bytes(e, 1000000, {0x22, 0x93});
        if (c.then_us > 0) {
            EncodeEvent(e, c.then_us, c.event);
            EncodeCheckpoint(e, c.then_us);
        } else {
            EncodeCheckpoint(e, -c.then_us);
        }
        const std::string path = Written(scratch, e, "cut.ucap");
        std::vector<std::string> rows = Rows(path, "start");
        ASSERT_GE(rows.size(), 2u);
        rows.erase(rows.begin(), rows.begin() + 2);  // the head and the opening
        EXPECT_EQ(rows, c.rows);
        ExpectTheReaderOfThePageAgrees(path);
    }
}

// Under --clock recorded each row takes the setting in force at its place in the records: a frame
// cut at the gap before the clock was set keeps the clock as it read then, also when the cut is
// only known at a later byte, event or end. Every other clock names the column "time".
TEST(ReadingRulesTest, ARowTakesTheClockSettingOfItsOwnMoment) {
    const struct {
        const char* what;
        int end;  // what follows the clock record: 0 a byte, 1 a lost line, 2 the end
        std::vector<std::string> rows;
    } kCases[] = {
        {"a byte", 0, {"2026-12-23T11:00:01.549+01:00,,,,,cut,22 93", "2026-12-24T11:00:03.000+01:00,,,,,garbage,55"}},
        {"an event", 1, {"2026-12-23T11:00:01.549+01:00,,,,,cut,22 93", "2026-12-24T11:00:03.000+01:00,,,,,lost,"}},
        {"the end", 2, {"2026-12-23T11:00:01.549+01:00,,,,,cut,22 93"}},
    };
    Scratch scratch;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CaptureEncoder e = Started();
        Bytes(e, 1000000, {0x22, 0x93});
        EncodeClock(e, 2000000, kStart + 2000000 + kDay, 3600);  // set a day on, after the gap
        if (c.end == 0) Bytes(e, 3000000, {0x55});
        if (c.end == 1) EncodeEvent(e, 3000000, LineEvent::kLost);
        EncodeCheckpoint(e, 3000000);
        const std::string path = Written(scratch, e, "set.ucap");
        std::vector<std::string> rows = Rows(path, "recorded");
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "time,afr,lambda,supply_v,warmup,status,bytes");
        rows.erase(rows.begin(), rows.begin() + 2);
        EXPECT_EQ(rows, c.rows);
        // On the clock as last set, the cut frame too is a day on.
        EXPECT_EQ(Rows(path, "wall")[2], "2026-12-24T11:00:01.549+01:00,,,,,cut,22 93");
        EXPECT_EQ(Rows(path, "utc")[0], "time,afr,lambda,supply_v,warmup,status,bytes");
        ExpectTheReaderOfThePageAgrees(path);
    }
}

// Wall-clock times round down to the millisecond before 1970 as after it (-1.6 ms is -2 ms); an
// offset of half a minute goes to the minute away from zero.
TEST(ReadingRulesTest, WallClockRoundingBefore1970AndAtHalfAMinute) {
    const struct {
        int64_t start_unix_us;
        int32_t offset_s;
        const char* start;      // info's
        const char* first_row;  // the frame at 0.1 s, --clock wall
    } kCases[] = {
        {-101600, 0, "1969-12-31T23:59:59.898+00:00", "1969-12-31T23:59:59.998+00:00"},
        {-100400, 0, "1969-12-31T23:59:59.900+00:00", "1970-01-01T00:00:00.000+00:00"},
        {kStart, 30, "2026-12-23T10:01:00.000+00:01", "2026-12-23T10:01:00.100+00:01"},
        {kStart, -30, "2026-12-23T09:59:00.000-00:01", "2026-12-23T09:59:00.100-00:01"},
        {kStart, 29, "2026-12-23T10:00:00.000+00:00", "2026-12-23T10:00:00.100+00:00"},
        {kStart, -29, "2026-12-23T10:00:00.000+00:00", "2026-12-23T10:00:00.100+00:00"},
    };
    Scratch scratch;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        CaptureEncoder e = Started(c.start_unix_us, c.offset_s);
        Frame(e, 100000, 147);
        EncodeCheckpoint(e, 100000);
        const std::string path = Written(scratch, e, "dated.ucap");
        const LogRun info = RunLog({"info", path});
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("start      ") + c.start + "\n"), std::string::npos) << info.out;
        EXPECT_EQ(Rows(path, "wall")[2].substr(0, 29), c.first_row);
        ExpectTheReaderOfThePageAgrees(path);
    }
}

// A time the clock places outside the years 1 to 9999 has no four-digit year: it is left empty
// (null in JSON) and said once, never printed as year 0 or 10000.
TEST(ReadingRulesTest, TimesOutsideTheYearsOneTo9999AreLeftEmpty) {
    constexpr int64_t kYear1 = -62135596800000000;     // 0001-01-01T00:00:00Z
    constexpr int64_t kYear9999 = 253402300799000000;  // 9999-12-31T23:59:59Z
    Scratch scratch;
    {
        // The end of 9999 in UTC: the first frame in it, the second past it.
        CaptureEncoder e = Started(kYear9999, 0);
        Frame(e, 500000, 147);
        Frame(e, 1500000, 147);
        EncodeCheckpoint(e, 1500000);
        const std::string path = Written(scratch, e, "late.ucap");
        const LogRun wall = RunLog({"decode", "--clock", "utc", path});
        ASSERT_EQ(wall.code, 0) << wall.err;
        EXPECT_EQ(Lines(wall.out),
                  (std::vector<std::string>{"time,afr,lambda,supply_v,warmup",
                                            "9999-12-31T23:59:59.500Z,14.7,1.00,13.8,0", ",14.7,1.00,13.8,0"}));
        EXPECT_EQ(wall.err, "uego-log: " + path +
                                ": warning: the clock puts 1 row outside the years 1 to 9999: left without a "
                                "time (--clock start gives every time)\n");
        ExpectTheReaderOfThePageAgrees(path);
    }
    {
        // A late clock record sets the clock to just after the start of year 1: the start, placed
        // on it, falls before; as the clock read then it is 2026.
        CaptureEncoder e = Started();
        Frame(e, 100000, 147);
        EncodeClock(e, 1000000, kYear1 + 500000, 0);
        Frame(e, 1100000, 147);
        EncodeCheckpoint(e, 1100000);
        const std::string path = Written(scratch, e, "early.ucap");
        const LogRun info = RunLog({"info", path});
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find("start      not in the years 1 to 9999 on this clock\n"), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("the start as the clock then read: 2026-12-23T11:00:00.000+01:00\n"), std::string::npos)
            << info.out;
        const LogRun json = RunLog({"info", "--json", path});
        EXPECT_NE(json.out.find("\"start\": null, \"start_unix_us\": -62135596800500000,"), std::string::npos)
            << json.out;
        const std::vector<std::string> rows = Rows(path, "wall");
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2], ",14.7,1.00,13.8,0,ok,22 93 DC 6E");
        EXPECT_EQ(rows[3], "0001-01-01T00:00:00.600+00:00,14.7,1.00,13.8,0,ok,22 93 DC 6E");
        ExpectTheReaderOfThePageAgrees(path);
    }
    {
        // The first moment of year 1 in UTC is still year 0 an hour west of it.
        CaptureEncoder e = Started(kYear1, -3600);
        Frame(e, 100000, 147);
        EncodeCheckpoint(e, 100000);
        const std::string path = Written(scratch, e, "west.ucap");
        EXPECT_EQ(Rows(path, "wall")[2], ",14.7,1.00,13.8,0,ok,22 93 DC 6E");
        EXPECT_EQ(Rows(path, "utc")[2].substr(0, 25), "0001-01-01T00:00:00.100Z,");
        ExpectTheReaderOfThePageAgrees(path);
    }
}

}  // namespace
