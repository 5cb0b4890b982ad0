// Writing the merged log: see merge_write.h.
#include "merge_write.h"

#include <cstring>

namespace {

constexpr int kOurFields = sizeof kWidebandFields / sizeof kWidebandFields[0];

// Output gathered and handed on in large pieces.
struct Out {
    FILE* file;
    std::string buffer;
    bool ok = true;
    void Put(const char* data, size_t n) {
        buffer.append(data, n);
        if (buffer.size() >= 1 << 18) Flush();
    }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Flush() {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) ok = false;
        buffer.clear();
    }
};

void Be(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PatchBe(std::string& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

void Text(std::string& out, const std::string& text, size_t width) {
    out.append(text, 0, std::min(text.size(), width));
    out.append(width - std::min(text.size(), width), '\0');
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

WidebandReading RowReading(const MergeJob& job, size_t row) {
    const EcuLog& log = *job.log;
    return ReadingAt(*job.track, CaptureUs(job.alignment, log.times_s[row] - log.times_s.front()));
}

bool WriteMlg(Out& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    const std::string& d = log.data;
    const bool v1 = log.version == 1;
    std::string head = d.substr(0, log.definitions_end);
    for (const WidebandField& f : kWidebandFields) {
        Be(head, 0, 1);  // U08
        Text(head, job.prefix + f.name, 34);
        Text(head, f.units, 10);
        Be(head, 0, 1);  // shown as a number
        Be(head, FloatBits(f.scale), 4);
        Be(head, FloatBits(0.0f), 4);
        Be(head, static_cast<uint8_t>(f.digits), 1);
        if (!v1) Text(head, "Wideband", 34);
    }
    head.append(d, log.definitions_end, log.info_start - log.definitions_end);
    const size_t info_start = head.size();
    std::string info = d.substr(log.info_start, log.data_start - log.info_start);
    const size_t end = info.find('\0');
    const std::string note = (end == 0 || info.empty() ? "" : "\n") + job.note;
    if (end == std::string::npos) info += note + '\0';
    else info.insert(end, note);
    head += info;
    const size_t fields = log.fields.size() + kOurFields;
    PatchBe(head, 12, info_start, v1 ? 2 : 4);
    PatchBe(head, v1 ? 14 : 16, head.size(), 4);
    PatchBe(head, v1 ? 18 : 20, log.record_length + kOurFields, 2);
    PatchBe(head, v1 ? 20 : 22, fields, 2);
    out.Put(head);
    for (const EcuPiece& p : log.pieces) {
        out.Put(d.data() + p.at, p.length);
        if (p.row < 0) continue;
        const WidebandReading r = RowReading(job, static_cast<size_t>(p.row));
        const uint8_t ours[kOurFields] = {static_cast<uint8_t>(r.afr_tenths), static_cast<uint8_t>(r.lambda_hundredths),
                                          static_cast<uint8_t>(r.volts_tenths), r.warmup, r.offline};
        uint8_t sum = static_cast<uint8_t>(d[p.at + p.length]);
        for (uint8_t b : ours) sum = static_cast<uint8_t>(sum + b);
        out.Put(reinterpret_cast<const char*>(ours), kOurFields);
        out.Put(reinterpret_cast<const char*>(&sum), 1);
    }
    return true;
}

std::string Cell(const MergeJob& job, const std::string& text) {
    return job.log->quoted_names ? "\"" + text + "\"" : text;
}

bool WriteText(Out& out, const MergeJob& job) {
    const EcuLog& log = *job.log;
    const std::string& d = log.data;
    const char sep = log.separator;
    const char* line_end = log.names_end < d.size() && d[log.names_end] == '\r' ? "\r\n" : "\n";
    size_t at = 0;
    if (log.format == EcuFormat::kMsl) {
        out.Put(d.data(), log.info_end);
        out.Put("\"" + job.note + "\"" + line_end);
        at = log.info_end;
    }
    out.Put(d.data() + at, log.names_end - at);
    std::string names, units;
    for (const WidebandField& f : kWidebandFields) {
        names += sep + Cell(job, job.prefix + f.name);
        units += sep + Cell(job, f.units);
    }
    out.Put(names);
    at = log.names_end;
    if (log.has_units) {
        out.Put(d.data() + at, log.units_end - at);
        out.Put(units);
        at = log.units_end;
    }
    out.Put(d.data() + at, log.data_start - at);
    std::string cells;
    for (const EcuPiece& p : log.pieces) {
        out.Put(d.data() + p.at, p.length);
        if (p.row < 0) continue;
        const WidebandReading r = RowReading(job, static_cast<size_t>(p.row));
        cells.clear();
        for (const std::string* t : {&AfrText(r), &LambdaText(r), &VoltsText(r)}) {
            cells += sep;
            cells += *t;
        }
        cells += sep;
        cells += r.warmup ? '1' : '0';
        cells += sep;
        cells += r.offline ? '1' : '0';
        out.Put(cells);
        out.Put(d.data() + p.at + p.length, p.tail);
    }
    return true;
}

}  // namespace

bool CheckFieldNames(const MergeJob& job, std::string& problem) {
    const EcuLog& log = *job.log;
    if (log.format == EcuFormat::kMlg) {
        // The header's sizes: version 1 keeps the information text's place in 16 bits.
        const size_t info = log.info_start + kOurFields * (log.version == 1 ? 55 : 89);
        if ((log.version == 1 && info > 0xFFFF) || log.record_length + kOurFields > 0xFFFF ||
            log.fields.size() + kOurFields > 0xFFFF) {
            problem = "too many fields to add ours within the binary log's header";
            return false;
        }
    }
    for (const WidebandField& f : kWidebandFields) {
        const std::string name = job.prefix + f.name;
        if (log.format == EcuFormat::kMlg && name.size() > 33) {
            problem = "the field name '" + name + "' is longer than the binary log's 33 characters (a shorter --prefix)";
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
    Out out{file, {}};
    if (job.log->format == EcuFormat::kMlg) WriteMlg(out, job);
    else WriteText(out, job);
    out.Flush();
    return out.ok && std::fflush(file) == 0 && !std::ferror(file);
}
