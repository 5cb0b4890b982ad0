// The text logs, read for merging: the tab-separated log (quoted information lines, a line of
// names, a line of units, rows) and CSV (a line of names, perhaps one of units, rows; the
// separator is the names line's comma, semicolon or tab; with semicolons, numbers may have a
// decimal comma). A cell in quotes may hold the separator, line ends and doubled quotes, as RFC
// 4180 has it. A byte-order mark at the start is kept in the file, not in the first line. Inside
// the rows, a line of one cell (a marker, a note) or an empty one is copied as it is; any other
// line must have a cell for each name.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "log/merge/ecu_log.h"

namespace {

struct Line {
    size_t at, length, end;  // text, and its line end (0, 1 or 2 bytes)
};

// The next line; with `quotes`, a line end inside a quoted cell does not end it, and `open` says
// whether a quote was left open at the end of the file. `ends` counts the line ends taken.
bool NextLine(const std::string& d, size_t& at, Line& line, bool quotes = false, bool* open = nullptr,
              size_t* ends = nullptr) {
    if (at >= d.size()) return false;
    size_t nl = d.find('\n', at);
    if (quotes) {
        bool quoted = false;
        size_t i = at;
        while ((i = d.find_first_of("\"\n", i)) != std::string::npos) {
            if (d[i] == '"') quoted = !quoted;
            else if (!quoted) break;
            else if (ends != nullptr) ++*ends;
            ++i;
        }
        nl = i;
        if (open != nullptr) *open = quoted;
    }
    line.at = at;
    if (nl == std::string::npos) {
        line.length = d.size() - at;
        line.end = 0;
        at = d.size();
    } else {
        line.length = nl - at;
        line.end = 1;
        if (line.length > 0 && d[nl - 1] == '\r') {
            --line.length;
            line.end = 2;
        }
        at = nl + 1;
    }
    return true;
}

// Where the cells of a line begin and end; a quoted cell may hold the separator.
void Cells(const char* text, size_t length, char sep, std::vector<std::pair<size_t, size_t>>& cells) {
    cells.clear();
    size_t from = 0;
    bool quoted = false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == sep && !quoted) {
            cells.push_back({from, i});
            from = i + 1;
        }
    }
    cells.push_back({from, length});
}

// A cell's text without surrounding blanks; a quoted cell's without its quotes, its doubled
// quotes made one.
std::string CellText(const char* text, std::pair<size_t, size_t> cell) {
    size_t a = cell.first, b = cell.second;
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (b - a >= 2 && text[a] == '"' && text[b - 1] == '"') {
        std::string inner;
        for (size_t i = a + 1; i + 1 < b; ++i) {
            inner += text[i];
            if (text[i] == '"' && i + 2 < b && text[i + 1] == '"') ++i;
        }
        return inner;
    }
    // Not in quotes: a quote in it is one of its characters (a name such as Ign "adv").
    return std::string(text + a, b - a);
}

