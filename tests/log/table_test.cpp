// uego-log table: the mixture per fuel-table cell, on crafted logs whose figures per cell were
// worked out by hand, on the corpus drive's merged log against the test's own reckoning, the
// heat map against its golden picture, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "log_run.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/process.h"

namespace {

// A crafted log: CSV, its lines joined.
std::string WriteLog(const Scratch& scratch, const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string path = scratch.Path(name);
    // This is EXPECT rather than ASSERT because a fatal gtest assertion returns without a value,
    // which a function returning a string cannot do. The path comes back even when the write
    // failed.
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
}

// The CSV line of each cell, by "x,y".
std::map<std::string, std::string> CellLines(const std::string& csv) {
    // The key is the two centres as the program prints them, so a lookup needs the same spelling:
    // "1000,50", not "1000.0,50". Were a cell listed twice, the later line would replace the
    // earlier one.
    std::map<std::string, std::string> cells;
    const std::vector<std::string> lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> c = Split(lines[i], ',');
        // The line is kept whole and unparsed, so callers that compare it as text also check the
        // number of decimals and which fields are left blank.
        cells[c[0] + "," + c[1]] = lines[i];
    }
    return cells;
}

// With these four fields the filters that can act are the mixture's range and the engine speed;
// those for warm-up, coolant, throttle, enrichment and fuel cut have no field to read. The rows of
// the logs using it therefore need only a mixture within 6 to 25 and 500 rpm or more to count.
const char* const kHeader = "Time,RPM,MAP,WB AFR";

