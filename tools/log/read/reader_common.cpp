// Shared by the capture readers: see reader_common.h.
#include "log/read/reader_common.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <getopt.h>
#include <sys/stat.h>

#include "log/common/commands.h"
#include "log/common/output_file.h"

// Puts the complaints and exit codes the reader commands share around opening, walking and loading
// a capture, guarding the inputs, writing a result and picking the capture's name from the
// arguments. A reader opens a DecodedInput here and then hands it to WalkCapture with a sink, or
// loads a DecodedCapture in one call. Failures are mostly reported here, so callers just return an
// exit code; a warning is printed but does not fail the call.
bool OpenReader(const std::string& path, DecodedInput& in) {
    std::string problem;
    if (!OpenDecodedInput(path, in, problem)) {
        Complain(path, problem);
        return false;
    }
    if (!in.view.warning.empty()) Complain(path, "warning: " + in.view.warning);
    return true;
}

// A walk can fail without a problem text; it then returns false and prints nothing.
bool WalkCapture(const std::string& path, DecodedInput& in, const FrameSink& sink) {
    std::string problem;
    if (WalkDecodedCapture(in, sink, problem)) return true;
    if (!problem.empty()) Complain(path, problem);
    return false;
}

bool ReadCapture(const std::string& path, DecodedCapture& d) {
    std::string problem;
    if (!LoadDecodedCapture(path, d, problem)) {
        Complain(path, problem);
        return false;
    }
    if (!d.warning.empty()) Complain(path, "warning: " + d.warning);
    return true;
}

// An output that does not exist yet cannot be an input, so a failed stat means false.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    // stat follows every link: a symbolic link to the input, or a path through one, is the input.
    if (output.empty() || output == "-" || stat(output.c_str(), &out) != 0) return false;
    for (const std::string& input : inputs) {
        struct stat in {};
        // Device and inode together identify a file, so hard links and different spellings of a
        // path are caught as well. An input that cannot be examined is passed over.
        if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            Complain(output, "is an input being read (" + input + "); writing it would destroy it");
            return true;
        }
    }
    return false;
}

int WriteResult(const std::string& path, Written (*write)(FILE* out, void* context), void* context) {
    OutputFile out;
    std::string problem;
    const std::string shown = path.empty() || path == "-" ? "standard output" : path;
    if (!OpenOutput(path, out, problem)) {
        Complain(shown, problem);
        return kExitFailure;
    }
    // Cleared so that an error left over from earlier work is not blamed on this write.
    errno = 0;
    const Written written = write(out.file, context);
    if (written != Written::kOk) {
        // The text is taken before AbandonOutput, whose own calls could change errno.
        problem = errno != 0 ? std::strerror(errno) : "write failed";
        AbandonOutput(out);
        // Any other result that is not kOk drops the output without a message but still exits with
        // failure.
        if (written == Written::kFailed) Complain(shown, problem);
        return kExitFailure;
    }
    // A good write is not yet success: finishing the output can fail too, and that fails the
    // command.
    if (!FinishOutput(out, problem)) {
        Complain(shown, problem);
        return kExitFailure;
    }
    if (!out.note.empty()) Complain(shown, "warning: " + out.note);
    return kExitOk;
}

// Needs optind as the option loop left it. An empty return means the usage error is already
// printed, so callers only pass on the exit code.
std::string OneCapture(const char* command, int argc, char** argv) {
    if (optind >= argc) {
        UsageError(command, "a capture file is needed");
        return "";
    }
    if (argc - optind > 1) {
        UsageError(command, std::string("one capture at a time ('") + argv[optind + 1] + "' is one too many)");
        return "";
    }
    // A capture named "" is no capture either.
    if (argv[optind][0] == '\0') UsageError(command, "a capture file is needed");
    return argv[optind];
}
