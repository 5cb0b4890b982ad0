// uego-log merge on ECU logs as other programs write them: binary logs with bit fields and their
// names, fields of types this program does not know, text logs with zone names in their date,
// CSV in the spreadsheets' dialects, names and cells that hold quotes and line ends. Each merged
// log is read back (by merge itself, into CSV, and the binary one by mlg-converter) and its
// ECU part compared with what was put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "log_run.h"
#include "support/files.h"
#include "support/process.h"

namespace {

void Be(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t Get(const std::string& d, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
    return v;
}

void Fixed(std::string& out, const std::string& text, size_t width) {
    out += text.substr(0, width);
    out.append(width - std::min(text.size(), width), '\0');
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// ---- binary logs made field by field

struct Def {
    uint8_t type;
    std::string name, units;
    int size;           // bytes of a value
    bool bits = false;  // a bit field: its names' place instead of scale, transform and digits
    float scale = 1;
    int8_t digits = 0;
};

struct Mlg {
    std::string bytes;
    size_t definitions_end = 0, info_start = 0, data_start = 0;
    int record = 0;
};

const std::string kBitNames = std::string("Engine Prot. RPM\0Engine Prot. CLT\0", 34);

// Time (U32, ms) first, then defs; row i's value of field f is Value(i, f) cut to its size. The
// bits' names stand between the definitions and the information text, each bit field pointing at
// them.
uint64_t Value(size_t row, size_t field) { return (row * 37 + field * 11 + 3) * 0x01010101ull; }

Mlg MakeMlg(int version, const std::vector<Def>& defs, size_t rows, const std::string& info = "\"ecu 1.0\"",
            const std::string& names = kBitNames) {
    std::vector<Def> fields = {{4, "Time", "s", 4, false, 0.001f, 3}};
    fields.insert(fields.end(), defs.begin(), defs.end());
    const size_t header = version == 1 ? 22 : 24, definition = version == 1 ? 55 : 89;
    Mlg m;
    for (const Def& f : fields) m.record += f.size;
    m.definitions_end = header + fields.size() * definition;
    m.info_start = m.definitions_end + names.size();
    m.data_start = m.info_start + info.size() + 1;
    std::string& d = m.bytes;
    d.assign("MLVLG\0", 6);
    Be(d, version, 2);
    Be(d, 1700000000, 4);
    Be(d, m.info_start, version == 1 ? 2 : 4);
    Be(d, m.data_start, 4);
    Be(d, m.record, 2);
    Be(d, fields.size(), 2);
    for (const Def& f : fields) {
        Be(d, f.type, 1);
        Fixed(d, f.name, 34);
        Fixed(d, f.units, 10);
        if (f.bits) {
            Be(d, 2, 1);  // shown as bits
            Be(d, 0, 1);
            Be(d, m.definitions_end, 4);
            Be(d, 8 * f.size, 1);
            Be(d, 0, 3);
        } else {
            Be(d, 0, 1);
            Be(d, Bits(f.scale), 4);
            Be(d, Bits(0), 4);
            Be(d, static_cast<uint8_t>(f.digits), 1);
        }
        if (version == 2) Fixed(d, "Engine", 34);
    }
    d += names + info + '\0';
    for (size_t i = 0; i < rows; ++i) {
        std::string v;
        Be(v, i * 100, 4);  // Time: 10 rows a second
        for (size_t f = 1; f < fields.size(); ++f) Be(v, Value(i, f), fields[f].size);
        uint8_t sum = 0;
        for (char c : v) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        Be(d, 0, 1);
        Be(d, i & 0xFF, 1);
        Be(d, (i * 10000) & 0xFFFF, 2);
        d += v;
        Be(d, sum, 1);
    }
    return m;
}

// The value of field f (1 on) of row i as the bytes hold it, unsigned.
uint64_t Held(size_t row, size_t field, int size) {
    return size >= 8 ? Value(row, field) : Value(row, field) & ((uint64_t{1} << (8 * size)) - 1);
}

struct Csv {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

// A merged CSV of ours: a line of names, perhaps one of units, rows (no quoted separators here).
Csv ReadCsv(const std::string& text, bool units) {
    Csv c;
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return c;
    c.names = Split(lines[0], ',');
    for (size_t i = units ? 2 : 1; i < lines.size(); ++i) c.rows.push_back(Split(lines[i], ','));
    return c;
}

const char* const kCapture = "drive.ucap";

TEST(MergeEcuLogsTest, BitFieldsAndUnknownTypesAreReadAndWrittenBackByteForByte) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const struct Case {
        const char* what;
        int version;
        std::vector<Def> defs;
        std::string note;  // on stderr, "" for none
    } kCases[] = {
        {"version 1 bit fields of 1, 2 and 4 bytes",
         1,
         {{10, "Status1", "bits", 1, true},
          {11, "Status2", "bits", 2, true},
          {12, "Status3", "bits", 4, true},
          {2, "RPM", "rpm", 2}},
         ""},
        {"version 2, the one-byte bit field real logs carry (type 16, no name)",
         2,
         {{2, "RPM", "rpm", 2}, {16, "", "bits", 1, true}, {0, "CLT", "C", 1}},
         ""},
        {"version 2 bit fields of 1, 2 and 4 bytes",
         2,
         {{12, "Engine", "bits", 4, true}, {10, "Spark", "bits", 1, true}, {11, "Status", "bits", 2, true}},
         ""},
        {"version 2, a type not known, 3 bytes",
         2,
         {{2, "RPM", "rpm", 2}, {99, "Future", "", 3}, {0, "CLT", "C", 1}},
         "field 3 'Future' (byte 202) has type 99, which is not known: taken as the 3 bytes"},
        {"version 1, a type not known, 8 bytes",
         1,
         {{13, "Wide", "", 8}, {10, "Status1", "bits", 1, true}},
         "field 2 'Wide' (byte 77) has type 13, which is not known: taken as the 8 bytes"},
    };
    constexpr size_t kRows = 60;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Mlg in = MakeMlg(c.version, c.defs, kRows);
        const std::string ecu = scratch.Path("ecu.mlg"), out = scratch.Path("out.mlg");
        ASSERT_TRUE(WriteWholeFile(ecu, in.bytes));
        const LogRun run = RunLog({"merge", capture, ecu, "-o", out, "--offset", "0"});
        ASSERT_EQ(run.code, 0) << run.err;
        if (c.note.empty()) EXPECT_EQ(run.err, "");
        else EXPECT_NE(run.err.find("uego-log: " + ecu + ": note: " + c.note), std::string::npos) << run.err;
        const std::string o = ReadWholeFile(out);
        const size_t header = c.version == 1 ? 22 : 24, definition = c.version == 1 ? 55 : 89;
        const size_t added = 5 * definition, fields = c.defs.size() + 1;
        // Each ECU definition as it was, but a bit field's pointer to its names, moved by ours.
        for (size_t f = 0; f < fields; ++f) {
            const size_t at = header + f * definition;
            std::string want = in.bytes.substr(at, definition);
            if (f > 0 && c.defs[f - 1].bits) {
                EXPECT_EQ(Get(o, at + 47, 4), in.definitions_end + added) << "field " << f + 1 << "'s names";
                want.replace(47, 4, o.substr(at + 47, 4));
            }
            ASSERT_EQ(o.substr(at, definition), want) << "field " << f + 1;
        }
        // The names, and the pointers of the header moved by what was added.
        EXPECT_EQ(o.substr(in.definitions_end + added, kBitNames.size()), kBitNames);
        const size_t info_at = c.version == 1 ? Get(o, 12, 2) : Get(o, 12, 4);
        EXPECT_EQ(info_at, in.info_start + added);
        EXPECT_EQ(o.substr(info_at, 9), "\"ecu 1.0\"");
        const size_t data = Get(o, c.version == 1 ? 14 : 16, 4);
        const int record = static_cast<int>(Get(o, c.version == 1 ? 18 : 20, 2));
        EXPECT_EQ(record, in.record + 5);
        EXPECT_EQ(Get(o, c.version == 1 ? 20 : 22, 2), fields + 5);
        ASSERT_EQ(o.size(), data + kRows * (5 + static_cast<size_t>(record)));
        for (size_t i = 0; i < kRows; ++i) {
            const size_t a = in.data_start + i * (5 + in.record), b = data + i * (5 + record);
            ASSERT_EQ(o.substr(b, 4 + in.record), in.bytes.substr(a, 4 + in.record)) << "row " << i;
        }
        // Read back by merge itself, into CSV: each ECU value as the bytes held it (bit fields and
        // unknown types as unsigned numbers), Time with its digits.
        for (const std::string& from : {ecu, out}) {
            SCOPED_TRACE(from);
            const std::string csv = scratch.Path("back.csv");
            const LogRun back = RunLog({"merge", capture, from, "-o", csv, "--offset", "0", "--prefix", "X "});
            ASSERT_EQ(back.code, 0) << back.err;
            const Csv t = ReadCsv(ReadWholeFile(csv), true);
            ASSERT_EQ(t.rows.size(), kRows);
            for (size_t i = 0; i < kRows; ++i) {
                ASSERT_EQ(t.rows[i][0], std::to_string(i / 10) + "." + std::to_string(i % 10) + "00") << "row " << i;
                for (size_t f = 1; f < fields; ++f)
                    ASSERT_EQ(t.rows[i][f], std::to_string(Held(i, f, c.defs[f - 1].size)))
                        << "row " << i << ", field " << f + 1;
            }
        }
    }
}

TEST(MergeEcuLogsTest, BinaryLogsThatCannotBeReadAreRefusedNamingTheField) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const struct Case {
        const char* what;
        std::vector<Def> defs;
        int record_change;
        std::string says;
        bool nan_time = false;  // Time a 32-bit float, the third record's not a number
    } kCases[] = {
        {"two unknown types", {{99, "A", "", 2}, {98, "B", "", 2}}, 0, "field 3 'B' (byte 202) has type 98"},
        {"an unknown type the record leaves no room for", {{99, "A", "", 2}}, -2, "leaves it no bytes"},
        {"a record longer than its fields", {{10, "S", "bits", 1, true}}, 1, "the fields' values take 5"},
        {"a time that is not a number", {}, 0, "byte 175: record 3's Time is not a number", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Mlg m = MakeMlg(2, c.defs, 10);
        const size_t record_at = 20;
        const uint64_t record = Get(m.bytes, record_at, 2) + c.record_change;
        m.bytes[record_at] = static_cast<char>(record >> 8), m.bytes[record_at + 1] = static_cast<char>(record);
        if (c.nan_time) {
            m.bytes[m.definitions_end - 89] = 7;
            std::string nan;
            Be(nan, Bits(NAN), 4);
            m.bytes.replace(m.data_start + 2 * (5 + m.record) + 4, 4, nan);
        }
        const std::string ecu = scratch.Path("bad.mlg");
        ASSERT_TRUE(WriteWholeFile(ecu, m.bytes));
        const std::string line =
            FailureLine(RunLog({"merge", capture, ecu, "-o", scratch.Path("o.mlg"), "--offset", "0"}), 1);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_FALSE(Exists(scratch.Path("o.mlg")));
    }
}

TEST(MergeEcuLogsTest, AVersionOneLogWithBitFieldsReadsBackWithMlgConverter) {
    std::string prefix, why;
    if (!MlgConverter(prefix, why)) GTEST_SKIP() << "npm could not install mlg-converter (no registry?): " << why;
    Scratch scratch;
    const std::vector<Def> defs = {{10, "Status1", "bits", 1, true},
                                   {2, "RPM", "rpm", 2},
                                   {11, "Status2", "bits", 2, true},
                                   {12, "Status3", "bits", 4, true}};
    constexpr size_t kRows = 40;
    const std::string ecu = scratch.Path("ecu.mlg"), out = scratch.Path("out.mlg");
    ASSERT_TRUE(WriteWholeFile(ecu, MakeMlg(1, defs, kRows).bytes));
    const LogRun run = RunLog({"merge", CorpusPath(kCapture), ecu, "-o", out, "--offset", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string read;
    ASSERT_EQ(ReadMlgWithConverter(prefix, out, read), 0) << read;
    const std::vector<std::string> values = Lines(read.substr(0, read.find("\n--\n")));
    ASSERT_EQ(values.size(), kRows);
    for (size_t i = 0; i < kRows; ++i) {
        const std::vector<std::string> v = Split(values[i], ',');
        ASSERT_EQ(v.size(), 1 + defs.size() + 5 + 1) << values[i];
        char time[16];
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(i) / 10);
        EXPECT_EQ(v[0], time) << "row " << i;
        for (size_t f = 1; f <= defs.size(); ++f)
            ASSERT_EQ(v[f], std::to_string(Held(i, f, defs[f - 1].size))) << "row " << i << ", field " << f + 1;
        EXPECT_EQ(v.back(), std::to_string((i * 10000) & 0xFFFF)) << "the record's own time kept";
    }
}

// A binary log's value printed whole however wide, and its information lines quoted once.
TEST(MergeEcuLogsTest, BinaryValuesAndInformationLinesGoIntoTextWhole) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    // F32 1e38 x 1e30: 1e68 with its three decimals.
    Mlg m = MakeMlg(2, {{7, "Huge", "", 4, false, 1e30f, 3}}, 3, "\"speeduino 202009-dev\"\n\"Capture Date: x\"");
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = m.data_start + i * (5 + m.record) + 8;
        std::string v;
        Be(v, Bits(1e38f), 4);
        uint8_t sum = 0;
        m.bytes.replace(at, 4, v);
        for (int k = 0; k < m.record; ++k) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(m.bytes[at - 4 + k]));
        m.bytes[at + 4] = static_cast<char>(sum);
    }
    const std::string ecu = scratch.Path("wide.mlg"), msl = scratch.Path("wide.msl");
    ASSERT_TRUE(WriteWholeFile(ecu, m.bytes));
    const LogRun run = RunLog({"merge", capture, ecu, "-o", msl, "--offset", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = Lines(ReadWholeFile(msl));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "\"speeduino 202009-dev\"");
    EXPECT_EQ(lines[1], "\"Capture Date: x\"");
    char want[128];
    std::snprintf(want, sizeof want, "%.3f", static_cast<double>(1e38f) * static_cast<double>(1e30f));
    ASSERT_EQ(Split(lines.back(), '\t').at(1), want);
}

// ---- the text log's date

// The corpus's text log with its Capture Date line replaced.
std::string WithDate(const std::string& date) {
    std::string msl = ReadWholeFile(CorpusPath("drive-ecu.msl"));
    const size_t at = msl.find("\"Capture Date: ");
    return msl.replace(at, msl.find('\n', at) - at, "\"Capture Date: " + date + "\"");
}

// Java's date text of the corpus log's start (2026-12-22T20:26:20Z) on a clock `minutes` east of UTC.
std::string JavaDate(int minutes, const std::string& zone) {
    const time_t t = 1797971180 + minutes * 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S ", &tm);
    return text + zone + " 2026";
}

// The corpus capture starts 2.361 s before the ECU log's whole second.
const char* const kWallNote = "ECU time + 2.361 s = capture time (wall clocks)";

TEST(MergeEcuLogsTest, EveryZoneNameOfTheDatePlacesTheLogOnTheWallClock) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const struct Zone {
        const char* name;
        int minutes;
    } kZones[] = {
        {"CET", 60},    {"CEST", 120}, {"WET", 0},    {"WEST", 60},  {"EET", 120},       {"EEST", 180},
        {"GMT", 0},     {"BST", 60},   {"UTC", 0},    {"EST", -300}, {"EDT", -240},      {"CST", -360},
        {"CDT", -300},  {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420},      {"AKST", -540},
        {"AKDT", -480}, {"HST", -600}, {"AEST", 600}, {"AEDT", 660}, {"ACST", 570},      {"ACDT", 630},
        {"AWST", 480},  {"BRT", -180}, {"ART", -180}, {"NZDT", 780}, {"GMT+05:30", 330}, {"GMT-03:00", -180},
    };
    for (const Zone& z : kZones) {
        SCOPED_TRACE(z.name);
        const std::string ecu = scratch.Path("zone.msl"), out = scratch.Path("out.msl");
        ASSERT_TRUE(WriteWholeFile(ecu, WithDate(JavaDate(z.minutes, z.name))));
        const LogRun run = RunLog({"merge", capture, ecu, "-o", out});
        ASSERT_EQ(run.code, 0) << run.err;
        if (std::string(z.name) == "CST")
            EXPECT_NE(run.err.find("note: its Capture Date's zone CST taken as North America's"), std::string::npos)
                << run.err;
        else EXPECT_EQ(run.err, "");
        EXPECT_NE(ReadWholeFile(out).find(kWallNote), std::string::npos) << ReadWholeFile(out).substr(0, 300);
    }
    // A zone that stands for several, or one not known: refused, naming the option that places
    // it; given, the option wins over any zone name (CST as China's here), and its note goes.
    struct Case {
        std::string date, offset;
        std::string says;  // "" for a merge that succeeds
    };
    const Case kCases[] = {
        {JavaDate(330, "IST"), "",
         "'IST', which stands for more than one offset from UTC; --ecu-utc-offset \u00b1HH:MM"},
        {JavaDate(60, "XYZT"), "", "'XYZT', which this program does not know; --ecu-utc-offset \u00b1HH:MM"},
        {"2026-12-22T20:26:20", "", "has no offset from UTC; --ecu-utc-offset"},
        {JavaDate(330, "IST"), "+05:30", ""},
        {JavaDate(480, "CST"), "+08:00", ""},
        {JavaDate(-60, "CET"), "-01:00", ""},
        {"2026-12-22T21:26:20", "+01:00", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.date + " " + c.offset);
        const std::string ecu = scratch.Path("zone.msl"), out = scratch.Path("case.msl");
        ASSERT_TRUE(WriteWholeFile(ecu, WithDate(c.date)));
        std::vector<std::string> args = {"merge", capture, ecu, "-o", out};
        if (!c.offset.empty()) args.insert(args.end(), {"--ecu-utc-offset", c.offset});
        const LogRun run = RunLog(args);
        if (!c.says.empty()) {
            const std::string line = FailureLine(run, 1);
            EXPECT_NE(line.find(c.says), std::string::npos) << line;
            EXPECT_FALSE(Exists(out));
            continue;
        }
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(ReadWholeFile(out).find(kWallNote), std::string::npos) << ReadWholeFile(out).substr(0, 300);
        std::remove(out.c_str());
    }
    // The option where it has no date to place, or with no offset in it.
    const std::string mlg = scratch.Path("ecu.mlg");
    ASSERT_TRUE(WriteWholeFile(mlg, MakeMlg(2, {}, 10).bytes));
    const std::string line =
        FailureLine(RunLog({"merge", capture, mlg, "-o", scratch.Path("o.mlg"), "--ecu-utc-offset", "+01:00"}), 1);
    EXPECT_NE(line.find("a binary log's date is in UTC"), std::string::npos) << line;
    for (const char* bad : {"+5", "+05:60", "+15:00", "-12:30", "01:00", "+1:000"}) {
        const std::string usage =
            FailureLine(RunLog({"merge", capture, mlg, "-o", scratch.Path("o.mlg"), "--ecu-utc-offset", bad}), 2);
        EXPECT_NE(usage.find(std::string("--ecu-utc-offset expects \u00b1HH:MM (+01:00, -05:00), not '") + bad + "'"),
                  std::string::npos)
            << usage;
    }
}

