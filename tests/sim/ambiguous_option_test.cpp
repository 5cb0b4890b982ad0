// The ambiguous abbreviation's wording, which uego-sim and uego-log both give.
#include "common/ambiguous_option.h"

#include <gtest/gtest.h>

namespace {

TEST(AmbiguousOptionTest, NamesEveryOptionItCouldBe) {
    static const option kLongs[] = {
        {"lag", required_argument, nullptr, 1},    {"lagging", no_argument, nullptr, 2},
        {"offset", required_argument, nullptr, 3}, {"output", required_argument, nullptr, 4},
        {"only", no_argument, nullptr, 5},         {nullptr, 0, nullptr, 0},
    };
    const struct {
        const char* word;
        const char* says;
    } cases[] = {
        {"--o", "ambiguous option: --o (could be --offset, --output or --only)"},
        {"--ou", ""},  // one option only: getopt took it, or refused it for its value
        {"--o=x", "ambiguous option: --o (could be --offset, --output or --only)"},
        {"--of=x", ""},
        {"--la", "ambiguous option: --la (could be --lag or --lagging)"},
        {"--lag", ""},  // a name in full is no abbreviation, whatever else it starts
        {"--lag=1", ""},
        {"--x", ""},
        {"--", ""},
        {"-o", ""},  // short options are no abbreviations
        {"o", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AmbiguousOption(kLongs, c.word), c.says) << c.word;
}

}  // namespace
