// Running the real uego-log for the readers' tests.
//
//   RunLog(args, prefix)  uego-log with args, to its end (bounded): exit code, stdout, stderr;
//                         run through prefix first when given (setpriv, to be another user)
//   CorpusPath(name)      tests/captures/<name> in the source tree
//   MatchesCorpusText(text, name, why)   compares with tests/captures/<name> (see
//                         MatchesTextFile; UEGO_UPDATE_GOLDEN=1 rewrites it)
//   Lines(text), Split(line, sep)   a text's lines (without their ends), a line's cells
//   Exists(path)          something is at path
//   Shown(args)           the arguments as one line, for a test's trace
//   FailureLine(run, code)  the one stderr line of a run that must fail with code and write
//                         nothing on stdout; a test failure (and "") otherwise
//   MlgConverter(prefix, why)  the npm package mlg-converter installed under the build tree,
//                         as tests/log/npm/package-lock.json pins it
//                         (once); false with npm's output when it cannot be had (no registry)
//   ReadMlgWithConverter(prefix, mlg, out)  tests/log/read_mlg.js on mlg: its exit code
//   DocReaderDisagrees(capture, clock)  "" when tests/log/doc_reader.js (a reader written from
//                         the format page alone) gives decode --all --clock CLOCK's rows, info
//                         --json's fields, info's lines and the readers' warning on capture;
//                         else what differs
//   Scratch               a temporary directory of the test's own, removed at its end
#pragma once

#include <string>
#include <vector>

struct LogRun {
    int code;  // the exit code; -1 when it did not end in time, 128 + N killed by signal N
    std::string out, err;
};

LogRun RunLog(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {});
std::string CorpusPath(const std::string& name);
bool MatchesCorpusText(const std::string& text, const std::string& name, std::string* why);
std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Split(const std::string& line, char sep);
bool Exists(const std::string& path);
std::string Shown(const std::vector<std::string>& args);
std::string FailureLine(const LogRun& run, int code);
bool MlgConverter(std::string& prefix, std::string& why);
int ReadMlgWithConverter(const std::string& prefix, const std::string& mlg, std::string& out);
std::string DocReaderDisagrees(const std::string& capture, const std::string& clock = "start");

class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};
