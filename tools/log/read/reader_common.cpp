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

bool OpenReader(const std::string& path, DecodedInput& in) {
    std::string problem;
    if (!OpenDecodedInput(path, in, problem)) {
        Complain(path, problem);
        return false;
    }
    if (!in.view.warning.empty()) Complain(path, "warning: " + in.view.warning);
    return true;
}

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

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    // stat follows every link: a symbolic link to the input, or a path through one, is the input.
    if (output.empty() || output == "-" || stat(output.c_str(), &out) != 0) return false;
    for (const std::string& input : inputs) {
        struct stat in {};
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
    errno = 0;
    const Written written = write(out.file, context);
    if (written != Written::kOk) {
        problem = errno != 0 ? std::strerror(errno) : "write failed";
        AbandonOutput(out);
        if (written == Written::kFailed) Complain(shown, problem);
        return kExitFailure;
    }
    if (!FinishOutput(out, problem)) {
        Complain(shown, problem);
        return kExitFailure;
    }
    if (!out.note.empty()) Complain(shown, "warning: " + out.note);
    return kExitOk;
}

namespace {

// A time in seconds: up to three parts separated by colons, [[h:]m:]s, the last one may have
// decimals; false for anything else or a time later than any capture holds.
bool ParseTimeUs(const char* text, int64_t& us) {
    double total = 0;
    int parts = 0;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        errno = 0;
        double part = std::strtod(p, &end);
        if (end == p || errno != 0 || !std::isfinite(part) || part < 0 || *p == '-' || *p == '+' || *p == ' ')
            return false;
        ++parts;
        total = total * 60 + part;
        if (*end == '\0') break;
        if (*end != ':' || parts == 3) return false;
        // Only the last part may be fractional, and the later ones stay below 60.
        if (part != std::floor(part)) return false;
        p = end + 1;
        double next = std::strtod(p, nullptr);
        if (next >= 60) return false;
    }
    // Checked in seconds, before the product could leave the range of the microseconds.
    if (!(total * 1e6 <= static_cast<double>(kCaptureMaxTimeUs))) return false;
    us = std::llround(total * 1e6);
    return true;
}

}  // namespace

bool ParseSeconds(const char* text, double& seconds) {
    int64_t us = 0;
    if (!ParseTimeUs(text, us)) return false;
    seconds = static_cast<double>(us) / 1e6;
    return true;
}

bool ParseTimeOption(const char* command, const char* option, const char* text, int64_t& us) {
    if (ParseTimeUs(text, us)) return true;
    UsageError(command, std::string(option) +
                            " needs a time in seconds (12.5, m:ss or h:mm:ss; 100 years at most), not '" + text + "'");
    return false;
}

bool ParseSignedTimeOption(const char* command, const char* option, const char* text, double& seconds) {
    // Two logs of a capture's longest span each lie at most twice that apart: beyond, no row of
    // one could meet the other, and the sum with a log's times would lose its precision.
    const bool minus = text[0] == '-';
    int64_t us = 0;
    if (ParseTimeUs(minus ? text + 1 : text, us) && us <= kCaptureMaxTimeUs) {
        seconds = static_cast<double>(minus ? -us : us) / 1e6;
        return true;
    }
    UsageError(command, std::string(option) +
                            " needs a time in seconds either way (-12.5, 1:30 or -h:mm:ss; 100 years at most), not '" +
                            text + "'");
    return false;
}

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
