// The ambiguous abbreviation's message: see ambiguous_option.h.
#include "common/ambiguous_option.h"

#include <vector>

std::string AmbiguousOption(const option* longs, const char* word) {
    const std::string w = word;
    if (w.rfind("--", 0) != 0 || w.size() == 2) return "";
    const std::string typed = w.substr(2, w.find('=') - 2);
    std::vector<std::string> could;
    for (const option* o = longs; o->name != nullptr; ++o) {
        if (o->name == typed) return "";
        if (std::string(o->name).rfind(typed, 0) == 0) could.push_back(std::string("--") + o->name);
    }
    if (could.size() < 2) return "";
    std::string text = "ambiguous option: --" + typed + " (could be " + could[0];
    for (size_t i = 1; i + 1 < could.size(); ++i) text += ", " + could[i];
    return text + " or " + could.back() + ")";
}
