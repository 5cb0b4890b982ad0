// uego-log merge on ECU logs made here from captures' readings: a field that follows the
// mixture (scaled, turned round, with noise) beside fields of the ECU's own, in every format,
// at the ECU's usual rates, at offsets either way. The merged logs are read back by a reader of
// the test's own (and the binary one by mlg-converter), and compared with the input and with
// what `decode` says the display showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_crc.h"
#include "capture/capture_reader.h"
#include "log_run.h"
#include "support/files.h"
#include "support/sim_capture.h"

namespace {

// ---- what the display showed, from decode and info --json

struct Frame {
    double t;
    std::string afr, lambda, volts;
    bool warm;
};

struct Readings {
    std::vector<Frame> frames;
    double end_s = 0;
    int64_t start_us = 0;
};

double JsonNumber(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? NAN : std::stod(json.substr(at + key.size() + 4));
}

Readings Decode(const std::string& capture) {
    Readings r;
    const LogRun csv = RunLog({"decode", capture});
    const LogRun info = RunLog({"info", "--json", capture});
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(JsonNumber(info.out, "offline_spans"), 0) << "these tests leave out offline spans";
    r.end_s = JsonNumber(info.out, "duration_s");
    r.start_us = static_cast<int64_t>(JsonNumber(info.out, "start_unix_us"));
    const std::vector<std::string> lines = Lines(csv.out);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> c = Split(lines[i], ',');
        const bool warm = c[4] == "1";
        r.frames.push_back({std::stod(c[0]), warm ? "0.0" : c[1], warm ? "0.00" : c[2], c[3], warm});
    }
    return r;
}

// Our five cells as text: AFR, Lambda, Volts, Warmup, Offline.
using Cells = std::vector<std::string>;

const Cells kOffline = {"0.0", "0.00", "0.0", "0", "1"};

Cells Of(const Frame& f) { return {f.afr, f.lambda, f.volts, f.warm ? "1" : "0", "0"}; }

// Every reading the row at capture time c may get: decode's times are rounded to the
// millisecond, so a frame within a millisecond of c may fall either side of it.
std::vector<Cells> Possible(const Readings& r, double c) {
    constexpr double kNear = 0.0011;
    std::vector<Cells> out;
    if (c < kNear || c > r.end_s - kNear) out.push_back(kOffline);
    if (c < -kNear || c > r.end_s + kNear) return out;
    const Frame* before = nullptr;
    for (const Frame& f : r.frames) {
        if (f.t <= c - kNear) before = &f;
        else if (f.t <= c + kNear) out.push_back(Of(f));
        else break;
    }
    out.push_back(before != nullptr ? Of(*before) : kOffline);
    return out;
}

bool OneOf(const Cells& got, const std::vector<Cells>& possible) {
    for (const Cells& p : possible) {
        if (p == got) return true;
    }
    return false;
}

// ---- the synthetic ECU log

struct EcuRow {
    int64_t ms;  // the ECU's Time field
    int rpm;
    double o2;  // follows the mixture: falls as the air-fuel ratio rises
    float map;
};

struct Rng {
    uint64_t s = 88172645463325252ull;
    double Next() {  // -1..1
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return static_cast<double>(s % 20001) / 10000.0 - 1;
    }
};

// Rows at `rate` a second from ECU time t0 for the capture's length and 10 s more, the O2 field
// made from the reading at capture time e + offset, or pure noise.
std::vector<EcuRow> MakeRows(const Readings& r, int rate, double offset_s, bool noise_only = false) {
    std::vector<EcuRow> rows;
    Rng rng;
    const int64_t t0_ms = 5000;
    const int count = static_cast<int>((r.end_s + 10) * rate);
    for (int i = 0; i < count; ++i) {
        const double e = static_cast<double>(i) / rate;
        const Cells seen = Possible(r, e + offset_s).back();
        double o2 = seen[3] == "0" && seen[4] == "0" ? 5.0 - 0.3 * std::stod(seen[0]) : 1.0;
        o2 = noise_only ? 0.5 + 0.4 * rng.Next() : o2 + 0.02 * rng.Next();
        rows.push_back({t0_ms + int64_t{i} * 1000 / rate, 800 + (i * 37) % 5000, o2, 30.0f + (i % 100) * 0.5f});
    }
    return rows;
}

enum class Kind { kMlg1, kMlg2, kMsl, kCsv };

const char* KindName(Kind k) {
    switch (k) {
        case Kind::kMlg1: return "mlg1";
        case Kind::kMlg2: return "mlg2";
        case Kind::kMsl: return "msl";
        case Kind::kCsv: return "csv";
    }
    return "?";
}

const char* Extension(Kind k) { return k == Kind::kMsl ? ".msl" : k == Kind::kCsv ? ".csv" : ".mlg"; }

void Be(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Fixed(std::string& out, const std::string& text, size_t width) {
    out += text;
    out.append(width - text.size(), '\0');
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct MlgField {
    uint8_t type;
    const char* name;
    const char* units;
    float scale;
    int8_t digits;
};

// Time U32 in ms, RPM U16, O2 S16 in mV, MAP F32, and a marker after the eighth row.
std::string MakeMlg(const std::vector<EcuRow>& rows, int version, uint32_t start_s, uint8_t bad_type = 0,
                    const char* extra_name = nullptr) {
    std::vector<MlgField> fields = {
        {4, "Time", "s", 0.001f, 3}, {2, "RPM", "rpm", 1, 0}, {3, "O2", "V", 0.001f, 3}, {7, "MAP", "kPa", 1, 1}};
    if (bad_type != 0) fields.push_back({bad_type, "Flags", "", 1, 0});
    if (extra_name != nullptr) fields.push_back({0, extra_name, "", 1, 0});
    const size_t header = version == 1 ? 22 : 24, definition = version == 1 ? 55 : 89;
    const std::string info = "synthetic ECU log";
    const size_t info_start = header + fields.size() * definition, data_start = info_start + info.size() + 1;
    int record = 0;
    for (const MlgField& f : fields)
        record += f.type == 7 || f.type == 4 || f.type == 12 ? 4 : f.type == 2 || f.type == 3 || f.type == 11 ? 2 : 1;
    std::string d("MLVLG\0", 6);
    Be(d, version, 2);
    Be(d, start_s, 4);
    Be(d, info_start, version == 1 ? 2 : 4);
    Be(d, data_start, 4);
    Be(d, record, 2);
    Be(d, fields.size(), 2);
    for (const MlgField& f : fields) {
        Be(d, f.type, 1);
        Fixed(d, f.name, 34);
        Fixed(d, f.units, 10);
        Be(d, 0, 1);
        Be(d, Bits(f.scale), 4);
        Be(d, Bits(0), 4);
        Be(d, static_cast<uint8_t>(f.digits), 1);
        if (version == 2) Fixed(d, "Engine", 34);
    }
    d += info;
    d += '\0';
    uint8_t counter = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const EcuRow& r = rows[i];
        std::string v;
        Be(v, static_cast<uint64_t>(r.ms), 4);
        Be(v, static_cast<uint64_t>(r.rpm), 2);
        Be(v, static_cast<uint16_t>(static_cast<int16_t>(std::lround(r.o2 * 1000))), 2);
        Be(v, Bits(r.map), 4);
        v.append(record - 12, '\x05');
        uint8_t sum = 0;
        for (char c : v) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        Be(d, 0, 1);
        Be(d, counter++, 1);
        Be(d, static_cast<uint64_t>(r.ms * 100) & 0xFFFF, 2);
        d += v;
        Be(d, sum, 1);
        if (i == 7) {
            Be(d, 1, 1);
            Be(d, counter++, 1);
            Be(d, 0, 2);
            Fixed(d, "Marker 1", 50);
        }
    }
    return d;
}

std::string Iso(int64_t unix_ms) {
    const time_t s = static_cast<time_t>(unix_ms / 1000);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unix_ms % 1000));
    return text;
}

