// A merged log's header line: see merge_note.h.
#include "log/merge/merge_note.h"

#include <cmath>
#include <cstdlib>

#include "console/printable_text.h"
#include "measure/number_text.h"
#include "version.h"

namespace {

// Builds the one-line note a merge leaves in its log, and reads the offset back out of it. Both
// directions share this text: MergeNote puts it right before the number and NotedOffset searches
// for it, so with other wording here the offset in logs already merged is no longer found.
constexpr const char* kOffsetText = "ECU time + ";

// A name from outside on the one quoted line: a line end would split it, a quote close it early.
std::string Quotable(const std::string& text) {
    std::string s = PrintableText(text);
    for (char& c : s)
        if (c == '"') c = '\'';
    return s;
}

}  // namespace

std::string MergeNote(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& captures,
                      double offset_s, const std::string& how, double lag_s) {
    std::string from;
    for (const auto& [name, device] : captures)
        from += (from.empty() ? "" : ", ") + Quotable(name) + " (" + Quotable(device) + ")";
    return std::string("uego-log ") + kUegoVersion + " merge: " + prefix + "fields from " + from + ", " + kOffsetText +
           FixedText(offset_s, 3) + " s = capture time (" + how + "), lag " + FixedText(lag_s, 3) + " s";
}

bool NotedOffset(const EcuLog& log, double& offset_s) {
    for (const std::string& line : EcuInfoLines(log)) {
        if (line.rfind("uego-log ", 0) != 0 || line.find(" merge: ") == std::string::npos) continue;
        const size_t at = line.find(kOffsetText);
        if (at == std::string::npos) continue;
        const char* start = line.c_str() + at + std::char_traits<char>::length(kOffsetText);
        char* end = nullptr;
        // strtod takes a minus sign and stops at the space before the unit, so "-1.250 s" gives
        // -1.25. The value is stored before it is tested: offset_s counts only when the result is
        // true.
        offset_s = std::strtod(start, &end);
        if (end != start && std::isfinite(offset_s)) return true;
    }
    return false;
}
