// An ECU's log read whole: see ecu_log.h.
#include "log/merge/ecu_log.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/printable_text.h"
#include "log/merge/mlg_layout.h"

namespace {

// The reader keeps the file whole and, for each piece of it (a line, a record), its place and
// time: 48 bytes, up to twice that while its vectors grow. A log needing more than the memory
// available would end the program by running out: it is refused by its size before a byte is
// read, and by its pieces once read.
constexpr uint64_t kBytesPerPiece = 96;

// What this process may still take: the machine's available memory, and within a limit on its
// address space (ulimit -v) a quarter of that, since a string grown by doubling and the
// program's own mappings take their share of it.
uint64_t AvailableMemory() {
    uint64_t bytes = UINT64_MAX;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) bytes = limit.rlim_cur / 4;
    if (FILE* in = std::fopen("/proc/meminfo", "re")) {
        char line[128];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
                bytes = std::min<uint64_t>(bytes, static_cast<uint64_t>(kb) * 1024);
        }
        std::fclose(in);
    }
    return std::min<uint64_t>(bytes, SIZE_MAX / 2);
}

std::string Gigabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

std::string TooLarge(uint64_t size, uint64_t needed, uint64_t available) {
    return std::to_string(size) + " bytes (" + Gigabytes(size) + "), more than can be held: reading it takes " +
           Gigabytes(needed) + " or more, and " + Gigabytes(available) + " is available";
}

// The most pieces the reader can cut the file into: a text log's lines; a binary log's records
// (5 bytes beside the values) or markers, whichever are shorter.
uint64_t MostPieces(const std::string& d) {
    if (d.compare(0, 5, "MLVLG") != 0) return static_cast<uint64_t>(std::count(d.begin(), d.end(), '\n')) + 1;
    const int version = d.size() > 7 ? static_cast<uint8_t>(d[7]) : 0;
    const size_t at = MlgLayoutOf(version == 1 ? 1 : 2).record_at;
    const uint64_t record =
        d.size() > at + 1 ? (uint64_t{static_cast<uint8_t>(d[at])} << 8 | static_cast<uint8_t>(d[at + 1])) : 0;
    return d.size() / std::min<uint64_t>(record + 5, 4 + kMlgMarkerLength) + 1;
}

bool LoadWhole(const std::string& path, std::string& data, std::string& problem) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = "is a directory";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size), available = AvailableMemory();
    if (size > available) {
        problem = TooLarge(size, size, available);
        return false;
    }
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (in == nullptr) {
        problem = std::strerror(errno);
        return false;
    }
    data.clear();
    data.reserve(size);  // grown a block at a time it could take twice the file's size
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // A pipe or a device tells no size first: what it gives is counted as it comes.
        if (data.size() + n > available) {
            std::fclose(in);
            problem = "gave more than " + std::to_string(data.size()) + " bytes (" + Gigabytes(data.size()) +
                      "), more than can be held: " + Gigabytes(available) + " is available";
            data = std::string();
            return false;
        }
        data.append(buffer, n);
    }
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) {
        problem = std::strerror(error);
        return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

}  // namespace

bool ReadEcuLog(const std::string& path, EcuLog& log, std::string& problem) {
    log = EcuLog{};
    if (!LoadWhole(path, log.data, problem)) return false;
    if (log.data.empty()) {
        problem = "empty file, not an ECU log";
        return false;
    }
    const uint64_t needed = log.data.size() + MostPieces(log.data) * kBytesPerPiece, available = AvailableMemory();
    if (needed > available) {
        problem = TooLarge(log.data.size(), needed, available);
        log.data = std::string();
        return false;
    }
    if (log.data.compare(0, 5, kMlgMagic) == 0) {
        log.format = LogFormat::kMlg;
        return ReadMlgLog(log, problem);
    }
    // Text: the tab-separated log by its name or its quoted first line, else CSV.
    const size_t first = log.data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // past a byte-order mark
    const bool msl =
        EndsWith(path, ".msl") || (!EndsWith(path, ".csv") && log.data.size() > first && log.data[first] == '"');
    log.format = msl ? LogFormat::kMsl : LogFormat::kCsv;
    return ReadTextLog(log, problem);
}

