// JSON strings: see json_text.h.
#include "log/common/json_text.h"

#include <cstdio>

#include "console/printable_text.h"

// Quotes text for JSON by walking it one UTF-8 sequence at a time, copying valid sequences whole
// and escaping quotes, backslashes, control characters and invalid bytes singly.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        const size_t len = Utf8Length(p + i, n - i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (len == 0 || c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.append(text, i, len);
            // The whole sequence is skipped here, so continue avoids the single-byte step below.
            i += len;
            continue;
        }
        ++i;
    }
    return out + "\"";
}
