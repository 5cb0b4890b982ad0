// uego-log decode and info on the corpus of captures, and the viewer formats read back by
// readers that do not share its code.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "log_run.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const char* const kCorpus[] = {"steady", "drive", "dropout",    "noise",  "refused", "gap",
                               "torn",   "empty", "every-byte", "minute", "hour"};

// Every capture of the corpus, decoded (both ways) and summed up as the files beside it say.
TEST(CorpusTest, DecodeAndInfoGiveTheExpectedOutputs) {
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        const std::string capture = CorpusPath(std::string(name) + ".ucap");
        const struct {
            std::vector<std::string> args;
            std::string expected;
        } kRuns[] = {
            {{"decode", capture}, std::string(name) + ".csv"},
            {{"decode", "--all", capture}, std::string(name) + ".all.csv"},
            {{"info", capture}, std::string(name) + ".info"},
            {{"info", "--json", capture}, std::string(name) + ".json"},
        };
        for (const auto& r : kRuns) {
            const LogRun run = RunLog(r.args);
            ASSERT_EQ(run.code, 0) << r.expected << ": " << run.err;
            std::string why;
            EXPECT_TRUE(MatchesCorpusText(run.out, r.expected, &why)) << why;
        }
    }
}

// Several captures: each one's block (or object) as for it alone, under its name, then what
// they add up to (the air-fuel ratios over every reading of the three, from their CSVs). One
// that cannot be read is said on stderr, the others are still shown, and the run fails.
TEST(CorpusTest, InfoOnSeveralCapturesGivesEachThenTheTotal) {
    const std::string names[] = {"steady", "dropout", "drive"};
    const std::string missing = CorpusPath("missing.ucap");
    std::string text, json = "{\"captures\": [\n";
    std::vector<std::string> args = {"info"}, json_args = {"info", "--json"};
    for (const std::string& name : names) {
        const std::string path = CorpusPath(name + ".ucap");
        if (name == "dropout") args.push_back(missing);
        args.push_back(path);
        json_args.push_back(path);
        text += (text.empty() ? "" : "\n") + ("capture    " + path + "\n") + ReadWholeFile(CorpusPath(name + ".info"));
        const std::string object = ReadWholeFile(CorpusPath(name + ".json"));
        json +=
            (name == names[0] ? "" : ",\n") + ("{\"file\": \"" + path + "\", ") + object.substr(1, object.size() - 2);
    }
    text +=
        "\ntotal\ncaptures   3 of 4 read\nduration   0:29.490\nframes     6477 accepted, 0 refused, 2 cut short\n"
        "offline    2 spans, 0:01.401\nair-fuel   12.4 lowest, 14.31 mean, 14.9 highest\n";
    json +=
        "\n], \"total\": {\"captures\": 3, \"unreadable\": 0, \"duration_s\": 29.490, \"frames_accepted\": 6477, "
        "\"frames_refused\": 0, \"frames_cut\": 2, \"offline_spans\": 2, \"offline_s\": 1.401, \"afr_lowest\": 12.4, "
        "\"afr_mean\": 14.31, \"afr_highest\": 14.9}}\n";

    const LogRun run = RunLog(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.err, "uego-log: " + missing + ": No such file or directory\n");
    const LogRun as_json = RunLog(json_args);
    EXPECT_EQ(as_json.code, 0) << as_json.err;
    EXPECT_EQ(as_json.out, json);

    const LogRun none = RunLog({"info", missing, CorpusPath("version3.ucap")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "") << "nothing readable: nothing shown";
    ASSERT_EQ(Lines(none.err).size(), 2u) << none.err;
    EXPECT_EQ(Lines(none.err)[1].rfind("uego-log: " + CorpusPath("version3.ucap") + ": ", 0), 0u) << none.err;
}

// The format page is the whole definition: a reader written from docs/capture-format.md alone
// (tests/log/doc_reader.js, no code shared) gives decode's rows, info's counts and the warning
// on every capture of the corpus. A rule the page leaves out or words wrongly shows here.
TEST(CorpusTest, AReaderWrittenFromTheFormatPageAgrees) {
    for (const char* name : kCorpus) {
        for (const char* clock : {"start", "wall", "utc", "recorded"}) {
            SCOPED_TRACE(std::string(name) + " --clock " + clock);
            EXPECT_EQ(DocReaderDisagrees(CorpusPath(std::string(name) + ".ucap"), clock), "");
        }
    }
}

TEST(CorpusTest, CsvHasTheDisplaysNumbersAndEmptyReadingsWhileWarmingUp) {
    const LogRun run = RunLog({"decode", CorpusPath("drive.ucap")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "time_s,afr,lambda,supply_v,warmup");
    bool saw_warm = false, saw_running = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> c = Split(lines[i], ',');
        ASSERT_EQ(c.size(), 5u) << lines[i];
        if (c[4] == "1") {
            saw_warm = true;
            EXPECT_TRUE(c[1].empty() && c[2].empty()) << lines[i];
        } else {
            saw_running = true;
            ASSERT_EQ(c[4], "0") << lines[i];
            // The readout's own limits and forms: one decimal, two for lambda.
            ASSERT_EQ(c[1].size() - c[1].find('.'), 2u) << lines[i];
            ASSERT_EQ(c[2].size() - c[2].find('.'), 3u) << lines[i];
            const double afr = std::stod(c[1]);
            EXPECT_TRUE(afr >= 10.0 && afr <= 22.0) << lines[i];
        }
    }
    EXPECT_TRUE(saw_warm && saw_running);
}

// Dates past 2038 (beyond a 32-bit time_t, the default on 32-bit machines) and before 1901.
TEST(CorpusTest, WallClockReadsDatesAThirtyTwoBitClockCannotHold) {
    const struct {
        int64_t start_unix_us;
        const char* start;
    } cases[] = {
        {2208988800000000, "2040-01-01T01:00:00.000+01:00"},
        {4294967296000000, "2106-02-07T07:28:16.000+01:00"},
        {-2208988800000000, "1900-01-01T01:00:00.000+01:00"},
    };
    Scratch scratch;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.start);
        CaptureHeader h;
        h.start_unix_us = k.start_unix_us;
        h.utc_offset_s = 3600;
        h.device = "/dev/ttyUSB0";
        CaptureEncoder e;
        StartCaptureEncoder(e, h);
        EncodeEvent(e, 0, LineEvent::kOpened);
        EncodeEvent(e, 1000000, LineEvent::kEnded);
        EncodeCheckpoint(e, 1000000);
        const std::string file = scratch.Path("dated.ucap");
        ASSERT_TRUE(WriteWholeFile(file, std::string(e.out.begin(), e.out.end())));
        const LogRun info = RunLog({"info", file});
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("start      ") + k.start), std::string::npos) << info.out;
    }
}

