// The command line of uego-sim.
//
//   ParseArgs(args, opt, error)   reads the arguments after the program name into opt: kRun,
//                                 kHelp (-h/--help), kVersion (-V/--version), or kBad with
//                                 a one-line reason in error
//   UsageText()                   the --help text: every option, with examples
//
// Everything after --exec is the command and its arguments, untouched. An option that the
// chosen scenario does not use is refused rather than silently ignored.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"

inline constexpr int kExitUsage = 2;  // a bad command line, as the display and uego-log name it

enum class ArgsOutcome { kRun, kHelp, kVersion, kBad };

struct SimOptions {
    ScenarioSettings scenario;
    std::string replay_file;
    bool has_duration = false;
    double duration_s = 0.0;
    std::string link;               // empty: no link
    std::vector<std::string> exec;  // empty: no command
};

ArgsOutcome ParseArgs(const std::vector<std::string>& args, SimOptions& opt, std::string& error);
const char* UsageText();