// ---- CSV as spreadsheets and other programs write it

// A CSV's cells as Python's csv module (an RFC 4180 reader nobody here wrote) reads them: each
// row's cells joined by '|', rows by a line "--".
std::string PythonCsv(const std::string& path, char sep) {
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig'),delimiter=sys.argv[2]))\n"
        "sys.stdout.write('\\n--\\n'.join('|'.join(r) for r in rows))\n";
    std::string out;
    const int code = RunTool({"python3", "-c", script, path, std::string(1, sep)}, {SearchPathEnv()}, 30, &out);
    return code == 0 ? out : "python3 failed: " + out;
}

std::vector<std::vector<std::string>> PythonRows(const std::string& path, char sep) {
    std::vector<std::vector<std::string>> rows;
    const std::string text = PythonCsv(path, sep);
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find("\n--\n", at);
        if (end == std::string::npos) end = text.size();
        rows.push_back(Split(text.substr(at, end - at), '|'));
        at = end + 4;
    }
    return rows;
}

TEST(MergeEcuLogsTest, EveryCsvDialectIsReadAndSaidInTheNote) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const struct Case {
        const char* what;
        std::string head;  // the lines before the rows
        char sep;
        bool comma;        // decimal commas
        std::string note;  // "" for none
    } kCases[] = {
        {"commas", "Time,RPM,MAP\n", ',', false, ""},
        {"semicolons, decimal commas, units, Time (s)", "Time (s);RPM;MAP\ns;rpm;kPa\n", ';', true,
         "CSV read as separated by semicolons, with decimal commas, a line of units under the names, its time in the "
         "column 'Time (s)'"},
        {"semicolons with points, SecL", "SecL;RPM;MAP\n", ';', false,
         "CSV read as separated by semicolons, its time in the column 'SecL'"},
        {"tabs, Timestamp", "Timestamp\tRPM\tMAP\n", '\t', false,
         "CSV read as separated by tabs, its time in the column 'Timestamp'"},
        {"lower-case time, quoted names", "\"time\",\"RPM\",\"MAP\"\n", ',', false,
         "CSV read as separated by commas, its time in the column 'time'"},
        {"a byte-order mark, semicolons", "\xEF\xBB\xBFTime;RPM;MAP\n", ';', true,
         "CSV read as separated by semicolons, with decimal commas, its time in the column 'Time'"},
    };
    constexpr int kRows = 50;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string csv = c.head;
        for (int i = 0; i < kRows; ++i) {
            char row[64];
            std::snprintf(row, sizeof row, "%d.%d%c%d%c%d.%d\n", i / 10, i % 10, c.sep, 800 + 10 * i, c.sep, 30 + i,
                          i % 10);
            std::string r = row;
            if (c.comma) std::replace(r.begin(), r.end(), '.', ',');
            csv += r;
        }
        const std::string ecu = scratch.Path("dialect.csv"), same = scratch.Path("same.csv"),
                          mlg = scratch.Path("other.mlg");
        ASSERT_TRUE(WriteWholeFile(ecu, csv));
        for (const std::string& out : {same, mlg}) {
            const LogRun run = RunLog({"merge", capture, ecu, "-o", out, "--offset", "0"});
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, c.note.empty() ? "" : "uego-log: " + ecu + ": note: " + c.note + "\n");
        }
        // In its own dialect: every line as it was with ours after it, ours with the log's decimal mark.
        const std::vector<std::string> in = Lines(csv), merged = Lines(ReadWholeFile(same));
        ASSERT_EQ(merged.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(merged[i].rfind(in[i] + c.sep, 0), 0u) << merged[i];
        const std::string ours = Split(merged.back(), c.sep).at(3);  // WB AFR
        EXPECT_NE(ours.find(c.comma ? ',' : '.'), std::string::npos) << merged.back();
        // Into the binary log, read back by merge into plain CSV: the same numbers.
        const std::string back = scratch.Path("back.csv");
        ASSERT_EQ(RunLog({"merge", capture, mlg, "-o", back, "--offset", "0", "--prefix", "X "}).code, 0);
        const Csv t = ReadCsv(ReadWholeFile(back), true);
        ASSERT_EQ(t.rows.size(), static_cast<size_t>(kRows));
        for (int i = 0; i < kRows; ++i) {
            ASSERT_EQ(std::stod(t.rows[i][0]), i / 10 + (i % 10) / 10.0) << "row " << i;
            ASSERT_EQ(t.rows[i][1], std::to_string(800 + 10 * i)) << "row " << i;
            ASSERT_NEAR(std::stod(t.rows[i][2]), 30 + i + (i % 10) / 10.0, 1e-5) << "row " << i;
        }
    }
}