double EcuValue(const EcuLog& log, size_t row, int field) {
    return log.format == LogFormat::kMlg ? MlgValue(log, row, field) : TextValue(log, row, field);
}

void EcuCells(const EcuLog& log, size_t row, std::vector<std::string>& cells) {
    if (log.format != LogFormat::kMlg) {
        TextCells(log, row, cells);
        return;
    }
    cells.clear();
    for (size_t f = 0; f < log.fields.size(); ++f) {
        const EcuField& field = log.fields[f];
        const double v = MlgValue(log, row, static_cast<int>(f));
        // Bit fields and unknown types as the unsigned numbers they are; a float as wide as it is.
        const int digits = field.kind != EcuFieldKind::kScalar ? 0 : std::clamp<int>(field.digits, 0, 9);
        if (std::isnan(v)) {
            cells.emplace_back();
        } else if (field.kind != EcuFieldKind::kScalar && field.size <= 8) {
            cells.push_back(std::to_string(MlgRaw(log, row, static_cast<int>(f))));
        } else {
            // Room for the widest double: a sign, 309 digits, the point and nine decimals.
            char text[DBL_MAX_10_EXP + 16];
            std::snprintf(text, sizeof text, "%.*f", digits, v);
            cells.push_back(text);
        }
    }
}

std::string EcuNoteText(const EcuLog& log, const EcuPiece& piece) {
    if (log.format != LogFormat::kMlg) {
        size_t n = piece.length;
        while (n > 0 && (log.data[piece.at + n - 1] == '\n' || log.data[piece.at + n - 1] == '\r')) --n;
        return log.data.substr(piece.at, n);
    }
    // A marker: block type, counter, time, then its text.
    const std::string text = log.data.substr(piece.at + 4, piece.length - 4);
    return text.substr(0, text.find('\0'));
}

std::vector<std::string> EcuInfoLines(const EcuLog& log) {
    std::vector<std::string> lines;
    std::string raw, text;
    if (log.format == LogFormat::kMlg) {
        // Its writers quote the lines as the text log does: the quotes are not the text's.
        raw = log.data.substr(log.info_start, log.data_start - log.info_start);
        raw = raw.substr(0, raw.find('\0'));
    } else if (log.format == LogFormat::kMsl) {
        raw = log.data.substr(0, log.info_end);
    }
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    for (char c : raw) {
        if (c != '"' && c != '\r') text += c;
    }
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

int FindEcuField(const EcuLog& log, const std::string& name) {
    for (size_t i = 0; i < log.fields.size(); ++i) {
        if (log.fields[i].name == name) return static_cast<int>(i);
    }
    for (size_t i = 0; i < log.fields.size(); ++i) {
        if (strcasecmp(log.fields[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

std::string EcuFieldList(const EcuLog& log) {
    std::string list;
    for (const EcuField& f : log.fields) {
        if (!list.empty()) list += ", ";
        list += EcuShown(f.name);
    }
    return list;
}

std::string EcuShown(const std::string& text) {
    // Enough to tell a name or a cell by; a cell of megabytes would drown the one line.
    constexpr size_t kShown = 80;
    if (text.size() <= kShown) return PrintableText(text);
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    return PrintableText(text.substr(0, cut)) + "... (" + std::to_string(text.size() - cut) + " bytes more)";
}

bool SetEcuUtcOffset(EcuLog& log, int offset_s) {
    if (!log.has_date) return false;
    log.has_start = true;
    log.start_unix_us = log.date_us - int64_t{offset_s} * 1000000;
    // What was said of the date's own zone no longer holds.
    std::erase_if(log.notes, [](const std::string& n) { return n.rfind("its Capture Date", 0) == 0; });
    return true;
}
