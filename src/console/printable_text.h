// Text from outside (a process's name, a USB device's own strings, a path, a log's field names)
// made safe to print on a terminal or in a journal: any program may name itself, and any USB
// device describe itself, with escape sequences that would rewrite the user's screen or a
// newline that would forge a line of its own.
//
//   Utf8Length(p, n)   the length of the UTF-8 sequence at p (n bytes there), 0 when none starts
//                      there: a lead byte without its continuations, an overlong form, a
//                      surrogate or a code past U+10FFFF
//   PrintableText(s)   s with every control character (below 32, 127, and U+0080 to U+009F)
//                      replaced by '?', and so every byte that is not part of UTF-8, one '?'
//                      each: the result is UTF-8, and a terminal that takes 8-bit controls
//                      finds none
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline size_t Utf8Length(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > n) return 0;
    uint32_t code = len == 1 ? c : c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[len] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return len;
}

inline std::string PrintableText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8Length(p + i, s.size() - i);
        const bool control = len == 1 ? p[i] < 32 || p[i] == 127 : len == 2 && p[i] == 0xC2 && p[i + 1] < 0xA0;
        if (len == 0 || control) {
            out += '?';
            i += len == 0 ? 1 : len;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}
