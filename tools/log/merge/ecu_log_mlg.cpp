// The binary log "MLVLG", versions 1 and 2, read for merging. Big-endian throughout.
//
// Header: "MLVLG\0", u16 version, u32 Unix time of the start (0: none), then
//   version 1: u16 start of the information text, u32 start of the data, u16 record length,
//              u16 number of fields; field definitions from byte 22, 55 bytes each
//   version 2: u32 start of the information text, u32 start of the data, u16 record length,
//              u16 number of fields; field definitions from byte 24, 89 bytes each
// A field definition: u8 type, 34 bytes name, 10 bytes units, u8 display style, f32 scale,
// f32 transform, s8 digits; version 2 adds 34 bytes of category.
// Blocks from the start of the data: a record (0, u8 counter, u16 time in 10 us, the fields'
// values, u8 sum of the values' bytes) or a marker (1, u8 counter, u16 time, 50 bytes text).
// A bit field (types 10, 11, 12: 1, 2, 4 bytes; 16: one byte, as version 2 logs carry it) has
// instead of scale, transform and digits: u8 its bits' display style, u32 where its bits' names
// begin, u8 the number of bits, 3 bytes unused. The names stand NUL-ended between the field
// definitions and the information text. A type not known here is still read when it is the only
// one: its size is what the record length leaves, its value its bytes as an unsigned number.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "log/merge/ecu_log.h"
#include "log/merge/mlg_layout.h"

