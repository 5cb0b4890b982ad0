// The binary log ("MLVLG", versions 1 and 2) as its writers lay it out and its reader finds it:
// big-endian numbers, fixed-width texts padded with NULs.
//
//   MlgLayout / MlgLayoutOf(version)   the header's and a field definition's lengths, and where
//                          the header keeps the information text's start, the data's start,
//                          the record length and the field count
//   kMlgMagic                          the six bytes a binary log starts with
//   kMlgU08 ... kMlgF32, kMlgBits8 ... the field types; MlgTypeSize(type) a value's bytes (0 for
//                          a type not known)
//   kMlgBitNamesAt                     where a bit field's definition keeps its names' start
//   kMlgNameLength, kMlgUnitsLength, kMlgMarkerLength, kMlgCategoryLength   the fixed texts'
//                          widths; a name may fill its width (readers take it whole, no NUL needed)
//   PutBe(out, value, bytes), PatchBe(out, at, value, bytes)   a number appended, or rewritten
//   PutText(out, text, width)          text cut or padded to width
//   FloatBits(f)                       a 32-bit float's bits
//   PutFieldDefinition(head, type, name, units, scale, digits, version)   one field shown as a
//                          number, value = raw x scale; version 2 adds the category "Wideband"
//   PutRecord(out, counter, stamp, values)   a data block: its type, counter, 16-bit time stamp,
//                          the values and their sum
//   PutMarker(out, counter, text)      a marker block
//   MlgDefinition, PutMlgHeader(out, start_unix_s, fields, info)   a version 1 header: the start
//                          time (0, no date, where 32 bits of Unix seconds cannot hold it), the
//                          fields' definitions, the information text; the record length is what
//                          the fields' types take
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MlgLayout {
    size_t header, definition;
    size_t info_at, data_at, record_at, count_at;
    int info_bytes;  // version 1 keeps the information text's start in 16 bits
};

constexpr MlgLayout MlgLayoutOf(int version) {
    return version == 1 ? MlgLayout{22, 55, 12, 14, 18, 20, 2} : MlgLayout{24, 89, 12, 16, 20, 22, 4};
}

inline constexpr char kMlgMagic[] = "MLVLG";  // with its NUL, six bytes

inline constexpr uint8_t kMlgU08 = 0, kMlgS08 = 1, kMlgU16 = 2, kMlgS16 = 3, kMlgU32 = 4, kMlgS32 = 5, kMlgS64 = 6,
                         kMlgF32 = 7;
// Bit fields of 1, 2 and 4 bytes; version 2 logs carry a one-byte one as 16 too.
inline constexpr uint8_t kMlgBits8 = 10, kMlgBits16 = 11, kMlgBits32 = 12, kMlgBits8Too = 16;

constexpr int MlgTypeSize(uint8_t type) {
    switch (type) {
        case kMlgU08:
        case kMlgS08:
        case kMlgBits8:
        case kMlgBits8Too: return 1;
        case kMlgU16:
        case kMlgS16:
        case kMlgBits16: return 2;
        case kMlgU32:
        case kMlgS32:
        case kMlgF32:
        case kMlgBits32: return 4;
        case kMlgS64: return 8;
        default: return 0;
    }
}
// A bit field's definition keeps where its bits' names begin (a file byte) here.
inline constexpr size_t kMlgBitNamesAt = 47;

inline constexpr size_t kMlgNameLength = 34;
inline constexpr size_t kMlgUnitsLength = 10;
inline constexpr size_t kMlgMarkerLength = 50;
inline constexpr size_t kMlgCategoryLength = 34;  // version 2

void PutBe(std::string& out, uint64_t value, int bytes);
void PatchBe(std::string& out, size_t at, uint64_t value, int bytes);
void PutText(std::string& out, const std::string& text, size_t width);
uint32_t FloatBits(float f);
void PutFieldDefinition(std::string& head, uint8_t type, const std::string& name, const std::string& units, float scale,
                        int8_t digits, int version);
void PutRecord(std::string& out, uint8_t counter, uint16_t stamp, const std::string& values);
void PutMarker(std::string& out, uint8_t counter, const std::string& text);

struct MlgDefinition {
    uint8_t type;
    std::string name, units;
    float scale;
    int8_t digits;
};

void PutMlgHeader(std::string& out, int64_t start_unix_s, const std::vector<MlgDefinition>& fields,
                  const std::string& info);
