// What the capture readers (decode, info, plot, screen) share.
//
//   OpenReader(path, in)                 the capture opened and checked; on failure one line
//                                        "uego-log: PATH: why" and false; a torn end is said in
//                                        one warning line and the rest is read
//   WalkCapture(path, in, sink)          its rows and spans handed to sink as they are read; a
//                                        read error said in one line. False when it failed or
//                                        the sink said stop
//   ReadCapture(path, d)                 OpenReader and a walk gathered whole in memory
//   OutputIsAnInput(output, inputs)      true, after one line saying so, when output names one
//                                        of the inputs (the same file, through links too): it
//                                        would be replaced by what is read from it
//   WriteResult(path, write, context)    runs write(out, context) on the output (standard
//                                        output for "" or "-", else a file that appears whole
//                                        or not at all); says why on failure, unless write
//                                        reports kSaid (its reading side did). Returns the
//                                        exit code
//   OneCapture(cmd, argc, argv)          the one capture named after the options; "" after a
//                                        usage error said why (none, or more than one)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "log/read/capture_frames.h"

bool OpenReader(const std::string& path, DecodedInput& in);
bool WalkCapture(const std::string& path, DecodedInput& in, const FrameSink& sink);
bool ReadCapture(const std::string& path, DecodedCapture& d);
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs);
// What a writer handed to WriteResult reports.
enum class Written { kOk, kFailed, kSaid };  // kSaid: failed, and why was said already

int WriteResult(const std::string& path, Written (*write)(FILE* out, void* context), void* context);
std::string OneCapture(const char* command, int argc, char** argv);
