// Running uego-log for the tests: see log_run.h.
#include "log_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/picture.h"
#include "support/process.h"

// Runs programs as child processes and hands their exit codes and text to tests, or compares the
// text itself. RunLog is the base: it sends the child's stdout and stderr to two files in a
// temporary directory, waits, reads them back and removes the directory, so output of any length
// cannot block a child that nobody is reading yet. DocReaderDisagrees calls it three times and
// sets the results against a second reader run under node. MlgConverter has to succeed before
// ReadMlgWithConverter, which takes the prefix it fills in. The text helpers cut output into lines
// and cells for these comparisons.
LogRun RunLog(const std::vector<std::string>& args, const std::vector<std::string>& prefix) {
    LogRun run{-1, "", ""};
    const std::string dir = MakeTempDir();
    // The code is still -1 here, as it is when no process could be started, so -1 does not always
    // mean a timeout.
    if (dir.empty()) return run;
    const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> log = {UEGO_LOG_BINARY};
    log.insert(log.end(), args.begin(), args.end());
    std::vector<std::string> argv = prefix;
    const std::vector<std::string> runnable = Runnable(log);  // the prefix execs it in its turn
    argv.insert(argv.end(), runnable.begin(), runnable.end());
    // A time zone of its own, so that nothing can lean on the test machine's.
    const pid_t pid = Spawn(argv, {SearchPathEnv(), "TZ=America/New_York"}, out, err);
    close(out);
    close(err);
    int status = 0;
    // A child that exits with 2 gives 2; one killed by signal 9 gives 128 + 9 = 137.
    if (pid > 0 && Reap(pid, 60, &status)) run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (pid > 0) KillAndReap(pid);
    run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
    RemoveTree(dir);
    return run;
}

std::string CorpusPath(const std::string& name) { return std::string(UEGO_SOURCE_DIR) + "/tests/captures/" + name; }

bool MatchesCorpusText(const std::string& text, const std::string& name, std::string* why) {
    return MatchesTextFile(text, CorpusPath(name), why);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n"
    // gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(sep, from);
        // Empty cells are kept so that columns stay in place: "a,,b," gives "a", "", "b" and "",
        // and an empty line gives one empty cell.
        cells.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return cells;
        from = at + 1;
    }
}

bool Exists(const std::string& path) {
    struct stat st {};
    // A directory counts as well as a file. Any failure of stat reads as absent, a symbolic link
    // to nothing included.
    return stat(path.c_str(), &st) == 0;
}

std::string Shown(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    return shown;
}

std::string FailureLine(const LogRun& run, int code) {
    EXPECT_EQ(run.code, code) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    EXPECT_EQ(lines.size(), 1u) << run.err;
    // The EXPECTs above record a failure and carry on, so the count is checked again before the
    // line is taken.
    return lines.size() == 1 ? lines[0] : "";
}

bool MlgConverter(std::string& prefix, std::string& why) {
    prefix = std::string(UEGO_BINARY_DIR) + "/npm";
    const std::string module = prefix + "/node_modules/mlg-converter";
    // The module's directory is the sign of a finished install, which holds because a whole tree
    // is renamed into place below.
    if (Exists(module)) return true;
    // npm gets the whole environment: the user's registry, proxy and certificates.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    // The version and its checksum are the checked-in lock file's (tests/log/npm). Tests running
    // at once each install into a directory of their own, and the first to finish puts its in
    // place: npm ci empties node_modules first, under a reader's feet.
    const std::string own = prefix + ".installing-" + std::to_string(getpid());
    std::error_code error;
    // A run that was killed may have left a directory under the same process id.
    std::filesystem::remove_all(own, error);
    std::filesystem::create_directories(own, error);
    for (const char* file : {"package.json", "package-lock.json"}) {
        std::filesystem::copy_file(std::string(UEGO_SOURCE_DIR) + "/tests/log/npm/" + file, own + "/" + file, error);
        if (error) {
            why = std::string(file) + ": " + error.message();
            return false;
        }
    }
    const int code =
        RunTool({"npm", "ci", "--prefix", own, "--no-audit", "--no-fund", "--fetch-retries=1"}, env, 180, &why);
    if (code == 0) {
        // Renaming onto a directory that is not empty fails, so an install already in place is not
        // overwritten.
        std::filesystem::rename(own, prefix, error);  // fails when another was first
        if (error && !Exists(module)) {               // or where an earlier install failed half way
            std::filesystem::remove_all(prefix, error);
            std::filesystem::rename(own, prefix, error);
        }
    }
    // After a successful rename nothing is left under this name and this does nothing; otherwise
    // it clears the copy that lost or failed.
    std::filesystem::remove_all(own, error);
    // The module decides, not npm's exit code: if npm failed here but another test finished its
    // install meanwhile, the answer is still true.
    return Exists(module);
}

