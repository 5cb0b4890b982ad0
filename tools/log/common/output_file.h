// Where a reader's output goes: standard output, or a file that appears only when it is whole.
//
//   OpenOutput(path, out, problem)   "" or "-": standard output; otherwise a new temporary file
//                                    (.uego-log.XXXXXX, short enough beside any valid name) in
//                                    the directory of the file path names, so the rename cannot
//                                    cross file systems; a device or FIFO at path is written
//                                    directly. False with the reason when it cannot be made
//   FinishOutput(out, problem)       flushes; for a file: to disk, then renamed onto path.
//                                    False (and nothing left behind) when any write failed
//   AbandonOutput(out)               a failed run: the temporary file is removed
//   out.note                         "" or what the user should know of how path was replaced
// A failed or interrupted run (SIGINT, SIGTERM, SIGHUP: the temporary file is removed, then the
// signal takes its course) never leaves a half-written path, and never replaces an older file
// at path with one. Over an existing file the new one takes the old one's permissions; a
// symbolic link keeps pointing where it did, and its target gets the new content. A file with
// other names (hard links) is replaced under this name only, which out.note says: writing into
// it in place would let a failed run leave it half written.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;  // "" for standard output; a symbolic link's final target
    std::string temp;
    FILE* file = nullptr;
    std::string note;
};

bool OpenOutput(const std::string& path, OutputFile& out, std::string& problem);
bool FinishOutput(OutputFile& out, std::string& problem);
void AbandonOutput(OutputFile& out);