// Each case's expected cells were worked out by hand; a row stands for the time to the next
// (at most 1 s), the last as long as the one before it.
TEST(TableTest, CellFiguresAreThoseWorkedOutByHand) {
    struct Case {
        const char* name;
        std::vector<std::string> log;
        std::vector<std::string> args;
        std::vector<std::string> cells;  // x,y,count,seconds,mean,median,spread,target,error_pct,factor,weak
    };
    // Time weighs the mean, while the median and the spread take the rows alike. In the first case
    // the mean is (14 x 0.2 + 15 x 0.6 + 13 x 0.2) / 1.0 = 14.4, but the median of 13, 14 and 15
    // is 14 and the spread is sqrt(2/3) = 0.816. In the bilinear case 1250 rpm lies a quarter of
    // the way from 1000 to 2000, giving 0.75 and 0.25, and 75 kPa halves both. Cell 2000,100 thus
    // averages (14 x 0.125 + 16 x 1) / 1.125 = 15.778.
    const std::vector<Case> kCases = {
        {"time weights at uneven spacing: 0.2, 0.6 and 0.2 s; a cell of two rows is weak, one of none empty",
         {kHeader, "0.0,1000,50,14.0", "0.2,1000,50,15.0", "0.8,1000,50,13.0", "1.0,2000,50,14.7", "1.5,2000,50,14.7"},
         {},
         {"1000,50,3,1.000,14.400,14.000,0.816,14.700,-2.04,0.9796,0",
          "2000,50,2,1.000,14.700,14.700,0.000,14.700,0.00,1.0000,1", "1000,100,0,0.000,,,,,,,1"}},
        {"nearest: exactly midway goes to the lower centre, beyond the ends to the end",
         {kHeader, "0,1500,75,12.0", "1,5000,10,16.0"},
         {},
         {"1000,50,1,1.000,12.000,12.000,0.000,14.700,-18.37,0.8163,1",
          "2000,50,1,1.000,16.000,16.000,0.000,14.700,8.84,1.0884,1", "2000,100,0,0.000,,,,,,,1"}},
        {"a pause in the logging counts 1 s; a row of no time weighs nothing",
         {kHeader, "0,1000,50,13.0", "10,1000,50,15.0", "10,1000,50,20.0", "10.5,1000,50,15.0"},
         {},
         {"1000,50,4,2.000,15.250,15.000,2.586,14.700,3.74,1.0374,0"}},
        {"bilinear: 1250 rpm at 75 kPa spreads 0.375, 0.125, 0.375, 0.125; a row on a centre touches one cell",
         {kHeader, "0,1250,75,14.0", "1,2000,100,16.0"},
         {"--weights", "bilinear"},
         {"1000,50,1,0.375,14.000,14.000,0.000,14.700,-4.76,0.9524,1",
          "2000,50,1,0.125,14.000,14.000,0.000,14.700,-4.76,0.9524,1",
          "1000,100,1,0.375,14.000,14.000,0.000,14.700,-4.76,0.9524,1",
          "2000,100,2,1.125,15.778,15.000,1.000,14.700,7.33,1.0733,1"}},
        {"the wideband's warm-up flag beside the field named: LC Warmup for LC AFR",
         {"Time,RPM,MAP,LC AFR,LC Warmup", "0,1000,50,14.0,0", "1,1000,50,16.0,1"},
         {"--afr", "LC AFR"},
         {"1000,50,1,1.000,14.000,14.000,0.000,14.700,-4.76,0.9524,1"}},
        {"a constant target",
         {kHeader, "0,1000,50,13.65"},
         {"--target", "13"},
         {"1000,50,1,1.000,13.650,13.650,0.000,13.000,5.00,1.0500,1"}},
        {"a target field, time-weighted as the mixture is",
         {"Time,RPM,MAP,WB AFR,AFR Target", "0,1000,50,13.0,13.0", "1,1000,50,14.0,14.5", "3,1000,50,14.0,14.5"},
         {"--min-count", "2", "--min-time", "3"},
         {"1000,50,3,3.000,13.667,14.000,0.471,14.000,-2.38,0.9762,0"}},
        {"a lambda target field times 14.7 in air-fuel units",
         {"Time,RPM,MAP,WB AFR,Lambda Target", "0,1000,50,14.7,0.9"},
         {},
         {"1000,50,1,1.000,14.700,14.700,0.000,13.230,11.11,1.1111,1"}},
        {"lambda, with an air-fuel target field divided by 14.7",
         {"Time,RPM,MAP,WB Lambda,AFR Target", "0,1000,50,0.95,14.7", "1,1000,50,0.85,13.23"},
         {"--lambda", "--min-count", "2"},
         {"1000,50,2,2.000,0.9000,0.9000,0.0500,0.9500,-5.26,0.9474,0"}},
        {"lambda against its default target 1.00",
         {"Time,RPM,MAP,Lambda1", "0,1000,50,1.1"},
         {"--lambda=Lambda1"},
         {"1000,50,1,1.000,1.1000,1.1000,0.0000,1.0000,10.00,1.1000,1"}},
    };
    Scratch scratch;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same file name serves all the cases: each log takes the place of the one before, and
        // is read before the next is written.
        const std::string log = WriteLog(scratch, "log.csv", c.log);
        std::vector<std::string> args = {"table",    log,         "--format", "csv",
                                         "--x-bins", "1000,2000", "--y-bins", "50,100"};
        // The case's own options follow the common ones, which fix a grid of two centres by two,
        // so the expected keys are drawn from 1000 or 2000 and 50 or 100.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const LogRun run = RunLog(args);
        ASSERT_EQ(run.code, 0) << run.err;
        // CellLines drops this line, so the column names and their order are checked here. The
        // expected strings rely on that order.
        EXPECT_EQ(Lines(run.out)[0], "x,y,count,seconds,mean,median,spread,target,error_pct,factor,weak");
        // Five lines are the column names and the 2 x 2 cells.
        EXPECT_EQ(Lines(run.out).size(), 5u) << "every cell, empty ones too";
        const std::map<std::string, std::string> cells = CellLines(run.out);
        for (const std::string& want : c.cells) {
            const std::vector<std::string> key = Split(want, ',');
            const auto got = cells.find(key[0] + "," + key[1]);
            // This must be fatal: the next line dereferences the iterator, which for a missing
            // cell would be the end of the map.
            ASSERT_NE(got, cells.end()) << want;
            EXPECT_EQ(got->second, want);
        }
    }
}

