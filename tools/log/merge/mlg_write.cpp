// Pieces of the binary log: see mlg_layout.h.
#include "log/merge/mlg_layout.h"

#include <algorithm>
#include <cstring>

// Turns numbers, texts, field definitions, data blocks and a whole version 1 header into the
// binary log's bytes. All but PatchBe and FloatBits append to the string they are given, so the
// order of the calls is the layout of the file.
void PutBe(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Overwrites in place and moves nothing; at + bytes must lie within the string already.
void PatchBe(std::string& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

void PutText(std::string& out, const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    out.append(text, 0, n);
    out.append(width - n, '\0');
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The pieces add up to 1 + 34 + 10 + 1 + 4 + 4 + 1 = 55 bytes, and 89 with version 2's category.
// MlgLayoutOf gives the same lengths, and offsets are worked out from them.
void PutFieldDefinition(std::string& head, uint8_t type, const std::string& name, const std::string& units, float scale,
                        int8_t digits, int version) {
    PutBe(head, type, 1);
    PutText(head, name, kMlgNameLength);
    PutText(head, units, kMlgUnitsLength);
    PutBe(head, 0, 1);  // shown as a number
    PutBe(head, FloatBits(scale), 4);
    PutBe(head, FloatBits(0.0f), 4);  // no offset: value = raw x scale
    PutBe(head, static_cast<uint8_t>(digits), 1);
    if (version == 2) PutText(head, "Wideband", kMlgCategoryLength);
}

// The sum covers the values alone, not the four bytes before them, and wraps at 256: 200 and 100
// give 44.
void PutRecord(std::string& out, uint8_t counter, uint16_t stamp, const std::string& values) {
    PutBe(out, 0, 1);
    PutBe(out, counter, 1);
    PutBe(out, stamp, 2);
    out += values;
    uint8_t sum = 0;
    for (char c : values) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    out += static_cast<char>(sum);
}

void PutMarker(std::string& out, uint8_t counter, const std::string& text) {
    PutBe(out, 1, 1);
    PutBe(out, counter, 1);
    PutBe(out, 0, 2);
    PutText(out, text, kMlgMarkerLength);
}

void PutMlgHeader(std::string& out, int64_t start_unix_s, const std::vector<MlgDefinition>& fields,
                  const std::string& info) {
    constexpr MlgLayout kLayout = MlgLayoutOf(1);
    // Every length is known beforehand, so nothing is patched later. Five fields put the text at
    // 22 + 5 x 55 = 297; a text of 3 bytes and its NUL put the data at 301.
    const size_t info_start = kLayout.header + fields.size() * kLayout.definition;
    int record_length = 0;
    for (const MlgDefinition& f : fields) record_length += MlgTypeSize(f.type);
    out.append(kMlgMagic, sizeof kMlgMagic);
    PutBe(out, 1, 2);
    PutBe(out, start_unix_s >= 0 && start_unix_s <= int64_t{UINT32_MAX} ? static_cast<uint64_t>(start_unix_s) : 0, 4);
    PutBe(out, info_start, kLayout.info_bytes);
    PutBe(out, info_start + info.size() + 1, 4);
    PutBe(out, static_cast<uint64_t>(record_length), 2);
    PutBe(out, fields.size(), 2);
    for (const MlgDefinition& f : fields) PutFieldDefinition(out, f.type, f.name, f.units, f.scale, f.digits, 1);
    out += info;
    out += '\0';
}
