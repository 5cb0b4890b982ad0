// A subcommand's options, read with getopt_long, and the usage error for one it refuses.
//
//   StartOptions()                         before the first NextOption: argv is read afresh
//                                          from argv[1], and getopt prints nothing itself
//   NextOption(argc, argv, shorts, longs)  getopt_long's next answer
//   OptionProblem(cmd, c, argv)            the usage error for what NextOption returned as c
//                                          (':' a value missing, an abbreviation that more
//                                          than one long option starts with said as such,
//                                          anything else unknown); the
//                                          option named as written: a long one up to its '=',
//                                          a short one alone, also from inside a group ("-zq").
//                                          Returns kExitUsage
//   TakeProgram(cmd, exec, argc, argv, program)  the words after --exec (exec: it was given)
//                                          as the program to run behind a tap; kExitOk, or
//                                          kExitUsage said: --exec without a program, or a
//                                          word left over without --exec
//   NumberProblem(cmd, name, what, text)   the one wording for a number option's bad value
//                                          (read by option_numbers.h): "--NAME expects WHAT,
//                                          not 'TEXT'". Returns kExitUsage
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

#include "log/common/option_numbers.h"

void StartOptions();
int NextOption(int argc, char** argv, const char* shorts, const option* longs);
int OptionProblem(const char* command, int c, char** argv);
int TakeProgram(const char* command, bool exec, int argc, char** argv, std::vector<std::string>& program);
int NumberProblem(const char* command, const char* name, const std::string& what, const char* text);