// Every filter takes the rows meant for it, each row counted by the first that takes it, the
// transients with their settle time (0.5 s after the last transient row counts, 0.6 s does not).
TEST(TableTest, EachFilterTakesItsRowsInOrder) {
    const std::string header =
        "Time,RPM,MAP,WB AFR,WB Warmup,WB Offline,CLT,TPS,Accel Enrich,Engine,DFCO,PW,AFR Target,Gear";
    // The first four values vary from row to row and are given one by one; the other ten come as
    // one string in the header's order. An empty string for a value leaves its CSV cell blank,
    // which is how the row without MAP is made.
    auto row = [](const char* t, const char* rpm, const char* map, const char* afr, const char* rest) {
        return std::string(t) + "," + rpm + "," + map + "," + afr + "," + rest;
    };
    // warm-up, offline, clt, tps, accel, engine, dfco, pw, target, gear
    const char* normal = "0,0,80,40,100,0,0,2,14.7,3";
    // The rows' times matter as much as their values. The throttle goes from 20 to 40 % between
    // 4.0 and 5.0 s, which is 20 %/s and over the limit of 10. The row at 5.5 is exactly 0.5 s
    // after it and is taken, while the one at 8.6 is 0.6 s after the enrichment at 8.0 and is
    // kept. Changing the time of one row also changes the weight of the row before it.
    const std::vector<std::string> lines = {
        header,
        row("0.0", "1000", "50", "14.7", "1,0,80,20,100,0,0,2,14.7,3"),   // warming up
        row("1.0", "1000", "50", "14.7", "0,1,80,20,100,0,0,2,14.7,3"),   // offline
        row("2.0", "1000", "50", "30.0", "0,0,80,20,100,0,0,2,14.7,3"),   // out of range
        row("3.0", "1000", "50", "14.7", "0,0,60,20,100,0,0,2,14.7,3"),   // cold
        row("4.0", "400", "50", "14.7", "0,0,80,20,100,0,0,2,14.7,3"),    // slow
        row("5.0", "1000", "50", "14.7", normal),                         // 20 %/s
        row("5.5", "1000", "50", "14.7", normal),                         // settling
        row("6.1", "1000", "50", "14.0", normal),                         // kept
        row("7.0", "1000", "50", "14.7", "0,0,80,40,150,0,0,2,14.7,3"),   // Accel Enrich
        row("7.3", "1000", "50", "14.7", normal),                         // settling
        row("8.0", "1000", "50", "14.7", "0,0,80,40,100,16,0,2,14.7,3"),  // the accel bit
        row("8.6", "1000", "50", "15.0", normal),                         // kept
        row("9.0", "1000", "50", "14.7", "0,0,80,40,100,0,1,2,14.7,3"),   // DFCO
        row("10.0", "1000", "50", "14.7", "0,0,80,40,100,0,0,0,14.7,3"),  // PW 0
        row("10.4", "1000", "50", "14.7", normal),                        // settling
        row("11.0", "1000", "50", "14.7", "0,0,80,40,100,0,0,2,14.7,2"),  // --where
        row("12.0", "1000", "50", "14.7", "0,0,80,40,100,0,0,2,0,3"),     // no target
        row("13.0", "1000", "", "14.7", normal),                          // no MAP
        row("14.0", "1000", "50", "16.0", "0,0,80,40,100,7,0,2,14.7,3"),  // kept: no bit 16
        row("15.0", "1000", "50", "14.7", "1,0,50,40,100,0,0,2,14.7,3"),  // warming up and cold
        row("16.0", "300", "50", "14.7", "0,0,50,40,100,0,0,2,14.7,3"),   // cold and slow
    };
    // A null cell means that the case checks the counts in the grid's text and skips the CSV run.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> counts;
        const char* cell;
    };
    // By default the counts add up to 4+2+1+2+3+3+1+1+1 = 18, leaving 3 of 21 rows: 14.0 for 0.9
    // s, 15.0 for 0.4 s and 16.0 for 1 s, so 2.3 s and a mean of 34.6 / 2.3 = 15.043. Without
    // settling, the rows at 5.5, 7.3 and 10.4 come back and add 0.6 + 0.7 + 0.6 s, making 4.2 s.
    // With three filters off, the rows at 3.0, 4.0, 5.0, 5.5 and 16.0 come back and add 4.1 s,
    // making 6.4 s; the row at 15.0 is still taken for its warm-up.
    const std::vector<Case> kCases = {
        {"the defaults",
         {},
         {"wideband warming up, offline or outside 6-25 (WB Warmup, WB Offline): 4", "coolant below 71 (CLT): 2",
          "engine speed below 500 (RPM): 1", "throttle faster than 10 %/s and 0.5 s after (TPS): 2",
          "acceleration enrichment and 0.5 s after (Accel Enrich, Engine): 3",
          "decel fuel cut and 0.5 s after (DFCO, PW): 3", "--where Gear == 3: 1", "no target: 1", "no x or y value: 1",
          "21 rows (17.0 s), 3 in the table (2.3 s); taken out:"},
         "1000,50,3,2.300,15.043,15.000,0.816,14.700,2.34,1.0234,0"},
        {"no settle time",
         {"--settle", "0"},
         {"throttle faster than 10 %/s and 0 s after (TPS): 1",
          "acceleration enrichment and 0 s after (Accel Enrich, "
          "Engine): 2",
          "decel fuel cut and 0 s after (DFCO, PW): 2", "21 rows (17.0 s), 6 in the table (4.2 s); taken out:"},
         nullptr},
        {"coolant and engine speed off",
         {"--min-clt", "off", "--min-rpm", "off", "--max-tps-rate", "off"},
         {"coolant (--min-clt off) (CLT): off", "engine speed (--min-rpm off) (RPM): off",
          "throttle (--max-tps-rate off) (TPS): off", "21 rows (17.0 s), 8 in the table (6.4 s); taken out:"},
         nullptr},
    };
    Scratch scratch;
    const std::string log = WriteLog(scratch, "filters.csv", lines);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The whole condition is one argument, spaces included, as a shell would pass it in
        // quotes.
        std::vector<std::string> args = {"table",    log,      "--x-bins", "1000,2000",
                                         "--y-bins", "50,100", "--where",  "Gear == 3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const LogRun grid = RunLog(args);
        ASSERT_EQ(grid.code, 0) << grid.err;
        // The newline added to the text ties the match to the end of a line, so a count of 2
        // cannot be met by one of 21.
        for (const std::string& want : c.counts)
            EXPECT_NE(grid.out.find(want + "\n"), std::string::npos) << want << " in\n" << grid.out;
        if (c.cell == nullptr) continue;
        args.insert(args.end(), {"--format", "csv"});
        const LogRun csv = RunLog(args);
        ASSERT_EQ(csv.code, 0) << csv.err;
        // The map's [] gives an empty string for a cell that is not there, so a missing cell fails
        // the comparison and shows both sides instead of reading past the end.
        EXPECT_EQ(CellLines(csv.out)["1000,50"], c.cell);
    }
}

