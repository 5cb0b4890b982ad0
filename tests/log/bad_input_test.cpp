// Bad input and failed output: one line on stderr naming the file, the right exit code, and no
// half-written file ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_run.h"
#include "support/files.h"

namespace {

// Bad input: one line on stderr that names the file, the right exit code, no output at all.
TEST(BadInputTest, OneLineNamingTheFileAndNothingWritten) {
    Scratch scratch;
    const std::string text = scratch.Path("notes.txt"), cut = scratch.Path("cut.ucap"),
                      zero = scratch.Path("zero.ucap");
    ASSERT_TRUE(WriteWholeFile(text, "time_s,afr\n0.1,14.7\n"));
    ASSERT_TRUE(WriteWholeFile(cut, ReadWholeFile(CorpusPath("steady.ucap")).substr(0, 20)));
    ASSERT_TRUE(WriteWholeFile(zero, ""));
    const std::string missing = scratch.Path("missing.ucap"), steady = CorpusPath("steady.ucap");
    const std::string out = scratch.Path("out.file");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string named;  // what the stderr line starts with after "uego-log"
    };
    const Case kCases[] = {
        {{"decode", text, "-o", out}, 1, ": " + text + ": "},
        {{"decode", cut, "-o", out}, 1, ": " + cut + ": "},
        {{"info", zero}, 1, ": " + zero + ": "},
        {{"decode", CorpusPath("version3.ucap"), "-o", out}, 1, ": " + CorpusPath("version3.ucap") + ": "},
        {{"info", scratch.dir()}, 1, ": " + scratch.dir() + ": "},
        {{"plot", missing, "-o", out}, 1, ": " + missing + ": "},
        {{"screen", missing, "--at", "1", "-o", out}, 1, ": " + missing + ": "},
        {{"screen", steady, "--at", "99", "-o", out}, 1, ": " + steady + ": "},
        {{"plot", steady, "--from", "50", "-o", out}, 1, ": " + steady + ": "},
        {{"plot", CorpusPath("empty.ucap"), "-o", out}, 1, ": " + CorpusPath("empty.ucap") + ": "},
        {{"decode", steady, "-o", scratch.dir()}, 1, ": " + scratch.dir() + ": "},
        {{"decode", steady, "-o", scratch.Path("no/such/dir.csv")}, 1, ": " + scratch.Path("no/such/dir.csv") + ": "},
        {{"plot", steady, "--from", "2", "--to", "1", "-o", out}, 2, " plot: "},
        {{"plot", steady, "--ecu", CorpusPath("drive-ecu.msl"), "--field", "EGO", "-o", out},
         1,
         ": " + CorpusPath("drive-ecu.msl") + ": "},
        {{"plot", steady, "--ecu", CorpusPath("drive-ecu.msl"), "-o", out}, 2, " plot: "},
        {{"screen", steady, "--at", "-1", "-o", out}, 2, " screen: "},
        {{"screen", steady, "-o", out}, 2, " screen: "},
        {{"decode", steady, "--format", "xls"}, 2, " decode: "},
        {{"decode", steady, "--format", "mlg"}, 2, " decode: "},
        {{"decode", steady, "--format", "msl", "--all"}, 2, " decode: "},
        {{"decode"}, 2, " decode: "},
        {{"info", steady, ""}, 2, " info: "},
        {{"plot", steady, "--width", "12", "-o", out}, 2, " plot: "},
        {{"decode", steady, "--bogus"}, 2, " decode: "},
        // A name from outside stays on its one line and reaches no terminal as an escape.
        {{"info", scratch.Path("a\nuego-log: forged\x1b[2J.ucap")},
         1,
         ": " + scratch.Path("a?uego-log: forged?[2J.ucap") + ": "},
        {{"decode", steady, "--bogus\x1b]2;title\x07"}, 2, " decode: unknown option '--bogus?]2;title?'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string line = FailureLine(RunLog(c.args), c.code);
        EXPECT_EQ(line.rfind("uego-log" + c.named, 0), 0u) << line;
        EXPECT_FALSE(Exists(out));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir()), {}), 3) << "no stray files";
    }
}