std::string RowText(const EcuRow& r, char sep) {
    char text[128];
    std::snprintf(text, sizeof text, "%" PRId64 ".%03d%c%d%c%.3f%c%.1f", r.ms / 1000, static_cast<int>(r.ms % 1000),
                  sep, r.rpm, sep, r.o2, sep, static_cast<double>(r.map));
    return text;
}

// MSL: information lines, names, units, a marker line after the eighth row. CSV: names, rows,
// with CR LF line ends.
std::string MakeText(const std::vector<EcuRow>& rows, bool msl, int64_t start_ms) {
    std::string d;
    const char sep = msl ? '\t' : ',';
    const char* end = msl ? "\n" : "\r\n";
    if (msl)
        d += "\"Synthetic ECU log\"\n\"Capture Date: " + Iso(start_ms) + "\"\nTime\tRPM\tO2\tMAP\ns\trpm\tV\tkPa\n";
    else d += "Time,RPM,O2,MAP\r\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        d += RowText(rows[i], sep) + end;
        if (i == 7 && msl) d += "MARK 001\n";
    }
    return d;
}

// ---- reading binary logs back, for the merged ones

struct MlgRead {
    bool ok = false;
    std::string why;
    int version = 0;
    uint32_t start_s = 0;
    std::vector<MlgField> fields;
    std::vector<std::string> names, units;
    std::vector<std::string> blocks;  // each block's bytes as they are
    std::string info;
};

uint64_t Get(const std::string& d, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
    return v;
}

MlgRead ReadMlg(const std::string& d) {
    MlgRead m;
    if (d.compare(0, 6, std::string("MLVLG\0", 6)) != 0) return m.why = "no magic", m;
    m.version = static_cast<int>(Get(d, 6, 2));
    const bool v1 = m.version == 1;
    m.start_s = static_cast<uint32_t>(Get(d, 8, 4));
    const size_t info = v1 ? Get(d, 12, 2) : Get(d, 12, 4), data = v1 ? Get(d, 14, 4) : Get(d, 16, 4);
    const int record = static_cast<int>(v1 ? Get(d, 18, 2) : Get(d, 20, 2));
    const size_t count = v1 ? Get(d, 20, 2) : Get(d, 22, 2);
    const size_t header = v1 ? 22 : 24, definition = v1 ? 55 : 89;
    int sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = header + i * definition;
        MlgField f{static_cast<uint8_t>(d[at]), nullptr, nullptr, 0, static_cast<int8_t>(d[at + 54])};
        uint32_t bits = static_cast<uint32_t>(Get(d, at + 46, 4));
        std::memcpy(&f.scale, &bits, 4);
        m.names.push_back(d.substr(at + 1, 34).c_str());
        m.units.push_back(d.substr(at + 35, 10).c_str());
        m.fields.push_back(f);
        sum += f.type == 7 || f.type == 4 ? 4 : f.type == 2 || f.type == 3 ? 2 : 1;
    }
    if (sum != record) return m.why = "record length", m;
    m.info = d.substr(info, data - info);
    for (size_t at = data; at < d.size();) {
        const size_t n = d[at] == 0 ? 5 + static_cast<size_t>(record) : 54;
        if (at + n > d.size()) return m.why = "cut short", m;
        m.blocks.push_back(d.substr(at, n));
        at += n;
    }
    m.ok = true;
    return m;
}

std::string Tenths(int v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, digits == 1 ? "%d.%d" : "%d.%02d", v / (digits == 1 ? 10 : 100),
                  v % (digits == 1 ? 10 : 100));
    return text;
}

// Our five values of a merged record, as text.
Cells OursOf(const std::string& block, size_t at) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(block[at + i]); };
    return {Tenths(b(0), 1), Tenths(b(1), 2), Tenths(b(2), 1), std::to_string(b(3)), std::to_string(b(4))};
}

const std::vector<std::string> kOurNames = {"WB AFR", "WB Lambda", "WB Volts", "WB Warmup", "WB Offline"};

