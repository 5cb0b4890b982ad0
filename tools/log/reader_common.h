// What the capture readers (decode, info, plot, screen) share.
//
//   ReadCapture(path, d)                 the capture decoded; on failure one line
//                                        "uego-log: PATH: why" and false; a torn end is said in
//                                        one warning line and the rest is read
//   WriteResult(path, what, write)       runs write on the output (standard output for "" or
//                                        "-", else a file that appears whole or not at all);
//                                        says why on failure. Returns the exit code
//   ParseSeconds(text, s)                a time in seconds: "90", "90.5", "1:30", "1:01:30"
//   OptionProblem(cmd, c, argv)          the usage error for what getopt_long returned as c
//                                        (':' a value missing, anything else unknown)
//   OneCapture(cmd, argc, argv, path)    the one capture named after the options; "" after a
//                                        usage error said why (none, or more than one)
#pragma once

#include <cstdio>
#include <string>

#include "capture_frames.h"

bool ReadCapture(const std::string& path, DecodedCapture& d);
int WriteResult(const std::string& path, bool (*write)(FILE* out, const void* context), const void* context);
bool ParseSeconds(const char* text, double& seconds);
int OptionProblem(const char* command, int c, char** argv);
std::string OneCapture(const char* command, int argc, char** argv);
