// The values of number options: see option_numbers.h.
#include "log/common/option_numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "capture/capture_format.h"

bool ReadTime(const char* text, int64_t& us) {
    double total = 0;
    int parts = 0;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        errno = 0;
        double part = std::strtod(p, &end);
        if (end == p || errno != 0 || !std::isfinite(part) || part < 0 || *p == '-' || *p == '+' || *p == ' ')
            return false;
        ++parts;
        total = total * 60 + part;
        if (*end == '\0') break;
        if (*end != ':' || parts == 3) return false;
        // Only the last part may be fractional, and the later ones stay below 60.
        if (part != std::floor(part)) return false;
        p = end + 1;
        double next = std::strtod(p, nullptr);
        if (next >= 60) return false;
    }
    // Checked in seconds, before the product could leave the range of the microseconds.
    if (!(total * 1e6 <= static_cast<double>(kCaptureMaxTimeUs))) return false;
    us = std::llround(total * 1e6);
    return true;
}

bool ReadSignedTime(const char* text, double& seconds) {
    // Two logs of a capture's longest span each lie at most twice that apart: beyond, no row of
    // one could meet the other, and the sum with a log's times would lose its precision.
    const bool minus = text[0] == '-';
    int64_t us = 0;
    if (!ReadTime(minus ? text + 1 : text, us)) return false;
    seconds = static_cast<double>(minus ? -us : us) / 1e6;
    return true;
}

bool ReadIdleTime(const char* text, int64_t& ns) {
    const std::string t = text;
    size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits == 0) return false;
    const std::string unit = t.substr(digits);
    int64_t scale = 1;
    if (unit == "m") scale = 60;
    else if (unit == "h") scale = 3600;
    else if (!unit.empty() && unit != "s") return false;
    // At most the 100 years a capture may span: beyond, the nanoseconds the recorder compares
    // would overflow. Compared in whole units before any product, so that no count of digits
    // can overflow it.
    const std::string number = t.substr(0, digits);
    const size_t first = number.find_first_not_of('0');
    if (first == std::string::npos) return false;  // zero
    if (number.size() - first > 18) return false;
    const int64_t count = std::strtoll(number.c_str() + first, nullptr, 10);
    if (count > kIdleTimeMostS / scale) return false;
    ns = count * scale * 1000000000;
    return true;
}

bool ReadWhole(const char* text, uint64_t min, uint64_t max, uint64_t& n) {
    if (*text < '0' || *text > '9') return false;
    // Base 16 only when asked for: a leading zero is no octal here.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && !std::isxdigit(static_cast<unsigned char>(text[2]))) return false;
    char* end = nullptr;
    errno = 0;
    n = std::strtoull(hex ? text + 2 : text, &end, hex ? 16 : 10);
    return end != (hex ? text + 2 : text) && *end == '\0' && errno == 0 && n >= min && n <= max;
}

bool ReadNumber(const char* text, double& v) {
    char* end = nullptr;
    v = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(v);
}