// NODE_PATH is what lets the script, which lives in the source tree, load the package from the
// build tree.
int ReadMlgWithConverter(const std::string& prefix, const std::string& mlg, std::string& out) {
    return RunTool({"node", std::string(UEGO_SOURCE_DIR) + "/tests/log/read_mlg.js", mlg},
                   {SearchPathEnv(), "NODE_PATH=" + prefix + "/node_modules"}, 60, &out);
}

// Returns at the first difference, in the order rows, info, warning, so one message may hide later
// ones.
std::string DocReaderDisagrees(const std::string& capture, const std::string& clock) {
    std::string output;
    const int code =
        RunTool({"node", std::string(UEGO_SOURCE_DIR) + "/tests/log/doc_reader.js", capture, "--clock", clock},
                {SearchPathEnv()}, 60, &output);
    if (code != 0) return "doc_reader.js ended with " + std::to_string(code) + ": " + output;
    // doc_reader.js prints decode --all's text, "--", then "name value" lines of info --json, the
    // lines of info's text as "info LINE", then the warning.
    const size_t split = output.find("\n--\n");
    if (split == std::string::npos) return "no \"--\" line in " + output.substr(0, 400);
    const LogRun decode = RunLog({"decode", "--all", "--clock", clock, capture});
    // split is the newline that ends the last row, so split + 1 keeps it and split + 4 further
    // down starts just after "--\n".
    const std::vector<std::string> rows = Lines(output.substr(0, split + 1)), want = Lines(decode.out);
    // Runs to the longer of the two lists, so a missing or surplus row shows up as "(none)" on one
    // side.
    for (size_t i = 0; i < rows.size() || i < want.size(); ++i) {
        const std::string a = i < rows.size() ? rows[i] : "(none)", b = i < want.size() ? want[i] : "(none)";
        if (a != b) return "row " + std::to_string(i) + ": doc_reader.js " + a + ", decode " + b;
    }
    // The readers' warning about the file, "uego-log: FILE: warning: TEXT", comes first.
    const std::string said = "uego-log: " + capture + ": warning: ";
    const std::vector<std::string> said_lines = Lines(RunLog({"decode", capture}).err);
    std::string warning = said_lines.empty() ? "" : said_lines[0];
    // A first line that is not this warning stays whole, and so fails the comparison at the end.
    if (warning.rfind(said, 0) == 0) warning = warning.substr(said.size());
    std::string doc_warning;
    const std::string json = RunLog({"info", "--json", capture}).out;
    // The newline in front lets the first line be found as a whole line too, between two newlines
    // like the rest.
    const std::string text = "\n" + RunLog({"info", capture}).out;
    for (const std::string& line : Lines(output.substr(split + 4))) {
        if (line.rfind("warning ", 0) == 0) {
            doc_warning = line.substr(8);
            continue;
        }
        if (line.rfind("info ", 0) == 0) {
            if (text.find("\n" + line.substr(5) + "\n") == std::string::npos)
                return "info line \"" + line.substr(5) + "\" not in " + text;
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos) return "not \"name value\": " + line;
        // "rows 12" becomes "\"rows\": 12", the spelling looked for in the JSON.
        const std::string field = "\"" + line.substr(0, space) + "\": " + line.substr(space + 1);
        const size_t at = json.find(field);
        // The value has to end where the field does, or 12 would be found in 120. At the very end
        // of json the index gives the terminating null, which is refused too.
        if (at == std::string::npos || (json[at + field.size()] != ',' && json[at + field.size()] != '}'))
            return field + " not in " + json;
    }
    // Both are empty when neither reader warns, so a warning from just one of them is a
    // difference.
    if (doc_warning != warning) return "warning: doc_reader.js \"" + doc_warning + "\", decode \"" + warning + "\"";
    return "";
}

Scratch::Scratch() : dir_(MakeTempDir()) {}
// Runs on leaving the test's scope, also when a failed ASSERT returns early.
Scratch::~Scratch() { RemoveTree(dir_); }