// Decimal commas that first appear some rows down are still decimal commas.
TEST(MergeEcuLogsTest, DecimalCommasFoundAfterRowsOfWholeNumbers) {
    Scratch scratch;
    const std::string ecu = scratch.Path("late.csv");
    ASSERT_TRUE(WriteWholeFile(ecu, "Time;RPM;Note\n0;800;ab\n1;810;a, b\n1,5;820,5;y\n2;830;z\n"));
    const LogRun run = RunLog({"merge", CorpusPath(kCapture), ecu, "-o", scratch.Path("out.csv"), "--offset", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("separated by semicolons, with decimal commas"), std::string::npos) << run.err;
    const LogRun tabs = RunLog({"merge", CorpusPath(kCapture), ecu, "-o", scratch.Path("late.msl"), "--offset", "0"});
    ASSERT_EQ(tabs.code, 0) << tabs.err;
    const std::vector<std::string> lines = Lines(ReadWholeFile(scratch.Path("late.msl")));
    ASSERT_EQ(lines.size(), 1 + 2 + 4u);
    EXPECT_EQ(Split(lines[4], '\t').at(2), "a, b") << "a comma in a text stays";
    EXPECT_EQ(Split(lines[5], '\t').at(0), "1.5");
    EXPECT_EQ(Split(lines[5], '\t').at(1), "820.5");
}

// Names and cells with quotes, separators and line ends: read as RFC 4180 has them, written so
// that an RFC 4180 reader gets them back, and into the tab-separated log with blanks for what
// that layout cannot hold.
TEST(MergeEcuLogsTest, QuotesAndLineEndsInCellsReadAndWriteBack) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const std::string csv =
        "Time,\"Note \"\"a\"\"\",\"Two\nlines\",RPM\n"
        "0.0,\"a\"\"b\"\"c\",\"x,y\",800\n"
        "0.1,\"first\nsecond\",plain,810\n"
        "0.2,,\"\",820\n";
    const std::string ecu = scratch.Path("quoted.csv");
    ASSERT_TRUE(WriteWholeFile(ecu, csv));
    const std::vector<std::vector<std::string>> want = {
        {"Time", "Note \"a\"", "Two\nlines", "RPM"},
        {"0.0", "a\"b\"c", "x,y", "800"},
        {"0.1", "first\nsecond", "plain", "810"},
        {"0.2", "", "", "820"},
    };
    // Copied into its own format, and rewritten into CSV from the tab-separated log and the
    // binary one (where only names can hold such text).
    const std::string same = scratch.Path("same.csv");
    const LogRun run = RunLog({"merge", capture, ecu, "-o", same, "--offset", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto rows = PythonRows(same, ',');
    ASSERT_EQ(rows.size(), want.size()) << PythonCsv(same, ',');
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 4), want[i]) << "row " << i;
        EXPECT_EQ(rows[i].size(), 9u) << "row " << i;
    }
    // Into the tab-separated log: every row one line with a cell for each name, no quote left
    // to be taken as quoting.
    const std::string msl = scratch.Path("tabs.msl");
    ASSERT_EQ(RunLog({"merge", capture, ecu, "-o", msl, "--offset", "0"}).code, 0);
    const std::vector<std::string> lines = Lines(ReadWholeFile(msl));
    ASSERT_EQ(lines.size(), 1 + 2 + 3u) << ReadWholeFile(msl);  // our note, names, units, rows
    EXPECT_EQ(Split(lines[1], '\t'), (std::vector<std::string>{"Time", "Note 'a'", "Two lines", "RPM", "WB AFR",
                                                               "WB Lambda", "WB Volts", "WB Warmup", "WB Offline"}));
    EXPECT_EQ(Split(lines[3], '\t').at(1), "a'b'c");
    EXPECT_EQ(Split(lines[4], '\t').at(1), "first second");
    // A binary log's names: quotes doubled in CSV (a cell "a"b"c" would read back as ab"c").
    const std::string mlg = scratch.Path("named.mlg"), named = scratch.Path("named.csv");
    ASSERT_TRUE(WriteWholeFile(mlg, MakeMlg(2, {{0, "a\"b\"c", "", 1}, {0, "line\nend", "x,y", 1}}, 5).bytes));
    ASSERT_EQ(RunLog({"merge", capture, mlg, "-o", named, "--offset", "0"}).code, 0);
    const auto back = PythonRows(named, ',');
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(back[0].begin(), back[0].begin() + 3),
              (std::vector<std::string>{"Time", "a\"b\"c", "line\nend"}));
    EXPECT_EQ(back[1].at(2), "x,y");
    EXPECT_EQ(back.size(), 2u + 5u);
    // A cell not in quotes keeps the quotes inside it, a closing one at its end too.
    const std::string tabs = scratch.Path("names.msl"), from_tabs = scratch.Path("from-tabs.csv");
    ASSERT_TRUE(WriteWholeFile(tabs, "Time\tIgn \"adv\"\tRPM\n0.0\t10\t800\n0.1\t11\t810\n"));
    ASSERT_EQ(RunLog({"merge", capture, tabs, "-o", from_tabs, "--offset", "0"}).code, 0);
    const auto names = PythonRows(from_tabs, ',');
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0].at(1), "Ign \"adv\"");
}