namespace {

constexpr size_t kMarkerLength = 4 + kMlgMarkerLength;

uint64_t Be(const std::string& d, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
    return v;
}

float BeFloat(const std::string& d, size_t at) {
    const uint32_t bits = static_cast<uint32_t>(Be(d, at, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string FixedText(const std::string& d, size_t at, size_t width) {
    size_t n = 0;
    while (n < width && d[at + n] != '\0') ++n;
    return d.substr(at, n);
}

bool IsBitField(uint8_t type) {
    return type == kMlgBits8 || type == kMlgBits16 || type == kMlgBits32 || type == kMlgBits8Too;
}

std::string At(size_t byte) { return "byte " + std::to_string(byte); }

}  // namespace

uint64_t MlgRaw(const EcuLog& log, size_t row, int field) {
    const EcuField& f = log.fields[field];
    return Be(log.data, log.pieces[log.row_pieces[row]].at + 4 + f.offset, std::min(f.size, 8));
}

double MlgValue(const EcuLog& log, size_t row, int field) {
    const EcuField& f = log.fields[field];
    const size_t at = log.pieces[log.row_pieces[row]].at + 4 + f.offset;
    if (f.size > 8) return NAN;
    const uint64_t raw = Be(log.data, at, f.size);
    if (f.kind != EcuFieldKind::kScalar) return static_cast<double>(raw);
    double v = 0;
    switch (f.type) {
        case kMlgU08:
        case kMlgU16:
        case kMlgU32: v = static_cast<double>(raw); break;
        case kMlgS08: v = static_cast<int8_t>(raw); break;
        case kMlgS16: v = static_cast<int16_t>(raw); break;
        case kMlgS32: v = static_cast<int32_t>(raw); break;
        case kMlgS64: v = static_cast<double>(static_cast<int64_t>(raw)); break;
        case kMlgF32: {
            const uint32_t bits = static_cast<uint32_t>(raw);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            v = value;
            break;
        }
    }
    return (v + f.transform) * f.scale;
}

bool ReadMlgLog(EcuLog& log, std::string& problem) {
    const std::string& d = log.data;
    if (d.size() < 8) {
        problem = "binary log cut short inside its header";
        return false;
    }
    log.version = static_cast<int>(Be(d, 6, 2));
    if (log.version != 1 && log.version != 2) {
        problem =
            "binary log version " + std::to_string(log.version) + " is not known (this program reads versions 1 and 2)";
        return false;
    }
    const MlgLayout layout = MlgLayoutOf(log.version);
    const size_t header = layout.header, definition = layout.definition;
    if (d.size() < header) {
        problem = "binary log cut short inside its header";
        return false;
    }
    const uint32_t start_s = static_cast<uint32_t>(Be(d, 8, 4));
    log.info_start = Be(d, layout.info_at, layout.info_bytes);
    log.data_start = Be(d, layout.data_at, 4);
    log.record_length = static_cast<int>(Be(d, layout.record_at, 2));
    const size_t count = Be(d, layout.count_at, 2);
    log.definitions_end = header + count * definition;
    if (log.definitions_end > d.size()) {
        problem = "binary log cut short inside its field definitions (" + std::to_string(count) + " fields of " +
                  std::to_string(definition) + " bytes from byte " + std::to_string(header) + ")";
        return false;
    }
    if (log.info_start < log.definitions_end || log.data_start < log.info_start || log.data_start > d.size()) {
        problem = "binary log header is damaged: information text at " + At(log.info_start) + ", data at " +
                  At(log.data_start) + ", field definitions ending at " + At(log.definitions_end);
        return false;
    }
    int offset = 0, unknown = -1;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = header + i * definition;
        EcuField f;
        f.type = static_cast<uint8_t>(d[at]);
        f.name = FixedText(d, at + 1, kMlgNameLength);
        f.units = FixedText(d, at + 1 + kMlgNameLength, kMlgUnitsLength);
        const std::string which = "field " + std::to_string(i + 1) + " '" + EcuShown(f.name) + "' (" + At(at) + ")";
        f.size = MlgTypeSize(f.type);
        if (IsBitField(f.type)) {
            f.kind = EcuFieldKind::kBits;
            f.bit_names_at = static_cast<uint32_t>(Be(d, at + kMlgBitNamesAt, 4));
        } else if (f.size == 0) {
            if (unknown >= 0) {
                problem = which + " has type " + std::to_string(f.type) + ", which is not known, as field " +
                          std::to_string(unknown + 1) + "'s is not: their sizes cannot be told apart";
                return false;
            }
            unknown = static_cast<int>(i);
            f.kind = EcuFieldKind::kUnknown;
        } else {
            f.scale = BeFloat(d, at + 46);
            f.transform = BeFloat(d, at + 50);
            f.digits = static_cast<int8_t>(d[at + 54]);
            if (!std::isfinite(f.scale) || !std::isfinite(f.transform)) {
                problem = which + " has a scale or transform that is not a number";
                return false;
            }
        }
        f.offset = offset;
        offset += f.size;
        log.fields.push_back(f);
    }
    if (unknown >= 0) {
        // The one field of an unknown type takes what the record length leaves.
        EcuField& f = log.fields[unknown];
        const int size = log.record_length - offset;
        const std::string which = "field " + std::to_string(unknown + 1) + " '" + EcuShown(f.name) + "' (" +
                                  At(header + unknown * definition) + ")";
        if (size <= 0) {
            problem = which + " has type " + std::to_string(f.type) + ", which is not known, and the record length (" +
                      std::to_string(log.record_length) + " bytes) leaves it no bytes";
            return false;
        }
        f.size = size;
        for (size_t i = unknown + 1; i < log.fields.size(); ++i) log.fields[i].offset += size;
        offset += size;
        log.notes.push_back(which + " has type " + std::to_string(f.type) + ", which is not known: taken as the " +
                            std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                            " the record length leaves it, copied as they are" +
                            (size <= 8 ? ", written as text as an unsigned number" : ", left empty in text"));
    }
    if (offset != log.record_length) {
        problem = "binary log header is damaged: records of " + std::to_string(log.record_length) +
                  " bytes, but the fields' values take " + std::to_string(offset);
        return false;
    }
    log.time_field = FindEcuField(log, "Time");
    if (log.time_field < 0) {
        problem = "no field named Time (the fields: " + EcuFieldList(log) + ")";
        return false;
    }
    if (start_s != 0) {
        log.has_start = true;
        log.start_unix_us = int64_t{start_s} * 1000000;
    } else {
        log.no_start = "its header carries no date";
    }
    const size_t record = 4 + static_cast<size_t>(log.record_length);
    size_t at = log.data_start;
    while (at < d.size()) {
        const uint8_t type = static_cast<uint8_t>(d[at]);
        const size_t length = type == 0 ? record + 1 : kMarkerLength;
        if (type != 0 && type != 1) {
            problem = At(at) + ": a block of type " + std::to_string(type) + ", neither a record (0) nor a marker (1)";
            return false;
        }
        if (at + length > d.size()) {
            log.warning = std::to_string(d.size() - at) + " bytes from " + At(at) + " left out: the last " +
                          (type == 0 ? "record" : "marker") + " is cut short";
            break;
        }
        if (type == 0) {
            log.row_pieces.push_back(log.pieces.size());
            log.pieces.push_back({at, record, 1, static_cast<int64_t>(log.times_s.size())});
            const double t = MlgValue(log, log.times_s.size(), log.time_field);
            // As a text log's row with no number for its time: no place on any clock.
            if (!std::isfinite(t)) {
                problem = At(at) + ": record " + std::to_string(log.times_s.size() + 1) + "'s Time is " +
                          (std::isnan(t) ? "not a number" : "infinite");
                return false;
            }
            log.times_s.push_back(t);
        } else {
            log.pieces.push_back({at, length, 0, -1});
        }
        at += length;
    }
    return true;
}
