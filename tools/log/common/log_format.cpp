// The formats uego-log writes: see log_format.h.
#include "log/common/log_format.h"

#include <cctype>

namespace {

// Maps format names to values through one table, which the lookup by file ending also uses after
// lowercasing the ending.
constexpr struct {
    const char* name;
    LogFormat format;
} kNames[] = {
    {"grid", LogFormat::kGrid}, {"csv", LogFormat::kCsv}, {"json", LogFormat::kJson},
    {"png", LogFormat::kPng},   {"msl", LogFormat::kMsl}, {"mlg", LogFormat::kMlg},
};

}  // namespace

bool LogFormatNamed(const std::string& name, LogFormat& f) {
    // Without a match, f is left unchanged.
    for (const auto& n : kNames) {
        if (name == n.name) {
            f = n.format;
            return true;
        }
    }
    return false;
}

bool LogFormatOfPath(const std::string& path, LogFormat& f) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "out.csv/log" has no
    // ending.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ending = path.substr(dot + 1);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A grid is no file's ending.
    return ending != "grid" && LogFormatNamed(ending, f);
}
