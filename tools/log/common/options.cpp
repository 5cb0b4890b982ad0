// A subcommand's options: see options.h.
#include "log/common/options.h"

#include <string>

#include "common/ambiguous_option.h"
#include "log/common/commands.h"

namespace {

// Where getopt stood before its last answer. A long option always moves it past its word; a
// short one inside a group ("-zq") leaves it on the group until the group's last letter, so
// the word before it is not the refused option's.
int word_at = 0;
const option* last_longs = nullptr;

std::string RefusedOption(char** argv) {
    const std::string before = argv[optind - 1];
    if (optind > word_at && before.rfind("--", 0) == 0) return before.substr(0, before.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

void StartOptions() {
    optind = 0;  // 0, not 1: glibc forgets a group it was inside for an earlier argv
    opterr = 0;
}

int NextOption(int argc, char** argv, const char* shorts, const option* longs) {
    word_at = optind;
    last_longs = longs;
    return getopt_long(argc, argv, shorts, longs, nullptr);
}

int OptionProblem(const char* command, int c, char** argv) {
    if (c == ':') return UsageError(command, "option '" + RefusedOption(argv) + "' needs a value");
    const std::string before = argv[optind - 1];
    const std::string ambiguous = optind > word_at ? AmbiguousOption(last_longs, before.c_str()) : "";
    if (!ambiguous.empty()) return UsageError(command, ambiguous);
    return UsageError(command, "unknown option '" + RefusedOption(argv) + "'");
}

int TakeProgram(const char* command, bool exec, int argc, char** argv, std::vector<std::string>& program) {
    if (!exec) {
        if (optind < argc) return UsageError(command, std::string("unexpected argument '") + argv[optind] + "'");
        return kExitOk;
    }
    for (int i = optind; i < argc; ++i) program.push_back(argv[i]);
    if (program.empty() || program[0].empty()) return UsageError(command, "--exec needs a program");
    return kExitOk;
}

int NumberProblem(const char* command, const char* name, const std::string& what, const char* text) {
    return UsageError(command, std::string(name) + " expects " + what + ", not '" + text + "'");
}