// A refused option is named as it was written, also a letter inside a group after a long
// option, where getopt has not moved past the group yet.
TEST(BadInputTest, ARefusedOptionIsNamedAsWritten) {
    const struct {
        const char* command;
        const char* good;  // a long option the command takes, before the refused one
    } commands[] = {
        {"decode", "--all"},      {"info", "--json"},        {"plot", "--lambda"},  {"screen", "--lambda"},
        {"merge", "--prefix=WB"}, {"doctor", "--seconds=1"}, {"record", "--dir=d"}, {"table", "--json"},
    };
    const struct {
        const char* refused;
        const char* named;
    } refusals[] = {{"-zq", "-z"}, {"-qz", "-q"}, {"--bogus=1", "--bogus"}, {"--bogus", "--bogus"}};
    for (const auto& c : commands) {
        for (const auto& r : refusals) {
            const std::vector<std::string> args = {c.command, c.good, r.refused};
            SCOPED_TRACE(Shown(args));
            const std::string cmd = c.command;
            EXPECT_EQ(FailureLine(RunLog(args), 2),
                      "uego-log " + cmd + ": unknown option '" + r.named + "' (see uego-log " + cmd + " --help)");
        }
    }
}

// An abbreviation that more than one long option starts with is said as such, with each
// option it could be, in every subcommand's one option loop.
TEST(BadInputTest, AnAmbiguousAbbreviationNamesWhatItCouldBe) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"record", "--d", "/dev/null"}, "ambiguous option: --d (could be --device or --dir)"},
        {{"merge", "--o", "x"}, "ambiguous option: --o (could be --output or --offset)"},
        {{"plot", "--lambda", "--f=1"}, "ambiguous option: --f (could be --from or --field)"},
        {{"merge", "--a=wall", "--o=1"}, "ambiguous option: --o (could be --output or --offset)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string cmd = c.args[0];
        EXPECT_EQ(FailureLine(RunLog(c.args), 2),
                  "uego-log " + cmd + ": " + c.says + " (see uego-log " + cmd + " --help)");
    }
}

TEST(BadInputTest, ATornEndIsWarnedAboutAndTheRestIsRead) {
    const LogRun run = RunLog({"decode", CorpusPath("torn.ucap")});
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("torn.ucap: warning: "), std::string::npos) << run.err;
    // Well over a header's worth of lines, so the rows before the tear did reach stdout.
    EXPECT_GT(Lines(run.out).size(), 500u);
}

TEST(OutputTest, AFailedRunLeavesAnOlderFileAsItWas) {
    Scratch scratch;
    const std::string out = scratch.Path("drive.csv");
    ASSERT_TRUE(WriteWholeFile(out, "older\n"));
    EXPECT_EQ(RunLog({"decode", CorpusPath("version3.ucap"), "-o", out}).code, 1);
    EXPECT_EQ(ReadWholeFile(out), "older\n");
    ASSERT_EQ(RunLog({"decode", CorpusPath("steady.ucap"), "-o", out}).code, 0);
    // The older text must be gone entirely: the file has to equal what the same decode prints to
    // stdout.
    EXPECT_EQ(ReadWholeFile(out), RunLog({"decode", CorpusPath("steady.ucap")}).out);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir()), {}), 1) << "no temporary left";
}

TEST(OutputTest, AFailedWriteIsAFailureAndADeviceIsWrittenAsItIs) {
    // Linux's /dev/full opens normally and fails writes with ENOSPC, so the error comes from the
    // writing and not from the opening.
    const LogRun full = RunLog({"decode", CorpusPath("steady.ucap"), "-o", "/dev/full"});
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "uego-log: /dev/full: No space left on device\n");
    const LogRun null = RunLog({"plot", CorpusPath("steady.ucap"), "-o", "/dev/null"});
    EXPECT_EQ(null.code, 0) << null.err;
    EXPECT_EQ(null.err, "");
}

}  // namespace
