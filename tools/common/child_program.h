// A child program: the command run with --exec (normally the display), fed by the simulator or by uego-log's
// recorder while it runs.
//
//   StartCommand(argv, com1, pid, error)   starts argv[0] (looked up in PATH, run directly,
//                                          not through a shell) with argv as its arguments and
//                                          UEGO_COM1=com1 added to the environment, signals at
//                                          their defaults; false with a reason when it cannot
//                                          be run
//   CommandEnded(pid, exit_code)           true once it has ended, with its exit code: its own,
//                                          or 128+N when signal N killed it (as a shell gives)
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

inline constexpr int kExitCannotRun = 127;  // as a shell gives for a command it cannot run

bool StartCommand(const std::vector<std::string>& argv, const std::string& com1, pid_t& pid, std::string& error);
bool CommandEnded(pid_t pid, int& exit_code);