// The merged log against its input: the ECU's part unchanged, ours as the display showed it at
// each row's aligned time.
void CheckMerged(Kind kind, const std::string& input, const std::string& merged, const std::vector<EcuRow>& rows,
                 const Readings& r, double offset_s) {
    size_t checked = 0;
    if (kind == Kind::kMlg1 || kind == Kind::kMlg2) {
        const MlgRead in = ReadMlg(input), out = ReadMlg(merged);
        ASSERT_TRUE(out.ok) << out.why;
        EXPECT_EQ(out.version, in.version);
        EXPECT_EQ(out.start_s, in.start_s);
        ASSERT_EQ(out.names.size(), in.names.size() + 5);
        for (size_t i = 0; i < in.names.size(); ++i) ASSERT_EQ(out.names[i], in.names[i]);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out.names[in.names.size() + i], kOurNames[i]);
        EXPECT_EQ(out.units.back(), "");
        EXPECT_EQ(out.units[in.names.size()], "AFR");
        EXPECT_EQ(out.fields[in.names.size() + 1].digits, 2);
        EXPECT_NE(out.info.find("synthetic ECU log"), std::string::npos);
        EXPECT_NE(out.info.find("merge:"), std::string::npos);
        ASSERT_EQ(out.blocks.size(), in.blocks.size());
        size_t row = 0;
        for (size_t i = 0; i < in.blocks.size(); ++i) {
            const std::string& a = in.blocks[i];
            const std::string& b = out.blocks[i];
            if (a[0] != 0) {
                ASSERT_EQ(b, a) << "a marker, block " << i;
                continue;
            }
            ASSERT_EQ(b.substr(0, a.size() - 1), a.substr(0, a.size() - 1)) << "block " << i;
            uint8_t sum = 0;
            for (size_t k = 4; k + 1 < b.size(); ++k) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b[k]));
            ASSERT_EQ(static_cast<uint8_t>(b.back()), sum) << "block " << i;
            const double e = static_cast<double>(rows[row].ms - rows[0].ms) / 1000;
            const Cells ours = OursOf(b, a.size() - 1);
            ASSERT_TRUE(OneOf(ours, Possible(r, e + offset_s))) << "row " << row << " at ECU time " << e;
            ++row, ++checked;
        }
    } else {
        const char sep = kind == Kind::kMsl ? '\t' : ',';
        std::vector<std::string> in = Lines(input), out = Lines(merged);
        // Line ends are compared as a count: every CR LF of the input is one of the output.
        const auto crlf = [](const std::string& t) {
            size_t n = 0;
            for (size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + 2)) ++n;
            return n;
        };
        EXPECT_EQ(crlf(merged), crlf(input));
        for (std::vector<std::string>* lines : {&in, &out}) {
            for (std::string& l : *lines) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
            }
        }
        if (kind == Kind::kMsl) {
            ASSERT_GT(out.size(), 3u);
            EXPECT_EQ(out[2].rfind("\"uego-log ", 0), 0u) << out[2];
            EXPECT_NE(out[2].find("lag 0.000 s"), std::string::npos) << out[2];
            out.erase(out.begin() + 2);
        }
        ASSERT_EQ(out.size(), in.size());
        size_t row = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out[i].rfind(in[i], 0), 0u) << "line " << i << ": " << out[i];
            const std::string added = out[i].substr(in[i].size());
            if (in[i].empty() || in[i][0] == '"' || in[i].rfind("MARK", 0) == 0) {
                ASSERT_EQ(added, "") << "line " << i;
            } else if (in[i].rfind("Time", 0) == 0) {
                EXPECT_EQ(added, std::string(1, sep) + "WB AFR" + sep + "WB Lambda" + sep + "WB Volts" + sep +
                                     "WB Warmup" + sep + "WB Offline");
            } else if (in[i].rfind("s\t", 0) == 0) {
                EXPECT_EQ(added, "\tAFR\tLambda\tV\t\t");
            } else {
                const std::vector<std::string> cells = Split(added.substr(1), sep);
                const double e = static_cast<double>(rows[row].ms - rows[0].ms) / 1000;
                ASSERT_TRUE(OneOf(cells, Possible(r, e + offset_s)))
                    << "line " << i << " at ECU time " << e << ": " << added;
                ++row, ++checked;
            }
        }
    }
    EXPECT_EQ(checked, rows.size()) << "every row merged";
}

// The corpus drive (20 s, 8 of them warming up) and a 100 s drive of the simulator, made here.
std::string SimulatedDrive(const Scratch& scratch) {
    const std::string path = scratch.Path("drive100.ucap");
    EXPECT_TRUE(SaveDriveCapture(path, 100));
    return path;
}

struct Made {
    std::string path, bytes;
    double offset_s;  // the true one, whole seconds (binary) or milliseconds (text) of wall clock
};

Made MakeLog(const Scratch& scratch, const Readings& r, Kind kind, int rate, double nominal_s,
             std::vector<EcuRow>& rows) {
    Made m;
    // The ECU's start on the wall clock in its own log's resolution.
    const int64_t unit = kind == Kind::kMsl ? 1000 : kind == Kind::kCsv ? 1 : 1000000;
    const int64_t wall = r.start_us + static_cast<int64_t>(std::llround(nominal_s * 1e6));
    const int64_t start_us = (wall + unit - 1) / unit * unit;
    m.offset_s = static_cast<double>(start_us - r.start_us) / 1e6;
    rows = MakeRows(r, rate, m.offset_s);
    switch (kind) {
        case Kind::kMlg1: m.bytes = MakeMlg(rows, 1, static_cast<uint32_t>(start_us / 1000000)); break;
        case Kind::kMlg2: m.bytes = MakeMlg(rows, 2, static_cast<uint32_t>(start_us / 1000000)); break;
        case Kind::kMsl: m.bytes = MakeText(rows, true, start_us / 1000); break;
        case Kind::kCsv: m.bytes = MakeText(rows, false, 0); break;
    }
    m.path = scratch.Path(std::string("ecu-") + KindName(kind) + "-" + std::to_string(rate) + Extension(kind));
    EXPECT_TRUE(WriteWholeFile(m.path, m.bytes));
    return m;
}

double PrintedOffset(const std::string& out) {
    double s = NAN;
    return std::sscanf(out.c_str(), "offset %lf s (--offset", &s) == 1 ? s : NAN;
}

TEST(MergeTest, EveryFormatRateAndOffsetAlignsAndKeepsTheEcusFields) {
    Scratch scratch;
    const struct {
        std::string capture;
        std::vector<double> offsets;
        double search_s;
    } kCaptures[] = {
        {CorpusPath("drive.ucap"), {-4, 0, 3.3}, 10},
        {SimulatedDrive(scratch), {-30, -7.5, 0, 12.25, 30}, 40},
    };
    for (const auto& c : kCaptures) {
        const Readings r = Decode(c.capture);
        for (Kind kind : {Kind::kMlg1, Kind::kMlg2, Kind::kMsl, Kind::kCsv}) {
            for (int rate : {10, 20, 50}) {
                for (double nominal : c.offsets) {
                    std::vector<EcuRow> rows;
                    const Made log = MakeLog(scratch, r, kind, rate, nominal, rows);
                    SCOPED_TRACE(std::string(KindName(kind)) + " at " + std::to_string(rate) + "/s, offset " +
                                 std::to_string(log.offset_s) + ", " + c.capture);
                    const std::string out = scratch.Path(std::string("merged") + Extension(kind));
                    // Wall clocks where the log has a date; by hand for CSV, which has none.
                    std::vector<std::string> args = {"merge", c.capture, log.path, "-o", out};
                    char offset[32];
                    std::snprintf(offset, sizeof offset, "%.6f", log.offset_s);
                    if (kind == Kind::kCsv) args.insert(args.end(), {"--offset", offset});
                    const LogRun run = RunLog(args);
                    ASSERT_EQ(run.code, 0) << run.err;
                    EXPECT_EQ(run.err, "");
                    CheckMerged(kind, log.bytes, ReadWholeFile(out), rows, r, log.offset_s);
                    if (HasFatalFailure()) return;
                    // Found by correlation, within one ECU row.
                    const LogRun found = RunLog({"merge", c.capture, log.path, "-o", out, "--align", "auto", "--ref",
                                                 "O2", "--search", std::to_string(c.search_s)});
                    ASSERT_EQ(found.code, 0) << found.err;
                    EXPECT_LE(std::fabs(PrintedOffset(found.out) - log.offset_s), 1.0 / rate + 1e-9) << found.out;
                }
            }
        }
    }
}

