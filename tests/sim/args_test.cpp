// The command line: what good lines give, and the reason a bad one is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sim/args.h"

namespace {

using Args = std::vector<std::string>;

// One command line that must be accepted, paired with a check on the options it yields. The check
// is a predicate rather than a complete expected SimOptions, so a row names just the fields it is
// about and the others go untested there.
struct GoodLine {
    Args args;
    // Called only after ParseArgs has returned kRun. Doubles are compared with ==, which works
    // because the text and the literal, 14.1 for instance, have to round to the same double.
    std::function<bool(const SimOptions&)> holds;
};

// The table is shared by two tests, which run the same rows in different environments. It is a
// function-local static, built on the first call and kept until the program ends, so the returned
// reference stays valid.
const std::vector<GoodLine>& GoodLines() {
    static const std::vector<GoodLine> cases = {
        {{},
         [](const SimOptions& o) {
             // An empty line is a complete one: it selects the steady scenario with its default
             // values, no time limit, no link and no command.
             return o.scenario.kind == ScenarioKind::kSteady && o.scenario.afr == kDefaultAfr &&
                    o.scenario.volts == kDefaultVolts && !o.has_duration && o.link.empty() && o.exec.empty();
         }},
        {{"steady", "--afr", "12.5", "--volts=14.1"},
         [](const SimOptions& o) { return o.scenario.afr == 12.5 && o.scenario.volts == 14.1; }},
        {{"drive", "--seed", "18446744073709551615"},
         [](const SimOptions& o) {
             // This is 2^64 - 1, the largest seed a 64-bit unsigned value holds. One more,
             // 18446744073709551616, is among the bad lines, so the two rows pin the limit from
             // both sides.
             return o.scenario.kind == ScenarioKind::kDrive && o.scenario.seed == 18446744073709551615ull;
         }},
        {{"dropout", "--every", "2.5", "--silence", "0.5"},
         [](const SimOptions& o) { return o.scenario.every_s == 2.5 && o.scenario.silence_s == 0.5; }},
        {{"noise"}, [](const SimOptions& o) { return o.scenario.rate == kDefaultNoiseRate; }},
        {{"quote"}, [](const SimOptions& o) { return o.scenario.rate == kDefaultQuoteRate; }},
        {{"quote", "--rate", "0"}, [](const SimOptions& o) { return o.scenario.rate == 0.0; }},
        {{"replay", "--file", "x.bin", "--loop"},
         [](const SimOptions& o) { return o.replay_file == "x.bin" && o.scenario.loop; }},
        {{"--duration", "0.5", "--link", "/tmp/com1"},
         [](const SimOptions& o) { return o.has_duration && o.duration_s == 0.5 && o.link == "/tmp/com1"; }},
        // Everything after --exec belongs to the command, options of ours included.
        {{"drive", "--exec", "display", "--afr", "x", "--help"},
         [](const SimOptions& o) {
             // Had the words after --exec been parsed as options, "--afr x" would be refused as no
             // number and --help would change the outcome. They must arrive in exec unchanged and
             // in order.
             return o.scenario.kind == ScenarioKind::kDrive && o.exec == Args{"display", "--afr", "x", "--help"};
         }},
        {{"--ex", "sh", "-c", "--", "-V", "--exec", "--seed=2"},
         [](const SimOptions& o) { return o.exec == Args{"sh", "-c", "--", "-V", "--exec", "--seed=2"}; }},
        // The scenario may follow its options.
        {{"--seed", "4", "noise", "--rate=0.5"},
         [](const SimOptions& o) {
             // The seed comes before the word that makes it valid: the default steady scenario
             // refuses --seed. Whether an option applies can therefore be settled only once the
             // scenario is known, not as each option is read.
             return o.scenario.kind == ScenarioKind::kNoise && o.scenario.seed == 4 && o.scenario.rate == 0.5;
         }},
        {{"--", "drive"}, [](const SimOptions& o) { return o.scenario.kind == ScenarioKind::kDrive; }},
        // A long option may be shortened while no other begins the same way.
        {{"--vol", "12", "--dur=2", "--li", "/tmp/com1"},
         [](const SimOptions& o) { return o.scenario.volts == 12 && o.duration_s == 2 && o.link == "/tmp/com1"; }},
        // Only a value that begins with "--" is taken for a forgotten one.
        {{"--link", "-odd"}, [](const SimOptions& o) { return o.link == "-odd"; }},
    };
    return cases;
}

// Returns void because ASSERT_EQ needs that. A failed ASSERT leaves only this function, skipping
// the remaining rows, and the calling test carries on after the call.
void ExpectGoodLinesRun() {
    for (const GoodLine& c : GoodLines()) {
        // Fresh for each row, so that no option set by one line can satisfy the check of the next.
        SimOptions opt;
        std::string error;
        // Fatal, since the options of a refused line are not worth checking. The predicate below
        // is non-fatal, so one wrong field does not hide the rows after it.
        ASSERT_EQ(ParseArgs(c.args, opt, error), ArgsOutcome::kRun)
            << ::testing::PrintToString(c.args) << ": " << error;
        EXPECT_TRUE(c.holds(opt)) << ::testing::PrintToString(c.args);
    }
}

TEST(ArgsTest, GoodLines) { ExpectGoodLinesRun(); }

// The C library stops at the first word that is no option when POSIXLY_CORRECT is set, unless
// told otherwise: the same line must mean the same run in every environment.
TEST(ArgsTest, GoodLinesAlikeWithPosixlyCorrect) {
    // The last argument, 1, replaces a value that is already set. The rows that depend on this
    // test have options after the scenario: in "--seed 4 noise --rate=0.5", stopping at "noise"
    // would leave the rate unread.
    ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    ExpectGoodLinesRun();
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests. This line runs even when a row fails, because the ASSERT in the helper returns only
    // from the helper.
    unsetenv("POSIXLY_CORRECT");
}

TEST(ArgsTest, BadLinesSayWhy) {
    struct Case {
        Args args;
        // A fragment the message must contain, not its full text, so wording around it may change
        // freely.
        const char* reason;
    };
    // Several rows differ by one detail. "--afr --volts 12" lacks a value because the next word
    // begins with "--", while "--afr=--volts" has one, attached, which then fails as a number. In
    // "-x -h" the unknown option comes first and the later request for help does not rescue the
    // line. "-afr" must be quoted whole, not as its first letter.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"cruise"}, "unknown scenario 'cruise'"},
        {{"steady", "drive"}, "one scenario only"},
        {{"--afr"}, "--afr needs a value"},
        {{"--afr", "--volts", "12"}, "--afr needs a value"},
        {{"--afr", "abc"}, "not a number"},
        {{"--afr", "12.5x"}, "not a number"},
        {{"--afr", " 12"}, "not a number"},
        {{"--afr", "nan"}, "not a number"},
        {{"--afr", "inf"}, "not a number"},
        {{"--afr", "26"}, "out of range"},
        {{"--volts", "-1"}, "out of range"},
        {{"drive", "--seed", "-1"}, "not a whole number"},
        {{"drive", "--seed", "18446744073709551616"}, "not a whole number"},
        {{"dropout", "--every", "0"}, "out of range"},
        {{"--duration", "0"}, "out of range"},
        {{"--duration", "1e10"}, "out of range"},
        {{"noise", "--rate", "1.5"}, "out of range"},
        {{"--link", ""}, "--link needs a path"},
        {{"replay"}, "needs --file"},
        {{"replay", "--file="}, "--file needs a path"},
        {{"--loop=1"}, "takes no value"},
        {{"drive", "--afr", "12"}, "--afr does not apply to the drive scenario"},
        {{"steady", "--seed", "3"}, "--seed does not apply to the steady scenario"},
        {{"steady", "--loop"}, "--loop does not apply"},
        {{"--exec"}, "--exec needs a command"},
        {{"--exec", ""}, "--exec needs a command"},
        {{"--exec=uego-display"}, "--exec takes no value"},
        {{"--help=x"}, "--help takes no value"},
        {{"--v", "1"}, "ambiguous option: --v (could be --volts or --version)"},
        {{"steady", "--l"}, "ambiguous option: --l (could be --loop or --link)"},
        {{"--s=3"}, "ambiguous option: --s (could be --seed or --silence)"},
        {{"--e", "x"}, "ambiguous option: --e (could be --every or --exec)"},
        {{"-afr", "12"}, "unknown option '-afr'"},
        {{"-x", "-h"}, "unknown option '-x'"},
        {{"--dur"}, "--duration needs a value"},
        {{"--link", "--loop"}, "--link needs a value"},
        {{"--afr=--volts"}, "'--volts' is not a number"},
        {{"drive", "--", "--seed"}, "unexpected argument '--seed'"},
    };
    for (const Case& c : cases) {
        SimOptions opt;
        std::string error;
        // Non-fatal, so a line wrongly accepted still shows its message below and the other rows
        // still run.
        EXPECT_EQ(ParseArgs(c.args, opt, error), ArgsOutcome::kBad) << ::testing::PrintToString(c.args);
        EXPECT_NE(error.find(c.reason), std::string::npos) << ::testing::PrintToString(c.args) << " gave: " << error;
        // The reason has to fit on one line, whatever words it quotes.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A request for help takes precedence over running, even after a valid scenario and option. The
// usage text is then searched for each word a user may need.
TEST(ArgsTest, HelpWinsAndListsEveryOptionWithExamples) {
    for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"drive", "--seed", "2", "--help"}}) {
        SimOptions opt;
        std::string error;
        EXPECT_EQ(ParseArgs(args, opt, error), ArgsOutcome::kHelp) << ::testing::PrintToString(args);
    }
    const std::string usage = UsageText();
    // These are plain substring searches: they prove that a word appears somewhere, not that it is
    // explained. "-V, --version" is one entry, so the short and long forms must stand together.
    for (const char* word : {"-V, --version", "steady",     "drive",  "dropout", "noise",     "quote",    "replay",
                             "--afr",         "--volts",    "--seed", "--every", "--silence", "--rate",   "--file",
                             "--loop",        "--duration", "--link", "--exec",  "--help",    "UEGO_COM1"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    // Only the text from the heading on is searched, since --exec and --link also occur among the
    // options. Without the heading, find gives npos and substr throws, which fails the test too.
    const std::string examples = usage.substr(usage.find("Examples:"));
    EXPECT_NE(examples.find("--exec"), std::string::npos);
    EXPECT_NE(examples.find("--link"), std::string::npos);
}

// After --exec, --help and --version belong to the command.
TEST(ArgsTest, VersionAnywhereBeforeTheCommand) {
    // "--ver" is long enough to be unique, where "--v" could also be --volts. In the noise row a
    // rate of 7, beyond the accepted range, does not turn the version request into an error. The
    // last three rows give kRun because the same words follow --exec.
    const struct {
        Args args;
        ArgsOutcome outcome;
    } cases[] = {
        {{"--version"}, ArgsOutcome::kVersion},
        {{"-V"}, ArgsOutcome::kVersion},
        {{"--ver"}, ArgsOutcome::kVersion},
        {{"drive", "--seed", "2", "--version"}, ArgsOutcome::kVersion},
        {{"noise", "-V", "--rate", "7"}, ArgsOutcome::kVersion},
        {{"--exec", "uego-display", "--version"}, ArgsOutcome::kRun},
        {{"--exec", "uego-display", "-V"}, ArgsOutcome::kRun},
        {{"--exec", "uego-display", "--help"}, ArgsOutcome::kRun},
    };
    for (const auto& c : cases) {
        SimOptions opt;
        std::string error;
        EXPECT_EQ(ParseArgs(c.args, opt, error), c.outcome) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