// The name in brackets tells which field the rate came from. The one row counted is that at 2 s,
// where -40 exceeds 10 by its size, so a closing throttle is a transient too. The row at 1 s has a
// rate of 5 and stays, although TPS itself rises by 50 in that second; the row at 3 s is 1 s
// later, past the settle time.
TEST(TableTest, ATpsRateFieldIsTakenOverTheThrottlesOwnChange) {
    Scratch scratch;
    const std::string log = WriteLog(scratch, "dot.csv",
                                     {"Time,RPM,MAP,WB AFR,TPS,TPS DOT", "0,1000,50,14.7,0,0", "1,1000,50,14.7,50,5",
                                      "2,1000,50,14.7,50,-40", "3,1000,50,14.7,50,0"});
    const LogRun run = RunLog({"table", log, "--x-bins", "1000,2000", "--y-bins", "50,100"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("throttle faster than 10 %/s and 0.5 s after (TPS DOT): 1\n"), std::string::npos) << run.out;
}

TEST(TableTest, TheGridShowsWeakCellsInBracketsAndEmptyOnesAsDots) {
    Scratch scratch;
    const std::string log = WriteLog(scratch, "grid.csv",
                                     {kHeader, "0.0,1000,50,14.0", "0.2,1000,50,15.0", "0.8,1000,50,13.0",
                                      "1.0,2000,100,14.7", "1.5,2000,100,14.7"});
    const LogRun run = RunLog({"table", log, "--x-bins", "1000,2000", "--y-bins", "50,100"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The text is compared whole, so column widths, the order of the filters and the wording are
    // all fixed here. The rows run from the highest MAP down. The cell at 100 kPa has a full
    // second but two rows, and being under either limit is enough for the brackets. A filter whose
    // field is absent says so instead of showing 0.
    EXPECT_EQ(run.out,
              "error % (measured - target) / target, WB AFR against 14.7 (the log has no target field), each row in "
              "its nearest cell\n"
              "[ ] under 3 rows or 0.5 s, . no rows\n"
              "MAP \\ RPM   1000   2000\n"
              "      100      . [+0.0]\n"
              "       50   -2.0      .\n"
              "5 rows (2.0 s), 5 in the table (2.0 s); taken out:\n"
              "  wideband warming up, offline or outside 6-25: 0\n"
              "  coolant below 71: not in the log\n"
              "  engine speed below 500 (RPM): 0\n"
              "  throttle faster than 10 %/s and 0.5 s after: not in the log\n"
              "  acceleration enrichment and 0.5 s after: not in the log\n"
              "  decel fuel cut and 0.5 s after: not in the log\n"
              "  no target: 0\n"
              "  no x or y value: 0\n");
    // The same cell as a factor is 14.4 / 14.7 = 0.9796, shown to three decimals.
    const LogRun factor = RunLog({"table", log, "--x-bins", "1000,2000", "--y-bins", "50,100", "--show", "factor"});
    EXPECT_NE(factor.out.find("       50   0.980       .\n"), std::string::npos) << factor.out;
}

// A crafted log's field names reach the terminal the grid is written to: their control
// characters (a title set, the screen cleared) must not.
TEST(TableTest, TheGridPrintsTheLogsNamesWithoutTheirControlCharacters) {
    Scratch scratch;
    // The names stand in quotes, which keeps the carriage return of the last one inside its field;
    // bare before the newline it could pass for part of the line's end.
    const std::string log = WriteLog(scratch, "names.csv",
                                     {"Time,\"RPM\x1b]2;x\x07\",\"MAP\x1b[2J\",WB AFR,\"AFR Target\x1b[H\",\"Gear\r\"",
                                      "0,1000,50,14.7,14.7,3", "1,1000,50,14.7,14.7,3"});
    // The options give the names with their control characters, exactly as the log has them, since
    // the fields are looked up by their raw names. The replacement by "?" concerns the printing.
    const LogRun run =
        RunLog({"table", log, "--x", "RPM\x1b]2;x\x07", "--y", "MAP\x1b[2J", "--target-field", "AFR Target\x1b[H",
                "--where", "Gear\r >= 3", "--x-bins", "1000,2000", "--y-bins", "50,100"});
    ASSERT_EQ(run.code, 0) << run.err;
    // This looks for the three control characters anywhere in the output; the checks after it pin
    // what stands in their place in the heading, the axis line and the filter's line.
    EXPECT_EQ(run.out.find_first_of("\x1b\x07\r"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("WB AFR against AFR Target?[H, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("MAP?[2J \\ RPM?]2;x?   1000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  --where Gear? >= 3: 0\n"), std::string::npos) << run.out;
}

// 16 centres evenly over the kept rows' span, each rounded (half away from zero) to 100 rpm and
// 5 kPa, those that round together once; a row the filters took does not widen the span.
TEST(TableTest, DefaultCentresSpanTheKeptRowsRounded) {
    Scratch scratch;
    const std::string log =
        WriteLog(scratch, "span.csv", {"Time,RPM,MAP,WB AFR", "0,850,33,14.7", "1,3100,48,14.7", "2,6000,100,40"});
    const LogRun run = RunLog({"table", log, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The kept rows span 850 to 3100 rpm, so the 16 centres are 150 apart: 850 rounds up to 900,
    // 1000 stays, 1150 becomes 1200, and so on up to 3100. All 16 remain distinct.
    EXPECT_NE(run.out.find("\"x\": {\"field\": \"RPM\", \"bins\": [900, 1000, 1200, 1300, 1500, 1600, 1800, 1900, "
                           "2100, 2200, 2400, 2500, 2700, 2800, 3000, 3100]}"),
              std::string::npos)
        << run.out;
    // From 33 to 48 kPa the centres are 1 apart before rounding: 33 to 37 all become 35, 38 to 42
    // become 40, 43 to 47 become 45, and 48 becomes 50. The row at 100 kPa is out because its
    // mixture, 40, is beyond 25.
    EXPECT_NE(run.out.find("\"y\": {\"field\": \"MAP\", \"bins\": [35, 40, 45, 50]}"), std::string::npos) << run.out;
}

// The corpus drive's merged log (as the README's example makes it): every cell's count, seconds
// and mean as the test reckons them from the log's own lines.
TEST(TableTest, TheCorpusDrivesMergedLogCellByCell) {
    Scratch scratch;
    const std::string merged = scratch.Path("merged.msl");
    ASSERT_EQ(
        RunLog({"merge", CorpusPath("drive.ucap"), CorpusPath("drive-ecu.msl"), "-o", merged, "--lag", "0.3"}).code, 0);
    const LogRun run =
        RunLog({"table", merged, "--format", "csv", "--x-bins", "1000,2000,3000", "--y-bins", "40,60,80"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Time RPM MAP EGO WB AFR WB Lambda WB Volts WB Warmup WB Offline, after three lines of
    // information and the names and units.
    struct Sum {
        int count = 0;
        double seconds = 0, weighted = 0;
    };
    std::map<std::string, Sum> sums;
    std::vector<std::vector<double>> rows;
    for (const std::string& line : Lines(ReadWholeFile(merged))) {
        const std::vector<std::string> c = Split(line, '\t');
        // Lines with another number of columns are the information at the top; the names and the
        // units do have nine, and are known by their first cell. What passes must be numbers
        // throughout, since std::stod throws on anything else.
        if (c.size() != 9 || c[0] == "Time" || c[0] == "s") continue;
        std::vector<double> v;
        for (const std::string& cell : c) v.push_back(std::stod(cell));
        rows.push_back(v);
    }
    // Without enough rows the comparisons below would have little or nothing to compare and could
    // pass for that reason. It also ensures that the last row has one before it, whose time it
    // borrows.
    ASSERT_GT(rows.size(), 100u);
    auto nearest = [](double v, std::vector<double> bins) {
        double best = bins[0];
        for (double b : bins) {
            // The strict comparison leaves a value exactly midway with the earlier, lower centre,
            // the program's own rule for ties.
            if (std::fabs(v - b) < std::fabs(v - best)) best = b;
        }
        return best;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<double>& r = rows[i];
        // These are the filters this log has fields for: warm-up, offline, the mixture's range and
        // the engine speed. The columns go by position, in the order listed above.
        if (r[7] != 0 || r[8] != 0 || r[4] < 6 || r[4] > 25 || r[1] < 500) continue;
        // The time runs to the next row of the log, whether or not the filters take that row, so
        // rows must not be removed from the list before this step.
        const double dt = i + 1 < rows.size() ? rows[i + 1][0] - r[0] : r[0] - rows[i - 1][0];
        char key[32];
        // %g writes a whole centre without decimals, giving "1000,40", the form of the keys from
        // CellLines.
        std::snprintf(key, sizeof key, "%g,%g", nearest(r[1], {1000, 2000, 3000}), nearest(r[2], {40, 60, 80}));
        Sum& s = sums[key];
        ++s.count;
        // A pause longer than a second counts as one second here too, in the sum and in the
        // weighted mixture alike; capping one alone would shift the mean.
        s.seconds += std::min(dt, 1.0);
        s.weighted += std::min(dt, 1.0) * r[4];
    }
    const std::map<std::string, std::string> cells = CellLines(run.out);
    EXPECT_EQ(cells.size(), 9u);
    // The same drive merged into the binary log (32-bit floats) and into CSV gives the same grid.
    const std::vector<std::string> grid = {"--x-bins", "1000,2000,3000", "--y-bins", "40,60,80"};
    // The output is returned without a look at the exit code. It is used for the grids that are
    // compared with each other, with the options held in one place so that they cannot differ.
    auto grid_of = [&](const std::string& log) {
        std::vector<std::string> args = {"table", log};
        args.insert(args.end(), grid.begin(), grid.end());
        return RunLog(args).out;
    };
    const std::string text = grid_of(merged);
    for (const char* format : {"mlg", "csv"}) {
        const std::string other = scratch.Path(std::string("merged.") + format);
        ASSERT_EQ(
            RunLog({"merge", CorpusPath("drive.ucap"), CorpusPath("drive-ecu.msl"), "-o", other, "--lag", "0.3"}).code,
            0);
        EXPECT_EQ(grid_of(other), text) << format;
    }
    // The loop goes over the cells the test itself found rows for; an empty cell is covered by the
    // count of nine above.
    for (const auto& [key, s] : sums) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(cells.count(key));
        const std::vector<std::string> c = Split(cells.at(key), ',');
        EXPECT_EQ(std::stoi(c[2]), s.count);
        // The tolerances are half of the last printed digit: 0.0005 for three decimals, 0.005 for
        // the error's two. The reckoning here is not rounded, so a closer match cannot be asked
        // for.
        EXPECT_NEAR(std::stod(c[3]), s.seconds, 0.0005);
        EXPECT_NEAR(std::stod(c[4]), s.weighted / s.seconds, 0.0005);
        EXPECT_NEAR(std::stod(c[8]), (s.weighted / s.seconds - 14.7) / 14.7 * 100, 0.005);
    }
}

// --json read back by another reader (Python's json module): the cells and filters of the CSV
// and of the grid.
TEST(TableTest, JsonReadsBackAsTheCsvsCells) {
    Scratch scratch;
    const std::string merged = scratch.Path("merged.msl"), json = scratch.Path("table.json");
    ASSERT_EQ(
        RunLog({"merge", CorpusPath("drive.ucap"), CorpusPath("drive-ecu.msl"), "-o", merged, "--lag", "0.3"}).code, 0);
    // Both runs take these same options; the JSON is compared with the CSV as text, so a
    // difference in the grid or the weights would show in every figure.
    const std::vector<std::string> grid = {"--x-bins", "1000,2000,3000", "--y-bins",
                                           "40,60,80", "--weights",      "bilinear"};
    std::vector<std::string> args = {"table", merged, "--json", "-o", json};
    args.insert(args.end(), grid.begin(), grid.end());
    ASSERT_EQ(RunLog(args).code, 0);
    args = {"table", merged, "--format", "csv"};
    args.insert(args.end(), grid.begin(), grid.end());
    const LogRun csv = RunLog(args);
    ASSERT_EQ(csv.code, 0) << csv.err;
    // The script prints the cells with the CSV's own decimals: three for the mixtures, two for the
    // error, four for the factor. A null becomes an empty field, as an empty cell has in the CSV,
    // and %d turns true or false into 1 or 0.
    const char* script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print('x,y,count,seconds,mean,median,spread,target,error_pct,factor,weak')\n"
        "for c in d['cells']:\n"
        "    f = lambda k, n: '' if c[k] is None else '%.*f' % (n, c[k])\n"
        "    print('%g,%g,%d,%.3f,%s,%s,%s,%s,%s,%s,%d' % (c['x'], c['y'], c['count'], c['seconds'],\n"
        "          f('mean', 3), f('median', 3), f('spread', 3), f('target', 3), f('error_pct', 2),\n"
        "          f('factor', 4), c['weak']))\n"
        "print(d['filters'][0]['rows'], d['accepted_rows'], d['weights'], d['target']['constant'])\n";
    std::string out;
    ASSERT_EQ(RunTool({"python3", "-c", script, json}, {SearchPathEnv()}, 30, &out), 0) << out;
    // The last line is the script's own: the rows taken by the first filter, the rows accepted,
    // the weighting and the constant target. The two counts belong to this corpus drive and to the
    // default filters, and change with either.
    EXPECT_EQ(out, csv.out + "56 119 bilinear 14.7\n");
}

// The README's picture, docs/table-drive.png, is made by the same command
// (tests/captures/make-ecu-log.sh).
TEST(TableTest, TheHeatMapMatchesItsGoldenPicture) {
    Scratch scratch;
    const std::string merged = scratch.Path("merged.msl"), png = scratch.Path("table.png");
    ASSERT_EQ(
        RunLog({"merge", CorpusPath("drive.ucap"), CorpusPath("drive-ecu.msl"), "-o", merged, "--lag", "0.3"}).code, 0);
    const LogRun run = RunLog({"table", merged, "--x-bins", "1000,1500,2000,2500,3000", "--y-bins", "40,60,80",
                               "--format", "png", "-o", png});
    ASSERT_EQ(run.code, 0) << run.err;
    // With -o the picture goes to the file, and standard output stays empty.
    EXPECT_EQ(run.out, "");
    std::string why;
    EXPECT_TRUE(MatchesGoldenPng(png, "table-drive", &why)) << why;
    // The default bins and every weak cell, in lambda: drawn, and another picture.
    const std::string whole = scratch.Path("whole.png");
    ASSERT_EQ(RunLog({"table", merged, "--lambda", "--show", "lambda", "--format", "png", "-o", whole}).code, 0);
    // There is no golden picture for this one: the check is that it differs from the first, so its
    // look is not pinned.
    EXPECT_NE(ReadWholeFile(whole), ReadWholeFile(png));
}

TEST(TableTest, BadInputSaysWhatInOneLineAndWritesNothing) {
    Scratch scratch;
    const std::string log = WriteLog(scratch, "log.csv", {kHeader, "0,1000,50,14.7", "1,1000,50,14.7"});
    // Neither row survives: the first is warming up and the second runs at 400 rpm, under 500. The
    // first also has a mixture of 0, out of range, yet counts once, as the message's two counts of
    // 1 show.
    const std::string warm =
        WriteLog(scratch, "warm.csv", {"Time,RPM,MAP,WB AFR,WB Warmup", "0,1000,50,0,1", "1,400,50,14.7,0"});
    const std::string no_afr = WriteLog(scratch, "noafr.csv", {"Time,RPM,MAP", "0,1000,50"});
    const std::string out = scratch.Path("out.csv");
    std::string many = "0";
    // With the leading 0 this makes 65 centres, 0 to 6400, one more than a picture may have.
    for (int i = 1; i < 65; ++i) many += "," + std::to_string(i * 100);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;
    };
    // Code 2 stands for a command line that is wrong in itself, code 1 for one that fails on the
    // file or on what the log holds. A bare --lambda takes no value, so a field name after it
    // would be left as a second log, hence its own message. The texts are parts of the line,
    // looked for anywhere in it.
    const std::vector<Case> kCases = {
        {{}, 2, "a log is needed"},
        {{log, log}, 2, "is one too many"},
        {{log, "--lambda", "WB Lambda"}, 2, "a field for --lambda goes as --lambda=FIELD"},
        {{log, "--afr", "WB AFR", "--lambda"}, 2, "--afr and --lambda exclude each other"},
        {{log, "--target", "14", "--target-field", "T"}, 2, "exclude each other"},
        {{log, "--target", "0"}, 2, "--target expects a number above 0, not '0'"},
        {{log, "--x-bins", "1000"}, 2, "--x-bins: two centres or more are needed"},
        {{log, "--y-bins", "50,40"}, 2, "--y-bins: the centres must increase ('40' after '50')"},
        {{log, "--x-bins", "1000,abc"}, 2, "--x-bins: 'abc' is not a number"},
        {{log, "--where", "MAP = 30"}, 2, "--where: '=' is not an operator"},
        {{log, "--where", "MAP > 30 and RPM >> 2"}, 2, "--where: '> 2' is not a number"},
        {{log, "--where", "> 30"}, 2, "--where: no field before '>'"},
        {{log, "--where", "MAP > 30 and  and RPM < 3"}, 2, "--where: a condition is missing"},
        {{log, "--weights", "cubic"}, 2, "--weights is nearest or bilinear, not 'cubic'"},
        {{log, "--show", "volts"}, 2, "--show is error, afr, lambda, factor, count or time"},
        {{log, "--format", "png"}, 2, "--format png needs -o FILE"},
        {{log, "--format", "png", "-o", out, "--x-bins", many},
         2,
         "--format png draws at most 64 centres on an axis, not 65"},
        {{log, "--min-clt", "warm"}, 2, "--min-clt expects a number or off, not 'warm'"},
        {{log, "--bins", "1"}, 2, "unknown option '--bins'"},
        {{scratch.Path("missing.csv"), "-o", out}, 1, "missing.csv: No such file or directory"},
        {{no_afr, "-o", out}, 1, "none of WB AFR, AFR, AFR1 for --afr (the fields: Time, RPM, MAP)"},
        {{log, "--x", "Speed", "-o", out}, 1, "no field 'Speed' for --x (the fields: Time, RPM, MAP, WB AFR)"},
        {{log, "--where", "Gear == 3", "-o", out},
         1,
         "no field 'Gear' for --where (the fields: Time, RPM, MAP, WB AFR)"},
        {{log, "--target-field", "Goal", "-o", out}, 1, "no field 'Goal' for --target-field"},
        {{warm, "-o", out},
         1,
         "no row left after the filters (wideband warming up, offline or outside 6-25 1, engine speed below 500 1, "
         "no target 0, no x or y value 0)"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {"table"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Shown(args));
        const LogRun run = RunLog(args);
        const std::string line = FailureLine(run, c.code);
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        // The cases share one output path, so a file left by one of them would make the later ones
        // fail as well; the first failure is the one to look at.
        EXPECT_FALSE(Exists(out)) << "nothing written";
    }
}

}  // namespace
