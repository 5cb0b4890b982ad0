// Writing the merged log: see merge_write.h.
#include "log/merge/merge_write.h"

#include <algorithm>

// Copies an ECU log to a new file with the wideband's values after each row's own. WriteMerged
// picks the writer by format; the two here walk log.pieces in order, copy the bytes and ask
// RowReading for the display's reading wherever a piece is a row. The order of kWidebandFields
// ties the definitions, binary values and text cells together, so all three have to change as one.
// CheckFieldNames has to pass first, since the writers put in names and sizes without testing
// them.
std::vector<MlgDefinition> WidebandDefinitions(const std::string& prefix) {
    std::vector<MlgDefinition> fields;
    for (const WidebandField& f : kWidebandFields)
        fields.push_back({kMlgU08, prefix + f.name, f.units, f.scale, f.digits});
    return fields;
}

void PutWidebandDefinitions(std::string& head, const std::string& prefix, int version) {
    for (const MlgDefinition& f : WidebandDefinitions(prefix))
        PutFieldDefinition(head, f.type, f.name, f.units, f.scale, f.digits, version);
}

// ECU time counts from the log's first row, so the log needs at least one. With a first row at
// 10.0 s, offset 3.0 and lag 0.2, the row at 12.5 s is looked up at 2.5 + 3.2 = 5.7 s of the
// capture.
WidebandReading RowReading(const MergeJob& job, size_t row) {
    const EcuLog& log = *job.log;
    return ReadingAt(*job.track, CaptureUs(job.alignment, log.times_s[row] - log.times_s.front()));
}

// Raw values that the definitions' scales turn back: 14.7 is stored as 147 with scale 0.1. A byte
// ends at 255, which is 25.5 for air-fuel and 2.55 for lambda.
void WidebandValues(const WidebandReading& r, uint8_t values[kWidebandFieldCount]) {
    values[0] = static_cast<uint8_t>(r.afr_tenths);
    values[1] = static_cast<uint8_t>(r.lambda_hundredths);
    values[2] = static_cast<uint8_t>(r.volts_tenths);
    values[3] = r.warmup;
    values[4] = r.offline;
}

// Each cell brings its separator in front, because it continues a row that ends without one.
void PutWidebandCells(std::string& out, const WidebandReading& r, char sep) {
    for (const std::string* t : {&AfrText(r), &LambdaText(r), &VoltsText(r)}) {
        out += sep;
        out += *t;
    }
    out += sep;
    out += r.warmup ? '1' : '0';
    out += sep;
    out += r.offline ? '1' : '0';
}