TEST(MergeTest, ThePrintedOffsetGivesTheSameOutputAndTheLagShiftsTheReadings) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const Readings r = Decode(capture);
    std::vector<EcuRow> rows;
    const Made log = MakeLog(scratch, r, Kind::kCsv, 50, 2.0, rows);
    const std::string a = scratch.Path("a.csv"), b = scratch.Path("b.csv"), lagged = scratch.Path("lag.csv");
    const LogRun found =
        RunLog({"merge", capture, log.path, "-o", a, "--align", "auto", "--ref", "O2", "--search", "10"});
    ASSERT_EQ(found.code, 0) << found.err;
    const std::string printed =
        found.out.substr(found.out.find("--offset ") + 9, found.out.find(')') - found.out.find("--offset ") - 9);
    ASSERT_EQ(RunLog({"merge", capture, log.path, "-o", b, "--offset", printed}).code, 0);
    EXPECT_EQ(ReadWholeFile(a), ReadWholeFile(b));
    // A lag of 0.3 s: each row gets what the display showed 0.3 s after its aligned moment.
    ASSERT_EQ(RunLog({"merge", capture, log.path, "-o", lagged, "--offset", printed, "--lag", "0.3"}).code, 0);
    CheckMerged(Kind::kCsv, log.bytes, ReadWholeFile(lagged), rows, r, std::stod(printed) + 0.3);
}

// The README's example: the corpus drive's ECU log, 2.5 s after the capture by its Capture Date
// (to the millisecond the date keeps), and its switching oxygen sensor finds the same.
TEST(MergeTest, TheCorpusExampleLinesUpByDateAndBySensor) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap"), ecu = CorpusPath("drive-ecu.msl");
    const LogRun wall = RunLog({"merge", capture, ecu, "-o", scratch.Path("wall.msl"), "--lag", "0.3"});
    ASSERT_EQ(wall.code, 0) << wall.err;
    EXPECT_NE(
        ReadWholeFile(scratch.Path("wall.msl")).find("ECU time + 2.499 s = capture time (wall clocks), lag 0.300 s"),
        std::string::npos);
    const LogRun found =
        RunLog({"merge", capture, ecu, "-o", scratch.Path("auto.msl"), "--align", "auto", "--ref", "EGO"});
    ASSERT_EQ(found.code, 0) << found.err;
    EXPECT_LE(std::fabs(PrintedOffset(found.out) - 2.499), 0.1) << found.out;
    // A search far wider than both logs looks only where they can meet.
    const LogRun wide = RunLog({"merge", capture, ecu, "-o", scratch.Path("auto.msl"), "--align", "auto", "--ref",
                                "EGO", "--search", "1000000"});
    ASSERT_EQ(wide.code, 0) << wide.err;
    EXPECT_EQ(wide.out, found.out);
}

// The dates the tab-separated log's Capture Date line may carry, and a binary log whose last
// record was cut short (the ECU lost power): its whole records are merged, with a warning.
TEST(MergeTest, CaptureDatesAndATornBinaryLog) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const std::string msl = ReadWholeFile(CorpusPath("drive-ecu.msl"));
    const std::string iso = "2026-12-22T20:26:20.138Z";
    ASSERT_NE(msl.find(iso), std::string::npos);
    const struct {
        std::string date;
        std::string offset;  // what the merge's header line says, "" for none
    } kDates[] = {
        {"2026-12-22T21:26:20.138+01:00", "ECU time + 2.499 s"},
        {"Tue Dec 22 20:26:20 GMT 2026", "ECU time + 2.361 s"},
        {"Tue Dec 22 21:26:20 GMT+01:00 2026", "ECU time + 2.361 s"},
        {"Tue Dec 22 21:26:20 CET 2026", "ECU time + 2.361 s"},
        {"Tue Dec 22 21:26:20 IST 2026", ""},
    };
    for (const auto& d : kDates) {
        SCOPED_TRACE(d.date);
        std::string text = msl;
        text.replace(text.find(iso), iso.size(), d.date);
        const std::string in = scratch.Path("dated.msl"), out = scratch.Path("out.msl");
        ASSERT_TRUE(WriteWholeFile(in, text));
        const LogRun run = RunLog({"merge", capture, in, "-o", out});
        if (d.offset.empty()) {
            const std::string line = FailureLine(run, 1);
            EXPECT_NE(line.find("'IST', which stands for more than one offset from UTC"), std::string::npos) << line;
            EXPECT_NE(line.find("--offset"), std::string::npos) << line;
        } else {
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_NE(ReadWholeFile(out).find(d.offset), std::string::npos);
        }
    }
    const Readings r = Decode(capture);
    std::vector<EcuRow> rows;
    const Made log = MakeLog(scratch, r, Kind::kMlg2, 10, 0, rows);
    const std::string torn = scratch.Path("torn.mlg"), out = scratch.Path("torn-merged.mlg");
    ASSERT_TRUE(WriteWholeFile(torn, log.bytes.substr(0, log.bytes.size() - 6)));
    const LogRun run = RunLog({"merge", capture, torn, "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "uego-log: " + torn + ": warning: 11 bytes from byte " + std::to_string(log.bytes.size() - 17) +
                           " left out: the last record is cut short\n");
    rows.pop_back();
    CheckMerged(Kind::kMlg2, log.bytes.substr(0, log.bytes.size() - 17), ReadWholeFile(out), rows, r, log.offset_s);
}