// Text from the log in merge's messages: printable, and cut when long.
TEST(MergeEcuLogsTest, MessagesShowOutsideTextsSafelyAndShort) {
    Scratch scratch;
    const std::string capture = CorpusPath(kCapture);
    const std::string escape = scratch.Path("escape.mlg");
    ASSERT_TRUE(WriteWholeFile(escape, MakeMlg(2, {{0, "\x1b]2;owned\x07\x1b[2J", "", 1}}, 5).bytes));
    const std::string big(10 << 20, 'x');
    const std::string huge = scratch.Path("huge.csv"), open = scratch.Path("open.csv");
    ASSERT_TRUE(WriteWholeFile(huge, "Time,RPM\n0.0,800\n" + big + ",900\n"));
    ASSERT_TRUE(WriteWholeFile(open, "Time,Note\n0.0,ok\n0.1,\"never closed\n0.2,x\n"));
    const struct Case {
        std::vector<std::string> args;
        std::string says;
    } kCases[] = {
        {{"merge", capture, escape, "-o", scratch.Path("o.mlg"), "--align", "auto", "--ref", "Lambda"},
         "(the fields: Time, ?]2;owned??[2J)"},
        // The user's own field name is outside text too.
        {{"merge", capture, escape, "-o", scratch.Path("o.mlg"), "--align", "auto", "--ref",
          "\x1b]2;mine\x07" + std::string(500, 'y')},
         "no field '?]2;mine?" + std::string(71, 'y') + "... (429 bytes more)' for --ref"},
        {{"merge", capture, huge, "-o", scratch.Path("o.csv"), "--offset", "0"},
         "line 3: field Time is '" + std::string(80, 'x') + "... (" + std::to_string(big.size() - 80) +
             " bytes more)', not a number"},
        {{"merge", capture, open, "-o", scratch.Path("o.csv"), "--offset", "0"},
         "line 3: a quote opened there is never closed"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string line = FailureLine(RunLog(c.args), 1);
        EXPECT_NE(line.find(c.says), std::string::npos) << line.substr(0, 300);
        EXPECT_LT(line.size(), 400u);
    }
}

// A byte-order mark before the tab-separated log's first line: read as CSV's is, and kept.
TEST(MergeEcuLogsTest, ATabSeparatedLogWithAByteOrderMarkMerges) {
    Scratch scratch;
    const std::string ecu = scratch.Path("bom.msl"), out = scratch.Path("out.msl");
    const std::string msl = "\xEF\xBB\xBF" + ReadWholeFile(CorpusPath("drive-ecu.msl"));
    ASSERT_TRUE(WriteWholeFile(ecu, msl));
    const LogRun run = RunLog({"merge", CorpusPath(kCapture), ecu, "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string merged = ReadWholeFile(out);
    EXPECT_EQ(merged.rfind("\xEF\xBB\xBF\"Engine computer log (example)\"\n", 0), 0u) << merged.substr(0, 100);
    EXPECT_NE(merged.find("ECU time + 2.499 s = capture time (wall clocks)"), std::string::npos);
}

// Into the binary log from text, its date as 32 bits of Unix seconds, 0 (none) where they cannot
// hold it.
TEST(MergeEcuLogsTest, ConvertedDatesOutsideTheBinaryLogsRangeAreNone) {
    Scratch scratch;
    const struct {
        const char* date;
        uint64_t start_s;
    } kDates[] = {
        {"2026-12-22T20:26:20Z", 1797971180}, {"2106-02-07T06:28:15Z", 4294967295}, {"2106-02-07T06:28:16Z", 0},
        {"2200-01-01T00:00:00Z", 0},          {"1969-12-31T23:59:59Z", 0},
    };
    for (const auto& d : kDates) {
        SCOPED_TRACE(d.date);
        const std::string ecu = scratch.Path("dated.msl"), out = scratch.Path("dated.mlg");
        ASSERT_TRUE(WriteWholeFile(ecu, WithDate(d.date)));
        const LogRun run = RunLog({"merge", CorpusPath(kCapture), ecu, "-o", out, "--offset", "0"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(Get(ReadWholeFile(out), 8, 4), d.start_s);
    }
}

// Into the binary log from text, each record's own time stamp counts the format's 10 us.
TEST(MergeEcuLogsTest, ConvertedRecordsStampTheirTimeInTenMicroseconds) {
    Scratch scratch;
    std::string csv = "Time,RPM\n";
    const double kTimes[] = {0.0, 0.00001, 0.1234, 0.65535, 0.65536, 1.5, 19.99999};
    for (double t : kTimes) {
        char row[32];
        std::snprintf(row, sizeof row, "%.5f,900\n", t);
        csv += row;
    }
    const std::string ecu = scratch.Path("times.csv"), out = scratch.Path("times.mlg");
    ASSERT_TRUE(WriteWholeFile(ecu, csv));
    ASSERT_EQ(RunLog({"merge", CorpusPath(kCapture), ecu, "-o", out, "--offset", "0"}).code, 0);
    const std::string o = ReadWholeFile(out);
    const size_t data = Get(o, 14, 4), record = Get(o, 18, 2);
    ASSERT_EQ(o.size(), data + std::size(kTimes) * (5 + record));
    for (size_t i = 0; i < std::size(kTimes); ++i) {
        EXPECT_EQ(Get(o, data + i * (5 + record) + 2, 2), static_cast<uint64_t>(std::llround(kTimes[i] * 1e5)) & 0xFFFF)
            << "row " << i;
    }
}

}  // namespace
