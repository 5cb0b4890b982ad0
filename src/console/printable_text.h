// Text from outside (a process's name, a USB device's own strings, a path, a log's field names)
// made safe to print on a terminal or in a journal: any program may name itself, and any USB
// device describe itself, with escape sequences that would rewrite the user's screen or a
// newline that would forge a line of its own.
//
//   PrintableText(s)   s with every control character (below 32, and 127) replaced by '?'
#pragma once

#include <string>

inline std::string PrintableText(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return s;
}