// The merged binary log read by the parser the tuning world's tools use: every field, the ECU's
// and ours, has the values our own reading of the records gives, and each record its own time.
// The corpus drive as a board without a real-time clock records it: its clock set during the
// drive, here 1 s on, noted just before its end (format version 2). The wall-clock alignment
// places the capture on the clock as last set, so the ECU log lines up 1 s less after it.
TEST(MergeTest, TheWallClocksAreTheCapturesAsLastSet) {
    Scratch scratch;
    const std::string data = ReadWholeFile(CorpusPath("drive.ucap"));
    std::vector<uint8_t> file(data.begin(), data.end());
    CaptureView v;
    std::string error;
    ASSERT_TRUE(OpenCapture(file.data(), file.size(), v, error)) << error;
    ASSERT_EQ(v.records_end, file.size());
    // The drive ends in its Ended event and a checkpoint: the clock record goes before them.
    size_t checked = v.header_length, ended_at = 0;
    int64_t before_end = 0;
    CaptureCursor cursor;
    CaptureRecord r;
    while (ended_at == 0 && NextCaptureRecord(v, cursor, r)) {
        if (r.kind == CaptureRecordKind::kEvent && r.event == LineEvent::kEnded) ended_at = r.offset;
        else if (r.kind == CaptureRecordKind::kCheckpoint) checked = r.offset + r.length;
        if (ended_at == 0) before_end = r.time_us;
    }
    ASSERT_NE(ended_at, 0u);
    const std::vector<uint8_t> end(file.begin() + static_cast<long>(ended_at), file.end() - 4);
    file.resize(ended_at);
    auto le = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    file[8] = 2;
    const uint32_t header_crc = Crc32Update(0, file.data(), v.header_length - 4);
    for (int i = 0; i < 4; ++i) file[v.header_length - 4 + i] = static_cast<uint8_t>(header_crc >> (8 * i));
    file.insert(file.end(), {0x04, 0x00});  // a clock record at the time of the record before Ended
    le(static_cast<uint64_t>(v.header.start_unix_us + before_end + 1000000), 8);
    le(static_cast<uint32_t>(v.header.utc_offset_s), 4);
    file.insert(file.end(), end.begin(), end.end());  // Ended, and its checkpoint's tag and delta
    le(Crc32Update(0, file.data() + checked, file.size() - checked), 4);
    const std::string capture = scratch.Path("set.ucap");
    ASSERT_TRUE(WriteWholeFile(capture, std::string(file.begin(), file.end())));

    const LogRun merged =
        RunLog({"merge", capture, CorpusPath("drive-ecu.msl"), "-o", scratch.Path("set.msl"), "--lag", "0.3"});
    ASSERT_EQ(merged.code, 0) << merged.err;
    EXPECT_EQ(merged.err, "");  // the capture read whole
    EXPECT_NE(
        ReadWholeFile(scratch.Path("set.msl")).find("ECU time + 1.499 s = capture time (wall clocks), lag 0.300 s"),
        std::string::npos)
        << ReadWholeFile(scratch.Path("set.msl")).substr(0, 300);
}

TEST(MergeTest, MergedBinaryLogReadsBackWithMlgConverter) {
    std::string prefix, why;
    if (!MlgConverter(prefix, why)) GTEST_SKIP() << "npm could not install mlg-converter (no registry?): " << why;
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const Readings r = Decode(capture);
    std::vector<EcuRow> rows;
    const Made log = MakeLog(scratch, r, Kind::kMlg1, 20, 1.0, rows);
    const std::string out = scratch.Path("merged.mlg");
    ASSERT_EQ(RunLog({"merge", capture, log.path, "-o", out}).code, 0);
    std::string read;
    ASSERT_EQ(ReadMlgWithConverter(prefix, out, read), 0) << read;
    const std::vector<std::string> values = Lines(read.substr(0, read.find("\n--\n")));
    ASSERT_EQ(values.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> v = Split(values[i], ',');
        ASSERT_EQ(v.size(), 10u) << values[i];
        EXPECT_EQ(v.back(), std::to_string((rows[i].ms * 100) & 0xFFFF)) << "the record's own time kept, row " << i;
        v.pop_back();
        char ecu[96];
        std::snprintf(ecu, sizeof ecu, "%.3f,%d,%.3f,%.1f", static_cast<double>(rows[i].ms) / 1000, rows[i].rpm,
                      std::lround(rows[i].o2 * 1000) / 1000.0, static_cast<double>(rows[i].map));
        ASSERT_EQ(v[0] + "," + v[1] + "," + v[2] + "," + v[3], ecu) << "row " << i;
        const double e = static_cast<double>(rows[i].ms - rows[0].ms) / 1000;
        ASSERT_TRUE(OneOf(Cells(v.begin() + 4, v.end()), Possible(r, e + log.offset_s)))
            << "row " << i << ": " << values[i];
    }
    // A name may fill all 34 bytes of its place, with no NUL after it.
    const std::string longest = std::string(27, 'W') + "Offline", named = scratch.Path("named.mlg");
    ASSERT_EQ(longest.size(), 34u);
    const LogRun run = RunLog({"merge", capture, log.path, "-o", named, "--prefix", std::string(27, 'W')});
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(ReadMlgWithConverter(prefix, named, read), 0) << read;
    EXPECT_NE(read.find("\t" + longest + "\n"), std::string::npos) << read.substr(read.find("\n--\n"), 600);
}

// Any merged log's names and each data row's values as text, whatever its format.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

Table ReadTable(const std::string& bytes) {
    Table t;
    if (bytes.compare(0, 5, "MLVLG") == 0) {
        const MlgRead m = ReadMlg(bytes);
        EXPECT_TRUE(m.ok) << m.why;
        t.names = m.names;
        for (const std::string& b : m.blocks) {
            if (b[0] != 0) continue;
            std::vector<std::string> row;
            size_t at = 4;
            for (const MlgField& f : m.fields) {
                const int n = f.type == 7 || f.type == 4 ? 4 : f.type == 2 || f.type == 3 ? 2 : 1;
                const uint64_t raw = Get(b, at, n);
                at += n;
                double v = static_cast<double>(raw);
                if (f.type == 3) v = static_cast<int16_t>(raw);
                if (f.type == 7) {
                    const uint32_t bits = static_cast<uint32_t>(raw);
                    float x;
                    std::memcpy(&x, &bits, 4);
                    v = x;
                }
                char text[64];
                std::snprintf(text, sizeof text, "%.*f", f.digits, v * f.scale);
                row.push_back(text);
            }
            t.rows.push_back(row);
        }
        return t;
    }
    std::vector<std::string> lines = Lines(bytes);
    size_t at = 0;
    while (at < lines.size() && !lines[at].empty() && lines[at][0] == '"') ++at;
    const char sep = lines.at(at).find('\t') != std::string::npos ? '\t' : ',';
    t.names = Split(lines[at], sep);
    for (size_t i = at + 1; i < lines.size(); ++i) {
        std::vector<std::string> cells = Split(lines[i], sep);
        if (cells.size() != t.names.size() || cells[0].empty() ||
            !std::isdigit(static_cast<unsigned char>(cells[0][0])))
            continue;
        t.rows.push_back(cells);
    }
    return t;
}

