// Shared by the capture readers: see reader_common.h.
#include "reader_common.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "commands.h"
#include "output_file.h"

bool ReadCapture(const std::string& path, DecodedCapture& d) {
    std::string problem;
    if (!LoadDecodedCapture(path, d, problem)) {
        Complain(path, problem);
        return false;
    }
    if (!d.warning.empty()) Complain(path, "warning: " + d.warning);
    return true;
}

int WriteResult(const std::string& path, bool (*write)(FILE* out, const void* context), const void* context) {
    OutputFile out;
    std::string problem;
    const std::string shown = path.empty() || path == "-" ? "standard output" : path;
    if (!OpenOutput(path, out, problem)) {
        Complain(shown, problem);
        return kExitFailure;
    }
    errno = 0;
    if (!write(out.file, context)) {
        problem = errno != 0 ? std::strerror(errno) : "write failed";
        AbandonOutput(out);
        Complain(shown, problem);
        return kExitFailure;
    }
    if (!FinishOutput(out, problem)) {
        Complain(shown, problem);
        return kExitFailure;
    }
    return kExitOk;
}

bool ParseSeconds(const char* text, double& seconds) {
    // Up to three parts separated by colons: [[h:]m:]s, the last one may have decimals.
    double total = 0;
    int parts = 0;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        errno = 0;
        double part = std::strtod(p, &end);
        if (end == p || errno != 0 || !std::isfinite(part) || part < 0 || *p == '-' || *p == '+' || *p == ' ') return false;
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
    seconds = total;
    return true;
}

int OptionProblem(const char* command, int c, char** argv) {
    if (c == ':') return UsageError(command, std::string("option '") + argv[optind - 1] + "' needs a value");
    return UsageError(command, std::string("unknown option '") + argv[optind - 1] + "'");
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