namespace {

bool WriteMlg(BufferedOut& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    const std::string& d = log.data;
    const MlgLayout layout = MlgLayoutOf(log.version);
    std::string head = d.substr(0, log.definitions_end);
    // Our definitions go in before the bits' names: a bit field's pointer to its names moves
    // with them. One that points elsewhere is not a place in the file and is kept.
    const size_t added = kWidebandFieldCount * layout.definition;
    // Done while head holds just the header and the ECU's definitions, so field i is still at its
    // old place. In version 1 the names move by 5 x 55 = 275 bytes: a pointer of 500 becomes 775.
    for (size_t i = 0; i < log.fields.size(); ++i) {
        const EcuField& f = log.fields[i];
        if (f.kind == EcuFieldKind::kBits && f.bit_names_at >= log.definitions_end && f.bit_names_at <= log.info_start)
            PatchBe(head, layout.header + i * layout.definition + kMlgBitNamesAt, f.bit_names_at + added, 4);
    }
    PutWidebandDefinitions(head, job.prefix, log.version);
    head.append(d, log.definitions_end, log.info_start - log.definitions_end);
    // Taken only now, with our definitions and the bits' names both in head, as this is where the
    // information text will start.
    const size_t info_start = head.size();
    std::string info = d.substr(log.info_start, log.data_start - log.info_start);
    const size_t end = info.find('\0');
    // The note goes in before the text's first NUL, since a reader stops there; the bytes after it
    // stay. A line end parts it from text already there, and a text without a NUL gets one.
    const std::string note = (end == 0 || info.empty() ? "" : "\n") + job.note;
    if (end == std::string::npos) info += note + '\0';
    else info.insert(end, note);
    head += info;
    const size_t fields = log.fields.size() + kWidebandFieldCount;
    PatchBe(head, layout.info_at, info_start, layout.info_bytes);
    PatchBe(head, layout.data_at, head.size(), 4);
    PatchBe(head, layout.record_at, log.record_length + kWidebandFieldCount, 2);
    PatchBe(head, layout.count_at, fields, 2);
    PutOut(out, head);
    for (const EcuPiece& p : log.pieces) {
        PutOut(out, d.data() + p.at, p.length);
        if (p.row < 0) continue;
        const WidebandReading r = RowReading(job, static_cast<size_t>(p.row));
        uint8_t wideband[kWidebandFieldCount];
        WidebandValues(r, wideband);
        // A row's piece stops short of its checksum, which is the next byte in the log. That sum
        // is carried on over our bytes, modulo 256, and written after them: 240 with 147, 100,
        // 138, 0 and 0 gives 625, stored as 113.
        uint8_t sum = static_cast<uint8_t>(d[p.at + p.length]);
        for (uint8_t b : wideband) sum = static_cast<uint8_t>(sum + b);
        PutOut(out, reinterpret_cast<const char*>(wideband), kWidebandFieldCount);
        PutOut(out, reinterpret_cast<const char*>(&sum), 1);
    }
    return true;
}

std::string Cell(const MergeJob& job, const std::string& text) {
    return job.log->quoted_names ? "\"" + text + "\"" : text;
}

bool WriteText(BufferedOut& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    const std::string& d = log.data;
    const char sep = log.separator;
    // The note's line ends as the names line does, so a log with CR LF keeps one kind of line end.
    const char* line_end = log.names_end < d.size() && d[log.names_end] == '\r' ? "\r\n" : "\n";
    size_t at = 0;
    if (log.format == LogFormat::kMsl) {
        PutOut(out, d.data(), log.info_end);
        PutOut(out, "\"" + job.note + "\"" + line_end);
        at = log.info_end;
    }
    PutOut(out, d.data() + at, log.names_end - at);
    std::string names, units;
    for (const WidebandField& f : kWidebandFields) {
        names += sep + Cell(job, job.prefix + f.name);
        units += sep + Cell(job, f.units);
    }
    PutOut(out, names);
    at = log.names_end;
    if (log.has_units) {
        PutOut(out, d.data() + at, log.units_end - at);
        PutOut(out, units);
        at = log.units_end;
    }
    PutOut(out, d.data() + at, log.data_start - at);
    std::string cells;
    for (const EcuPiece& p : log.pieces) {
        PutOut(out, d.data() + p.at, p.length);
        if (p.row < 0) continue;
        const WidebandReading r = RowReading(job, static_cast<size_t>(p.row));
        cells.clear();
        PutWidebandCells(cells, r, sep);
        // Ours in the log's own way of writing numbers.
        if (log.decimal_comma) std::replace(cells.begin(), cells.end(), '.', ',');
        PutOut(out, cells);
        // The row's own line end, held back until our cells are in.
        PutOut(out, d.data() + p.at + p.length, p.tail);
    }
    return true;
}

}  // namespace

bool CheckFieldNames(const MergeJob& job, std::string& problem) {
    const EcuLog& log = *job.log;
    if (log.format == LogFormat::kMlg && job.format == LogFormat::kMlg) {
        // The header's sizes: version 1 keeps the information text's place in 16 bits.
        const size_t info = log.info_start + kWidebandFieldCount * MlgLayoutOf(log.version).definition;
        if ((log.version == 1 && info > 0xFFFF) || log.record_length + kWidebandFieldCount > 0xFFFF ||
            log.fields.size() + kWidebandFieldCount > 0xFFFF) {
            problem = "too many fields to add ours within the binary log's header";
            return false;
        }
    }
    for (const WidebandField& f : kWidebandFields) {
        const std::string name = job.prefix + f.name;
        // The output's format decides here, so a text log converted to binary is held to the limit
        // too. "Offline" is the longest ending with 7 characters, which leaves 27 for the prefix.
        if (job.format == LogFormat::kMlg && name.size() > kMlgNameLength) {
            problem = "the field name '" + name + "' is longer than the binary log's " +
                      std::to_string(kMlgNameLength) + " characters (a shorter --prefix)";
            return false;
        }
        if (FindEcuField(log, name) >= 0) {
            problem = "the ECU log has a field '" + name + "' already (merged before? --prefix gives ours other names)";
            return false;
        }
    }
    return true;
}

bool WriteMerged(FILE* file, const MergeJob& job) {
    BufferedOut out;
    out.file = file;
    if (job.format != job.log->format) WriteConverted(out, job);
    else if (job.format == LogFormat::kMlg) WriteMlg(out, job);
    else WriteText(out, job);
    FlushOut(out);
    // FlushOut comes before this so that out.ok covers the last bytes; fflush then brings out
    // errors stdio still held back, such as a full disk. The file stays open for the caller.
    return out.ok && std::fflush(file) == 0 && !std::ferror(file);
}