// Into another format than the ECU log's (as -o's name asks): the ECU's values and ours kept.
TEST(MergeTest, IntoAnotherFormatTheValuesAreKept) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const Readings r = Decode(capture);
    for (Kind from : {Kind::kMlg1, Kind::kMlg2, Kind::kMsl, Kind::kCsv}) {
        std::vector<EcuRow> rows;
        const Made log = MakeLog(scratch, r, from, 20, 1.5, rows);
        char offset[32];
        std::snprintf(offset, sizeof offset, "%.6f", log.offset_s);
        for (const char* to : {".mlg", ".msl", ".csv"}) {
            if (std::string(to) == Extension(from)) continue;
            SCOPED_TRACE(std::string(KindName(from)) + " into " + to);
            const std::string out = scratch.Path(std::string("converted") + to);
            const LogRun run = RunLog({"merge", capture, log.path, "-o", out, "--offset", offset});
            ASSERT_EQ(run.code, 0) << run.err;
            const Table t = ReadTable(ReadWholeFile(out));
            ASSERT_EQ(t.names, (std::vector<std::string>{"Time", "RPM", "O2", "MAP", "WB AFR", "WB Lambda", "WB Volts",
                                                         "WB Warmup", "WB Offline"}));
            ASSERT_EQ(t.rows.size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::vector<std::string>& v = t.rows[i];
                ASSERT_NEAR(std::stod(v[0]), static_cast<double>(rows[i].ms) / 1000, 1e-6) << "row " << i;
                ASSERT_EQ(std::stoi(v[1]), rows[i].rpm) << "row " << i;
                // The value the ECU's log held: its text's digits, or the binary log's integer (the
                // two differ at a tie, where the printed decimal and the rounded product part).
                char held[32];
                std::snprintf(held, sizeof held, "%.3f", rows[i].o2);
                const double o2 = from == Kind::kMsl || from == Kind::kCsv ? std::stod(held)
                                                                           : std::lround(rows[i].o2 * 1000) / 1000.0;
                ASSERT_NEAR(std::stod(v[2]), o2, 1e-6) << "row " << i;
                ASSERT_NEAR(std::stod(v[3]), rows[i].map, 1e-6) << "row " << i;
                const double e = static_cast<double>(rows[i].ms - rows[0].ms) / 1000;
                ASSERT_TRUE(OneOf(Cells(v.begin() + 4, v.end()), Possible(r, e + log.offset_s))) << "row " << i;
            }
        }
    }
    // A spreadsheet's unnamed first column (its row numbers): every line keeps as many cells as names.
    const std::vector<EcuRow> rows = MakeRows(r, 10, 0);
    const std::vector<std::string> lines = Lines(MakeText(rows, false, 0));
    std::string numbered;
    for (size_t i = 0; i < lines.size(); ++i) numbered += (i == 0 ? "" : std::to_string(i)) + "," + lines[i] + "\n";
    const std::string in = scratch.Path("numbered.csv");
    ASSERT_TRUE(WriteWholeFile(in, numbered));
    for (const char* to : {".msl", ".mlg"}) {
        SCOPED_TRACE(std::string("numbered csv into ") + to);
        const std::string out = scratch.Path(std::string("numbered") + to);
        const LogRun run = RunLog({"merge", capture, in, "-o", out, "--offset", "0"});
        ASSERT_EQ(run.code, 0) << run.err;
        const Table t = ReadTable(ReadWholeFile(out));
        ASSERT_EQ(t.names.size(), 10u);
        EXPECT_EQ(t.names[0], "");
        EXPECT_EQ(t.names[1], "Time");
        EXPECT_EQ(t.rows.size(), rows.size());
    }
}

