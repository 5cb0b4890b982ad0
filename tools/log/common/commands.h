// The subcommands of uego-log and what they share.
//
//   LogCommand        one subcommand: its name, a one-line summary for `uego-log --help`, and
//                     its entry, which gets the arguments after the subcommand's name (argv[0]
//                     is "uego-log NAME") and returns the exit code
//   kExitOk/Failure/Usage   0 done, 1 failed (the reason said on stderr), 2 bad command line
//   ComplaintText(what, problem)  "uego-log: WHAT: PROBLEM" (WHAT: a file, a device), no newline,
//                     its control characters as '?': names from outside stay on one line
//   Complain(what, problem) that text as one stderr line
//   UsageError(cmd, problem) one stderr line "uego-log CMD: PROBLEM (see uego-log CMD --help)";
//                     returns kExitUsage
// Each subcommand lives in a file of its own and parses its options through options.h.
#pragma once

#include <string>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct LogCommand {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

// The subcommands' entries, each in its own file.
int RecordCommand(int argc, char** argv);
int DecodeCommand(int argc, char** argv);
int InfoCommand(int argc, char** argv);
int PlotCommand(int argc, char** argv);
int ScreenCommand(int argc, char** argv);
int DoctorCommand(int argc, char** argv);
int MergeCommand(int argc, char** argv);
int BridgeCommand(int argc, char** argv);
int TableCommand(int argc, char** argv);

std::string ComplaintText(const std::string& what, const std::string& problem);
void Complain(const std::string& what, const std::string& problem);
int UsageError(const std::string& command, const std::string& problem);
