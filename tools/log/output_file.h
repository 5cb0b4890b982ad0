// Where a reader's output goes: standard output, or a file that appears only when it is whole.
//
//   OpenOutput(path, out, problem)   "" or "-": standard output; otherwise a new temporary file
//                                    beside path (same directory, so the rename cannot cross
//                                    file systems); a device or FIFO at path is written
//                                    directly. False with the reason when it cannot be made.
//   FinishOutput(out, problem)       flushes; for a file: to disk, then renamed onto path.
//                                    False (and nothing left behind) when any write failed.
//   AbandonOutput(out)               a failed run: the temporary file is removed
// A failed or interrupted run therefore never leaves a half-written path, and never replaces
// an older file at path with one.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;  // "" for standard output
    std::string temp;
    FILE* file = nullptr;
};

bool OpenOutput(const std::string& path, OutputFile& out, std::string& problem);
bool FinishOutput(OutputFile& out, std::string& problem);
void AbandonOutput(OutputFile& out);
