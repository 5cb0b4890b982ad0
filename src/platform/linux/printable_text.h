// Text from outside (a process's name, a USB device's own strings) made safe to print on a
// terminal: any program may name itself, and any USB device describe itself, with escape
// sequences that would rewrite the user's screen.
//
//   PrintableText(s)   s with every control character (below 32, and 127) replaced by '?'
#pragma once

#include <string>

inline std::string PrintableText(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return s;
}
