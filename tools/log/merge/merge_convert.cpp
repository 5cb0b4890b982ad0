// The merged log in a format other than the ECU log's, as -o's name asks: the ECU's values kept,
// not its bytes. Into text, a binary log's values are written with their fields' digits, its
// markers as lines of one cell; into the binary log (version 1, which every reader takes), each
// of the ECU's fields becomes a 32-bit float with the most decimals its cells show, a line of one
// cell a marker.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "log/merge/merge_write.h"

namespace {

int Decimals(const std::string& cell) {
    const size_t dot = cell.find_first_of(".,");
    if (dot == std::string::npos) return 0;
    size_t n = 0;
    while (dot + 1 + n < cell.size() && cell[dot + 1 + n] >= '0' && cell[dot + 1 + n] <= '9') ++n;
    return static_cast<int>(n);
}

// A text as a cell of the output, so that it reads back as it was: in CSV quoted (its quotes
// doubled) when it holds the separator, a quote or a line end, as RFC 4180 has it; in the
// tab-separated log, whose readers know no quoting, its tabs and line ends as blanks and its
// double quotes as single ones.
std::string Quoted(const std::string& text, char sep) {
    if (sep == '\t') {
        std::string t = text;
        for (char& c : t) {
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            else if (c == '"') c = '\'';
        }
        return t;
    }
    if (text.find_first_of(std::string(1, sep) + "\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// A text log's cell as the output holds it: its text, a number with a decimal point.
std::string CellOut(const EcuLog& log, const std::string& cell, char sep) {
    if (log.format == LogFormat::kMlg) return cell;
    std::string text = EcuCellText(cell);
    double v;
    if (log.decimal_comma && EcuCellValue(log, cell, v)) std::replace(text.begin(), text.end(), ',', '.');
    return Quoted(text, sep);
}

void WriteText(BufferedOut& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    const bool msl = job.format == LogFormat::kMsl;
    const char sep = msl ? '\t' : ',';
    std::string line;
    if (msl) {
        for (const std::string& info : EcuInfoLines(log)) PutOut(out, "\"" + info + "\"\n");
        PutOut(out, "\"" + job.note + "\"\n");
    }
    std::string names, units;
    for (const EcuField& f : log.fields) {
        // By position: a first name may be empty.
        const std::string between = &f == &log.fields.front() ? "" : std::string(1, sep);
        names += between + Quoted(f.name, sep);
        units += between + Quoted(f.units, sep);
    }
    for (const WidebandField& f : kWidebandFields) {
        names += sep + job.prefix + f.name;
        units += sep + std::string(f.units);
    }
    PutOut(out, names + "\n");
    // CSV gets a line of units only where the ECU's log had them.
    if (msl || log.has_units || log.format == LogFormat::kMlg) PutOut(out, units + "\n");
    std::vector<std::string> cells;
    for (const EcuPiece& p : log.pieces) {
        line.clear();
        if (p.row < 0) {
            const std::string note = EcuNoteText(log, p);
            line = Quoted(log.format == LogFormat::kMlg ? note : EcuCellText(note), sep);
        } else {
            EcuCells(log, static_cast<size_t>(p.row), cells);
            for (size_t i = 0; i < cells.size(); ++i)
                line += (i == 0 ? "" : std::string(1, sep)) + CellOut(log, cells[i], sep);
            PutWidebandCells(line, RowReading(job, static_cast<size_t>(p.row)), sep);
        }
        PutOut(out, line + "\n");
    }
}

void WriteMlg(BufferedOut& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    std::vector<int> digits(log.fields.size(), 0);
    std::vector<std::string> cells;
    for (size_t row = 0; row < log.times_s.size(); ++row) {
        EcuCells(log, row, cells);
        for (size_t i = 0; i < cells.size(); ++i) digits[i] = std::max(digits[i], std::min(Decimals(cells[i]), 6));
    }
    std::string info;
    for (const std::string& l : EcuInfoLines(log)) info += l + "\n";
    info += job.note;
    // The binary log's readers find its time by the name Time ("Time (s)", "SecL" are CSV's).
    const bool rename = FindEcuField(log, "Time") < 0;
    std::vector<MlgDefinition> fields;
    for (size_t i = 0; i < log.fields.size(); ++i) {
        const bool time = rename && static_cast<int>(i) == log.time_field;
        fields.push_back({kMlgF32, time ? "Time" : log.fields[i].name, time ? "s" : log.fields[i].units, 1.0f,
                          static_cast<int8_t>(digits[i])});
    }
    for (const MlgDefinition& wideband : WidebandDefinitions(job.prefix)) fields.push_back(wideband);
    std::string head;
    PutMlgHeader(head, log.has_start ? log.start_unix_us / 1000000 : 0, fields, info);
    PutOut(out, head);
    std::string block, values;
    uint8_t counter = 0;
    for (const EcuPiece& p : log.pieces) {
        block.clear();
        if (p.row < 0) {
            const std::string text = EcuNoteText(log, p);
            if (text.empty()) continue;
            PutMarker(block, counter++, text);
            PutOut(out, block);
            continue;
        }
        const size_t row = static_cast<size_t>(p.row);
        const double t = log.times_s[row] - log.times_s.front();
        EcuCells(log, row, cells);
        double v = 0;
        values.clear();
        for (const std::string& cell : cells) {
            EcuCellValue(log, cell, v);
            PutBe(values, FloatBits(static_cast<float>(v)), 4);
        }
        uint8_t wideband[kWidebandFieldCount];
        WidebandValues(RowReading(job, row), wideband);
        values.append(reinterpret_cast<const char*>(wideband), kWidebandFieldCount);
        // The time stamp in 10 us, wrapping.
        PutRecord(block, counter++, static_cast<uint16_t>(std::llround(t * 1e5) & 0xFFFF), values);
        PutOut(out, block);
    }
}

}  // namespace

bool CheckConvertible(const MergeJob& job, std::string& problem) {
    const EcuLog& log = *job.log;
    if (job.format != LogFormat::kMlg || log.format == LogFormat::kMlg) return true;
    constexpr MlgLayout kLayout = MlgLayoutOf(1);
    if (log.fields.size() + kWidebandFieldCount > (0xFFFF - kLayout.header) / kLayout.definition) {
        problem = "too many fields for a binary log";
        return false;
    }
    for (const EcuField& f : log.fields) {
        if (f.name.size() > kMlgNameLength) {
            problem = "the field name '" + EcuShown(f.name) + "' is longer than the binary log's " +
                      std::to_string(kMlgNameLength) + " characters";
            return false;
        }
    }
    std::vector<std::string> cells;
    for (size_t row = 0; row < log.times_s.size(); ++row) {
        EcuCells(log, row, cells);
        double v;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (!EcuCellValue(log, cells[i], v)) {
                problem = "row " + std::to_string(row + 1) + ": field " + EcuShown(log.fields[i].name) + " is '" +
                          EcuShown(cells[i]) + "', not a number, which the binary log cannot hold";
                return false;
            }
            // The binary log holds 32-bit floats: a finite value past their range would be
            // written as infinity.
            if (std::isfinite(v) && std::isinf(static_cast<float>(v))) {
                problem = "row " + std::to_string(row + 1) + ": field " + EcuShown(log.fields[i].name) + " is '" +
                          EcuShown(cells[i]) + "', beyond what the binary log's 32-bit numbers hold";
                return false;
            }
        }
    }
    return true;
}

void WriteConverted(BufferedOut& out, const MergeJob& job) {
    if (job.format == LogFormat::kMlg) WriteMlg(out, job);
    else WriteText(out, job);
}
