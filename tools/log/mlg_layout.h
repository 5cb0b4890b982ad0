// The binary log ("MLVLG", versions 1 and 2) as its writers lay it out and its reader finds it:
// big-endian numbers, fixed-width texts padded with NULs.
//
//   MlgLayout / MlgLayoutOf(version)   the header's and a field definition's lengths, and where
//                          the header keeps the information text's start, the data's start,
//                          the record length and the field count
//   kMlgU08, kMlgF32                   field types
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MlgLayout {
    size_t header, definition;
    size_t info_at, data_at, record_at, count_at;
    int info_bytes;  // version 1 keeps the information text's start in 16 bits
};

constexpr MlgLayout MlgLayoutOf(int version) {
    return version == 1 ? MlgLayout{22, 55, 12, 14, 18, 20, 2} : MlgLayout{24, 89, 12, 16, 20, 22, 4};
}

inline constexpr uint8_t kMlgU08 = 0, kMlgF32 = 7;  // two of the field types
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