TEST(CorpusTest, WallClockGivesTheRecordingMachinesLocalTime) {
    // Recorded an hour east of UTC; the readers run in a zone of their own (log_run.cpp).
    const std::string capture = CorpusPath("steady.ucap");
    std::vector<uint8_t> data;
    std::string error;
    CaptureView v;
    ASSERT_TRUE(LoadCaptureFile(capture, data, error) && OpenCapture(data.data(), data.size(), v, error)) << error;
    ASSERT_EQ(v.header.utc_offset_s, 3600);
    const LogRun wall = RunLog({"decode", "--clock", "wall", capture});
    const LogRun plain = RunLog({"decode", capture});
    ASSERT_EQ(wall.code, 0) << wall.err;
    const std::vector<std::string> lines = Lines(wall.out), seconds = Lines(plain.out);
    ASSERT_GT(lines.size(), 2u);
    ASSERT_EQ(lines.size(), seconds.size());
    EXPECT_EQ(lines[0], "time,afr,lambda,supply_v,warmup");
    for (size_t i = 1; i < lines.size(); ++i) {
        // 2026-12-22T21:26:14.640+01:00: the start plus the row's seconds, read back as UTC.
        const std::string stamp = Split(lines[i], ',')[0];
        std::tm tm{};
        int ms = -1;
        ASSERT_EQ(stamp.size(), 29u) << stamp;
        ASSERT_NE(strptime(stamp.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << stamp;
        ASSERT_EQ(std::sscanf(stamp.c_str() + 19, ".%3d", &ms), 1) << stamp;
        ASSERT_EQ(stamp.substr(23), "+01:00");
        const int64_t utc_ms = (static_cast<int64_t>(timegm(&tm)) - 3600) * 1000 + ms;
        const int64_t want_ms =
            v.header.start_unix_us / 1000 + std::llround(std::stod(Split(seconds[i], ',')[0]) * 1000);
        ASSERT_LE(std::llabs(utc_ms - want_ms), 1) << stamp << " for " << seconds[i];
        ASSERT_EQ(lines[i].substr(stamp.size()), seconds[i].substr(seconds[i].find(','))) << "the same reading";
    }
}

// Our own reader of the tab-separated layout, as the viewers document it: quoted information
// lines, a row of names, a row of units, the data.
TEST(ViewerFormatTest, MslReadsBackAsTheCsv) {
    for (const char* name : {"drive", "noise", "gap"}) {
        SCOPED_TRACE(name);
        const std::string capture = CorpusPath(std::string(name) + ".ucap");
        const LogRun msl = RunLog({"decode", "--format", "msl", capture});
        const LogRun csv = RunLog({"decode", capture});
        ASSERT_EQ(msl.code, 0) << msl.err;
        std::vector<std::string> lines = Lines(msl.out);
        size_t at = 0;
        while (at < lines.size() && !lines[at].empty() && lines[at].front() == '"') {
            EXPECT_EQ(lines[at].back(), '"');
            ++at;
        }
        ASSERT_GE(at, 1u) << "information lines first";
        ASSERT_LT(at + 2, lines.size());
        EXPECT_EQ(Split(lines[at], '\t'), (std::vector<std::string>{"Time", "AFR", "Lambda", "Supply", "Warmup"}));
        EXPECT_EQ(Split(lines[at + 1], '\t').size(), 5u) << "a unit for each name";
        const std::vector<std::string> rows = Lines(csv.out);
        ASSERT_EQ(lines.size() - at - 2, rows.size() - 1) << "one row per accepted frame";
        for (size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> want = Split(rows[i], ',');
            if (want[4] == "1") want[1] = "0.0", want[2] = "0.00";
            ASSERT_EQ(Split(lines[at + 1 + i], '\t'), want) << "row " << i;
        }
    }
}

// The binary log, read back by the parser the tuning world's tools use (an npm package), and
// its own conversion to the tab-separated layout compared with ours.
TEST(ViewerFormatTest, MlgReadByMlgConverterEqualsCsvAndMsl) {
    std::string prefix, why;
    if (!MlgConverter(prefix, why)) GTEST_SKIP() << "npm could not install mlg-converter (no registry?): " << why;
    Scratch scratch;
    for (const char* name : {"drive", "noise", "gap", "empty"}) {
        SCOPED_TRACE(name);
        const std::string capture = CorpusPath(std::string(name) + ".ucap");
        const std::string mlg = scratch.Path(std::string(name) + ".mlg");
        const LogRun made = RunLog({"decode", "--format", "mlg", "-o", mlg, capture});
        ASSERT_EQ(made.code, 0) << made.err;
        std::string output;
        const int code = ReadMlgWithConverter(prefix, mlg, output);
        ASSERT_EQ(code, 0) << output;
        const std::string read = "\n" + output;
        // read_mlg.js prints the viewer's numbers as CSV rows, then "--", then its MSL.
        const size_t split = read.find("\n--\n");
        ASSERT_NE(split, std::string::npos) << read.substr(0, 400);
        const std::vector<std::string> values = Lines(read.substr(1, split));
        const std::vector<std::string> rows = Lines(RunLog({"decode", capture}).out);
        ASSERT_EQ(values.size(), rows.size() - 1);
        for (size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> want = Split(rows[i], ',');
            if (want[4] == "1") want[1] = "0.0", want[2] = "0.00";
            std::vector<std::string> got = Split(values[i - 1], ',');
            ASSERT_EQ(got.size(), 6u) << values[i - 1];
            // The record's own timestamp counts 10 us units and wraps at 16 bits: it agrees with
            // the row's time (rounded to the millisecond) to half a millisecond.
            const int64_t stamp = std::stoll(got.back());
            got.pop_back();
            ASSERT_EQ(got, want) << "record " << i;
            const int64_t hundredths_ms = std::llround(std::stod(want[0]) * 100000) & 0xFFFF;
            const int64_t apart = (stamp - hundredths_ms + 0x10000) % 0x10000;
            ASSERT_TRUE(apart <= 50 || apart >= 0x10000 - 50) << "record " << i << ": " << stamp << " for " << want[0];
        }
        EXPECT_EQ(read.substr(split + 4) + "\n", RunLog({"decode", "--format", "msl", capture}).out);
    }
}

}  // namespace