// The capture's file name and its device come from outside: on the merged log's header line a
// line end or a quote in them would split the line, and the log would no longer read.
TEST(MergeTest, TheHeaderLineHoldsAnyCaptureNameAndDevice) {
    Scratch scratch;
    CaptureMaker m;
    StartCapture(m, "/dev/tty\"A\nB");
    EncodeEvent(m.enc, 0, LineEvent::kOpened);
    ScenarioSettings drive;
    drive.kind = ScenarioKind::kDrive;
    FinishCapture(m, PlayScenario(m, drive, 0, 20));
    const std::string capture = scratch.Path("rev-a\n\"b\".ucap"), ecu = scratch.Path("ecu.csv");
    ASSERT_TRUE(SaveCapture(m, capture));
    ASSERT_TRUE(WriteWholeFile(ecu, MakeText(MakeRows(Decode(capture), 10, 0), false, 0)));
    const std::string out = scratch.Path("out.msl");
    const LogRun run = RunLog({"merge", capture, ecu, "-o", out, "--offset", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string note = Lines(ReadWholeFile(out)).at(0);
    EXPECT_NE(note.find(" from rev-a?'b'.ucap (/dev/tty'A?B), "), std::string::npos) << note;
    EXPECT_EQ(std::count(note.begin(), note.end(), '"'), 2) << note;
    const LogRun plot = RunLog({"plot", capture, "--ecu", out, "--field", "RPM", "-o", scratch.Path("plot.png")});
    EXPECT_EQ(plot.code, 0) << plot.err;
}

// Drives recorded one after another (record --dir splits them by silence) against one ECU log
// that spans them: each row gets the reading of the drive covering its moment, offline between
// them, each drive placed by its own wall clock (the second's header 1000 s wrong, set right
// by a clock record 1 s in); named or taken from the directory, in any order, the same log.
TEST(MergeTest, SeveralDrivesEachGiveTheRowsTheyCover) {
    Scratch scratch;
    const std::string dir = scratch.Path("drives");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    struct Made {
        const char* name;
        double start_s, seconds;  // on the wall clock, from kCorpusStartUs
        double header_wrong_s;    // the header's clock off by this, set right 1 s in
    };
    const Made kDrives[] = {
        {"uego-000001-20261223-100000.ucap", 0, 30, 0},
        {"uego-000002-20261223-100050.ucap", 50, 30, -1000},
        {"uego-000003-20261223-100140.ucap", 100, 20, 0},
        {"uego-000004-20261223-110000.ucap", 3600, 20, 0},  // an hour on: meets no row
    };
    std::vector<std::string> paths;
    std::vector<Readings> seen;
    for (const Made& d : kDrives) {
        CaptureMaker m;
        StartCapture(m, "/dev/ttyUSB" + std::to_string(paths.size()),
                     kCorpusStartUs + std::llround((d.start_s + d.header_wrong_s) * 1e6));
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        ScenarioSettings drive;
        drive.kind = ScenarioKind::kDrive;
        drive.seed = paths.size() + 7;
        int64_t at_us = PlayScenario(m, drive, 0, 1);
        if (d.header_wrong_s != 0)
            EncodeClock(m.enc, at_us, kCorpusStartUs + std::llround(d.start_s * 1e6) + at_us, 3600);
        FinishCapture(m, PlayScenario(m, drive, at_us, d.seconds - 1));
        paths.push_back(dir + "/" + d.name);
        ASSERT_TRUE(SaveCapture(m, paths.back()));
        seen.push_back(Decode(paths.back()));
    }
    // The ECU's log from 10 s into the first drive to 5 s into the third, 10 rows a second.
    std::vector<EcuRow> rows;
    for (int i = 0; i <= 950; ++i) rows.push_back({int64_t{i} * 100, 800 + i, 0.5, 30.0f});
    const std::string ecu = scratch.Path("ecu.msl");
    ASSERT_TRUE(WriteWholeFile(ecu, MakeText(rows, true, kCorpusStartUs / 1000 + 10000)));

    const std::string listed = scratch.Path("listed.msl"), chosen = scratch.Path("chosen.msl");
    const LogRun run = RunLog({"merge", paths[2], paths[0], paths[1], ecu, "-o", listed});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const LogRun from_dir = RunLog({"merge", "--dir", dir, ecu, "-o", chosen});
    ASSERT_EQ(from_dir.code, 0) << from_dir.err;
    EXPECT_EQ(ReadWholeFile(chosen), ReadWholeFile(listed));

    const std::vector<std::string> lines = Lines(ReadWholeFile(listed));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_NE(lines[2].find(" fields from uego-000001-20261223-100000.ucap (/dev/ttyUSB0), "
                            "uego-000002-20261223-100050.ucap (/dev/ttyUSB1), "
                            "uego-000003-20261223-100140.ucap (/dev/ttyUSB2), ECU time + 10.000 s"),
              std::string::npos)
        << lines[2];
    size_t row = 0, offline = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string> c = Split(line, '\t');
        if (c.size() != 9 || c[0] == "Time" || c[0] == "s") continue;
        ASSERT_LT(row, rows.size());
        const double t = 10 + static_cast<double>(rows[row].ms) / 1000;  // on the first drive's clock
        std::vector<Cells> possible = {kOffline};
        for (size_t d = 0; d < 3; ++d) {
            if (t >= kDrives[d].start_s && t <= kDrives[d].start_s + seen[d].end_s)
                possible = Possible(seen[d], t - kDrives[d].start_s);
        }
        const Cells ours(c.end() - 5, c.end());
        EXPECT_TRUE(OneOf(ours, possible)) << "row at " << t << " s: " << line;
        offline += ours == kOffline;
        ++row;
    }
    EXPECT_EQ(row, rows.size());
    EXPECT_GT(offline, 190u) << "the 20 s between the drives, twice";

    // A drive named twice overlaps itself; --dir needs the ECU log's date to choose by.
    EXPECT_NE(FailureLine(RunLog({"merge", paths[0], paths[0], ecu, "-o", listed}), 1).find("overlaps"),
              std::string::npos);
    const std::string undated = scratch.Path("undated.csv");
    ASSERT_TRUE(WriteWholeFile(undated, MakeText(rows, false, 0)));
    EXPECT_NE(FailureLine(RunLog({"merge", "--dir", dir, undated, "-o", scratch.Path("o.csv")}), 1)
                  .find("no start time to choose the drives in " + dir),
              std::string::npos);
    EXPECT_NE(
        FailureLine(RunLog({"merge", "--dir", dir, paths[0], ecu, "-o", listed}), 2).find("name only the ECU log"),
        std::string::npos);
}

// The ECU's last row dated 1e9 s on (a damaged row): said by its row and its jump, the offset
// found from the rest, and the row itself outside the capture. --search as wide as time
// allows would compare across the jump: refused, not tried.
TEST(MergeTest, ATimeJumpIsSaidAndTheRestAligns) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const Readings r = Decode(capture);
    std::vector<EcuRow> rows = MakeRows(r, 20, 2.0);
    rows.back().ms += int64_t{1000000000} * 1000;
    const std::string ecu = scratch.Path("jump.csv"), out = scratch.Path("out.csv");
    ASSERT_TRUE(WriteWholeFile(ecu, MakeText(rows, false, 0)));
    const LogRun run = RunLog({"merge", capture, ecu, "-o", out, "--align", "auto", "--ref", "O2", "--search", "10"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "uego-log: " + ecu + ": warning: row " + std::to_string(rows.size()) +
                           "'s time jumps on by 1000000000.050 s from the row before: the rows are placed by their "
                           "times, across it a gap\n");
    EXPECT_NEAR(PrintedOffset(run.out), 2.0, 0.05 + 1e-9) << run.out;
    const std::vector<std::string> lines = Lines(ReadWholeFile(out));
    ASSERT_EQ(lines.size(), rows.size() + 1);
    EXPECT_EQ(lines.back().rfind(",1\r"), lines.back().size() - 3) << "offline: " << lines.back();
    const LogRun wide =
        RunLog({"merge", capture, ecu, "-o", out, "--align", "auto", "--ref", "O2", "--search", "3000000000"});
    EXPECT_EQ(wide.code, 1);
    const std::string line = Lines(wide.err).back();
    EXPECT_NE(line.find("--search 3000000000.000 s reaches over more of the two logs than can be compared"),
              std::string::npos)
        << line;
}

// Bad input: one line naming the file (or the usage), the right exit code, nothing written.
TEST(MergeTest, BadInputsSayWhatIsWrongAndWriteNothing) {
    Scratch scratch;
    const std::string capture = CorpusPath("drive.ucap");
    const Readings r = Decode(capture);
    const std::vector<EcuRow> rows = MakeRows(r, 10, 0);
    const auto file = [&](const std::string& name, const std::string& bytes) {
        const std::string path = scratch.Path(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    };
    const uint32_t start = static_cast<uint32_t>(r.start_us / 1000000);
    const std::string good = MakeMlg(rows, 2, start);
    std::string bad_block = good;
    bad_block[good.size() - 2 * 17] = 7;  // the last record but one (17 bytes each): a block type that is neither
    std::string v3 = good;
    v3[7] = 3;
    const std::string msl = MakeText(rows, true, r.start_us / 1000);
    const std::string csv = MakeText(rows, false, 0);
    const std::string torn_line = csv.substr(0, csv.find('\n') + 1) + "9.9,1\r\n" + csv.substr(csv.find('\n') + 1);
    const std::string ok_mlg = file("ok.mlg", good), ok_csv = file("ok.csv", csv);
    const std::string noise_csv = file("noise.csv", MakeText(MakeRows(r, 10, 0, true), false, 0));
    const std::string merged_before = file("merged-before.mlg", MakeMlg(rows, 1, start, 0, "WB AFR"));
    const std::string sparse = file("huge.mlg", good.substr(0, 30));
    std::filesystem::resize_file(sparse, uint64_t{100} << 30);
    const std::vector<std::string> kInputs = {
        file("block.mlg", bad_block), file("header.mlg", good.substr(0, 30)),           file("v3.mlg", v3),
        file("line.csv", torn_line),  file("nodate.msl", msl.substr(msl.find("Time"))),
    };
    const std::string out = scratch.Path("out.mlg"), out_csv = scratch.Path("out.csv");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;  // in the one line
    };
    const Case kCases[] = {
        {{"merge", capture, kInputs[0], "-o", out}, 1, "byte "},
        {{"merge", capture, kInputs[1], "-o", out}, 1, "cut short"},
        {{"merge", capture, kInputs[2], "-o", out}, 1, "version 3 is not known"},
        {{"merge", capture, kInputs[3], "-o", out_csv, "--offset", "0"}, 1, "line 2"},
        // A byte-order mark before the names still finds the time column: the overlap is what fails.
        {{"merge", capture, file("bom.csv", "\xEF\xBB\xBF" + csv), "-o", out_csv, "--offset", "1000"},
         1,
         "no overlap in time"},
        {{"merge", capture, ok_mlg, "-o", out, "--offset", "1000"}, 1, "no overlap in time"},
        {{"merge", capture, ok_csv, "-o", out_csv}, 1, "--offset"},
        {{"merge", capture, kInputs[4], "-o", scratch.Path("out.msl")}, 1, "no Capture Date"},
        // A line of one quote ends there: a date further down, in a marker, is not the log's.
        {{"merge", capture,
          file("quote.msl",
               "\"\n" + msl.substr(msl.find("Time")) + "MARK Capture Date: " + Iso(r.start_us / 1000) + "\n"),
          "-o", scratch.Path("out.msl")},
         1,
         "no Capture Date"},
        {{"merge", capture, ok_mlg, "-o", out, "--align", "auto", "--ref", "Lambda1"},
         1,
         "the fields: Time, RPM, O2, MAP"},
        {{"merge", capture, noise_csv, "-o", out_csv, "--align", "auto", "--ref", "O2", "--search", "10"},
         1,
         "no distinct offset"},
        {{"merge", capture, ok_mlg, "-o", ok_mlg}, 1, "is an input being read"},
        {{"merge", capture, ok_mlg, "-o", capture}, 1, "is an input being read"},
        {{"merge", capture, merged_before, "-o", out}, 1, "'WB AFR' already"},
        {{"merge", capture, file("word.csv", csv.substr(0, csv.find('\n') + 1) + "0.1,fast,0.5,30\r\n"), "-o", out,
          "--offset", "0"},
         1,
         "'fast', not a number"},
        {{"merge", capture, file("wide.csv", csv.substr(0, csv.find('\n') + 1) + "0.1,1e68,0.5,30\r\n"), "-o", out,
          "--offset", "0"},
         1,
         "'1e68', beyond what the binary log's 32-bit numbers hold"},
        {{"merge", capture, ok_mlg}, 2, "-o OUT is needed"},
        {{"merge", capture, "-o", out}, 2, "a capture and an ECU log"},
        {{"merge", capture, ok_mlg, "-o", out, "--align", "auto"}, 2, "--ref"},
        {{"merge", capture, ok_mlg, "-o", out, "--align", "wall", "--offset", "2"}, 2, "exclude"},
        {{"merge", capture, ok_mlg, "-o", out, "--offset", "ten"}, 2, "--offset"},
        // Beyond any two logs' spans: the sums with the rows' times would lose every digit.
        {{"merge", capture, ok_mlg, "-o", out, "--offset", "1e300"},
         2,
         "--offset expects a time in seconds either way"},
        {{"merge", capture, ok_mlg, "-o", out, "--offset", "-1e20"},
         2,
         "--offset expects a time in seconds either way"},
        {{"merge", capture, ok_mlg, "-o", out, "--lag", "1e308"}, 2, "--lag expects a time in seconds either way"},
        {{"merge", capture, ok_mlg, "-o", out, "--align", "auto", "--ref", "O2", "--search", "1e20"},
         2,
         "--search expects a time in seconds"},
        // Far more than memory holds, refused by its size before a byte is read.
        {{"merge", capture, sparse, "-o", out}, 1, "107374182400 bytes (107.4 GB), more than can be held"},
        {{"merge", capture, ok_mlg, "-o", out, "--prefix", "a,b"}, 2, "--prefix"},
        {{"merge", capture, ok_mlg, "-o", out, "--prefix", std::string(28, 'W')},
         1,
         "'" + std::string(28, 'W') + "Offline' is longer than the binary log's 34 characters"},
        {{"merge", capture, file("long.csv", "Time," + std::string(35, 'N') + csv.substr(csv.find(',', 5))), "-o", out,
          "--offset", "0"},
         1,
         "'" + std::string(35, 'N') + "' is longer than the binary log's 34 characters"},
        {{"merge", capture, ok_mlg, "-o", out, "--align", "sideways"}, 2, "alignment"},
    };
    const auto count = [&] { return std::distance(std::filesystem::directory_iterator(scratch.dir()), {}); };
    const auto files = count();
    for (const Case& c : kCases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string line = FailureLine(RunLog(c.args), c.code);
        EXPECT_EQ(line.rfind(c.code == 2 ? "uego-log merge: " : "uego-log: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(count(), files) << "nothing written";
    }
    EXPECT_EQ(ReadWholeFile(ok_mlg), good) << "an input is never overwritten";
}

// A pipe or a device tells no size before it is read: what it gives is counted as it comes, and
// the read refused once it passes what the process can hold, never ended by running out of
// memory. The process is held to 1 GB of address space, so that the bound is reached at once.
TEST(MergeTest, ALogWithoutASizeIsRefusedOnceItGivesMoreThanCanBeHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(UEGO_EMULATOR)
    GTEST_SKIP() << "the sanitizers' and the emulator's own mappings do not fit 1 GB of address space";
#endif
    const std::vector<std::string> held = {"prlimit", "--as=1073741824", "--"};
    const struct {
        std::vector<std::string> args;
    } kCases[] = {
        {{"table", "/dev/zero"}},
        {{"merge", CorpusPath("drive.ucap"), "/dev/zero", "-o", "/dev/null"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string line = FailureLine(RunLog(c.args, held), 1);
        EXPECT_EQ(line.rfind("uego-log: /dev/zero: gave more than ", 0), 0u) << line;
        EXPECT_NE(line.find("more than can be held"), std::string::npos) << line;
    }
}

}  // namespace