// With decimal commas (a log separated by semicolons), "0,5" is a half.
bool Number(const std::string& text, double& value, bool decimal_comma = false) {
    if (text.empty()) return false;
    const size_t comma = decimal_comma ? text.find(',') : std::string::npos;
    if (comma != std::string::npos) {
        std::string point = text;
        point[comma] = '.';
        return point.find(',') == std::string::npos && Number(point, value);
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool IsTimeName(const std::string& name) {
    for (const char* n : {"time", "time_s", "time (s)", "time(s)", "time [s]", "seconds", "timestamp", "secl"}) {
        if (strcasecmp(name.c_str(), n) == 0) return true;
    }
    return false;
}

std::string LineNumber(size_t n) { return "line " + std::to_string(n); }

// The zone names Java's Date.toString() writes (which the text logs' writers use), with their
// offsets in minutes. CST is North America's here: China's is written CST too, said in a note.
struct Zone {
    const char* name;
    int minutes;
};

constexpr Zone kZones[] = {
    {"UTC", 0},     {"GMT", 0},    {"WET", 0},    {"WEST", 60},   {"BST", 60},    {"CET", 60},   {"CEST", 120},
    {"MET", 60},    {"MEST", 120}, {"EET", 120},  {"EEST", 180},  {"MSK", 180},   {"WAT", 60},   {"CAT", 120},
    {"SAST", 120},  {"EAT", 180},  {"EST", -300}, {"EDT", -240},  {"CST", -360},  {"CDT", -300}, {"MST", -420},
    {"MDT", -360},  {"PST", -480}, {"PDT", -420}, {"AKST", -540}, {"AKDT", -480}, {"HST", -600}, {"ADT", -180},
    {"NST", -210},  {"NDT", -150}, {"BRT", -180}, {"BRST", -120}, {"ART", -180},  {"UYT", -180}, {"CLT", -240},
    {"CLST", -180}, {"PYT", -240}, {"BOT", -240}, {"VET", -240},  {"COT", -300},  {"PET", -300}, {"AEST", 600},
    {"AEDT", 660},  {"ACST", 570}, {"ACDT", 630}, {"AWST", 480},  {"NZST", 720},  {"NZDT", 780}, {"JST", 540},
    {"KST", 540},   {"HKT", 480},  {"SGT", 480},  {"ICT", 420},   {"WIB", 420},   {"PHT", 480},  {"PKT", 300},
};

// Names that stand for more than one zone: no offset is taken from them.
constexpr const char* kAmbiguousZones[] = {"IST", "AST", "ECT", "SST", "CCT", "GST"};

constexpr const char* kOffsetOption = "--ecu-utc-offset \u00b1HH:MM gives it";

// "Capture Date: ..." as ISO 8601 with its offset from UTC, or as Java's date text with a zone
// name (or GMT+01:00). The clock reading is kept (date_us, as if it were UTC) so that an offset
// given by hand can place it.
void CaptureDate(const std::string& text, EcuLog& log) {
    std::tm tm{};
    int ms = 0, offset_s = 0;
    bool have_offset = false;
    std::string& why = log.no_start;
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    char* rest = strptime(p, "%Y-%m-%dT%H:%M:%S", &tm);
    if (rest != nullptr) {
        if (*rest == '.') {
            int digits = 0;
            for (++rest; *rest >= '0' && *rest <= '9'; ++rest, ++digits) {
                if (digits < 3) ms = ms * 10 + (*rest - '0');
            }
            for (; digits < 3; ++digits) ms *= 10;
        }
        int hh = 0, mm = 0;
        if (*rest == 'Z') {
            have_offset = true;
        } else if ((*rest == '+' || *rest == '-') && std::sscanf(rest + 1, "%2d:%2d", &hh, &mm) == 2) {
            offset_s = (hh * 3600 + mm * 60) * (*rest == '-' ? -1 : 1);
            have_offset = true;
        } else {
            why = "its Capture Date '" + EcuShown(text) + "' has no offset from UTC; " + kOffsetOption;
        }
    } else {
        char zone[32] = {};
        int year = 0;
        rest = strptime(p, "%a %b %d %H:%M:%S", &tm);
        if (rest == nullptr || std::sscanf(rest, " %31s %d", zone, &year) != 2) {
            why = "its Capture Date '" + EcuShown(text) + "' is not a date this program reads";
            return;
        }
        tm.tm_year = year - 1900;
        const std::string z = zone;
        int hh = 0, mm = 0;
        for (const Zone& known : kZones) {
            if (z == known.name) offset_s = known.minutes * 60, have_offset = true;
        }
        if ((z.rfind("GMT", 0) == 0 || z.rfind("UTC", 0) == 0) && z.size() > 3 && (z[3] == '+' || z[3] == '-') &&
            std::sscanf(z.c_str() + 4, "%2d:%2d", &hh, &mm) == 2) {
            offset_s = (hh * 3600 + mm * 60) * (z[3] == '-' ? -1 : 1);
            have_offset = true;
        }
        if (z == "CST") {
            log.notes.push_back(
                "its Capture Date's zone CST taken as North America's Central Standard Time, UTC-06:00 (China's is "
                "written CST too: --ecu-utc-offset +08:00 for it)");
        }
        if (!have_offset) {
            bool ambiguous = false;
            for (const char* a : kAmbiguousZones) ambiguous = ambiguous || z == a;
            why = "its Capture Date names the time zone '" + EcuShown(z) + "', which " +
                  (ambiguous ? "stands for more than one offset from UTC" : "this program does not know") + "; " +
                  kOffsetOption;
        }
    }
    log.has_date = true;
    log.date_us = static_cast<int64_t>(timegm(&tm)) * 1000000 + int64_t{ms} * 1000;
    if (have_offset) {
        log.has_start = true;
        log.start_unix_us = log.date_us - int64_t{offset_s} * 1000000;
    }
}

}  // namespace

bool EcuCellNumber(const std::string& cell, double& value) {
    return Number(CellText(cell.data(), {0, cell.size()}), value);
}

bool EcuCellValue(const EcuLog& log, const std::string& cell, double& value) {
    return Number(CellText(cell.data(), {0, cell.size()}), value, log.decimal_comma);
}

std::string EcuCellText(const std::string& cell) { return CellText(cell.data(), {0, cell.size()}); }

double TextValue(const EcuLog& log, size_t row, int field) {
    const EcuPiece& p = log.pieces[log.row_pieces[row]];
    const char* text = log.data.data() + p.at;
    thread_local std::vector<std::pair<size_t, size_t>> cells;
    Cells(text, p.length, log.separator, cells);
    double v;
    if (field < 0 || static_cast<size_t>(field) >= cells.size() ||
        !Number(CellText(text, cells[field]), v, log.decimal_comma))
        return NAN;
    return v;
}

void TextCells(const EcuLog& log, size_t row, std::vector<std::string>& out) {
    const EcuPiece& p = log.pieces[log.row_pieces[row]];
    const char* text = log.data.data() + p.at;
    thread_local std::vector<std::pair<size_t, size_t>> cells;
    Cells(text, p.length, log.separator, cells);
    out.clear();
    for (const auto& c : cells) out.emplace_back(text + c.first, c.second - c.first);
}

bool ReadTextLog(EcuLog& log, std::string& problem) {
    const std::string& d = log.data;
    const bool bom = d.compare(0, 3, "\xEF\xBB\xBF") == 0;
    size_t at = bom ? 3 : 0, number = 0;
    log.info_end = at;  // a note of ours goes after the mark
    Line line{};
    bool have = false;
    // Information lines (quoted) at the top of the tab-separated log.
    while ((have = NextLine(d, at, line))) {
        ++number;
        if (log.format != LogFormat::kMsl || line.length == 0 || d[line.at] != '"') break;
        // A lone quote is both ends of nothing: its line is empty, not the rest of the file.
        const bool closed = line.length >= 2 && d[line.at + line.length - 1] == '"';
        const std::string info = d.substr(line.at + 1, line.length - (closed ? 2 : 1));
        const size_t date = info.find("Capture Date:");
        if (date != std::string::npos && !log.has_date) CaptureDate(info.substr(date + 13), log);
        log.info_end = at;
    }
    if (!have) {
        problem = "no line of field names";
        return false;
    }
    // In CSV the names, as the rows, may hold line ends in quotes (the tab-separated log's
    // readers know no quoting: a quote there is a character of its line).
    const bool quotes = log.format == LogFormat::kCsv;
    bool open = false;
    size_t ends = 0;
    at = line.at;
    NextLine(d, at, line, quotes, &open, &ends);
    if (open) {
        problem = LineNumber(number) + ": a quote opened there is never closed";
        return false;
    }
    number += ends, ends = 0;
    const char* names = d.data() + line.at;
    if (log.format == LogFormat::kMsl) {
        log.separator = '\t';
    } else {
        size_t best = 0;
        for (char sep : {',', ';', '\t'}) {
            size_t n = 0;
            for (size_t i = 0; i < line.length; ++i) n += names[i] == sep;
            if (n > best) best = n, log.separator = sep;
        }
    }
    std::vector<std::pair<size_t, size_t>> cells;
    Cells(names, line.length, log.separator, cells);
    for (const auto& c : cells) log.fields.push_back({CellText(names, c), ""});
    log.quoted_names = line.length > 0 && names[0] == '"';
    log.names_end = line.at + line.length;
    const size_t count = log.fields.size();
    if (count < 2) {
        problem = LineNumber(number) +
                  ": one field in the line of names; a time column and more, separated by commas, semicolons or tabs, "
                  "are needed";
        return false;
    }
    for (size_t i = 0; i < count && log.time_field < 0; ++i) {
        if (IsTimeName(log.fields[i].name)) log.time_field = static_cast<int>(i);
    }
    if (log.time_field < 0) {
        problem =
            LineNumber(number) +
            ": no time column, named Time, Time (s), time_s, Timestamp or SecL (the columns: " + EcuFieldList(log) +
            ")";
        return false;
    }
    if (!log.has_start && log.no_start.empty()) {
        log.no_start = log.format == LogFormat::kMsl ? "it has no Capture Date line" : "CSV carries no date";
    }
    log.data_start = at;
    // A line of units: the one after the names, when its time is not a number.
    size_t after = at;
    Line units{};
    if (NextLine(d, after, units, quotes, &open, &ends) && !open) {
        Cells(d.data() + units.at, units.length, log.separator, cells);
        double v;
        if (cells.size() == count &&
            !Number(CellText(d.data() + units.at, cells[log.time_field]), v, log.separator == ';')) {
            log.has_units = true;
            log.units_end = units.at + units.length;
            for (size_t i = 0; i < count; ++i) log.fields[i].units = CellText(d.data() + units.at, cells[i]);
            log.data_start = at = after;
            number += 1 + ends;
        }
    }
    ends = 0;
    log.times_s.reserve(d.size() / (16 * count + 1));
    while (NextLine(d, at, line, quotes, &open, &ends)) {
        ++number;
        const char* text = d.data() + line.at;
        if (open) {
            problem = LineNumber(number) + ": a quote opened there is never closed";
            return false;
        }
        Cells(text, line.length, log.separator, cells);
        if (line.length == 0 || cells.size() == 1) {
            log.pieces.push_back({line.at, line.length + line.end, 0, -1});
            number += ends, ends = 0;
            continue;
        }
        if (cells.size() != count) {
            problem = LineNumber(number) + " has " + std::to_string(cells.size()) + " fields, the names line " +
                      std::to_string(count);
            return false;
        }
        // Semicolons leave the comma to the numbers: the first number written with one says so.
        if (log.separator == ';' && !log.decimal_comma && std::memchr(text, ',', line.length) != nullptr) {
            double v;
            for (const auto& c : cells) {
                const std::string cell = CellText(text, c);
                log.decimal_comma = log.decimal_comma || (cell.find(',') != std::string::npos && Number(cell, v, true));
            }
        }
        double t;
        const std::string time = CellText(text, cells[log.time_field]);
        if (!Number(time, t, log.decimal_comma)) {
            problem = LineNumber(number) + ": field " + EcuShown(log.fields[log.time_field].name) + " is '" +
                      EcuShown(time) + "', not a number";
            return false;
        }
        log.row_pieces.push_back(log.pieces.size());
        log.pieces.push_back({line.at, line.length, line.end, static_cast<int64_t>(log.times_s.size())});
        log.times_s.push_back(t);
        number += ends, ends = 0;
    }
    if (log.format == LogFormat::kCsv &&
        (log.separator != ',' || log.decimal_comma || log.fields[log.time_field].name != "Time")) {
        const char* sep = log.separator == ';' ? "semicolons" : log.separator == '\t' ? "tabs" : "commas";
        log.notes.push_back(std::string("CSV read as separated by ") + sep +
                            (log.decimal_comma ? ", with decimal commas" : "") +
                            (log.has_units ? ", a line of units under the names" : "") + ", its time in the column '" +
                            EcuShown(log.fields[log.time_field].name) + "'");
    }
    return true;
}
