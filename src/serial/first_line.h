// The first line of a small text file: a sysfs attribute, a process's /proc/PID/comm.
//
//   FirstLine(path)   its first line, without the line end and trailing blanks; "" when the
//                     file cannot be read. Lines beyond 511 bytes are cut there.
//
// C's stdio rather than a C++ stream: the display links the C++ runtime into itself, and a
// stream would bring its whole locale machinery along (a third of the program's code).
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

inline std::string FirstLine(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "re")) {
        char buf[512];
        if (std::fgets(buf, sizeof buf, f) != nullptr) s = buf;
        std::fclose(f);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}
