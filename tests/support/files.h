// Files of the tests: whole files in and out, temporary directories, open descriptors.
//
//   ReadWholeFile(path)          the file's bytes, "" when it cannot be read
//   WriteWholeFile(path, bytes)  the file made to hold exactly bytes; false when it cannot be
//   MakeTempDir()                a new empty directory under $TMPDIR (else /tmp) of this test
//                                run's own; "" when none can be made
//   RemoveTree(path)             the directory and everything in it gone
//   MountTmpfs(dir, size)        a small disk: a tmpfs of size ("64k") on the directory; "" when
//                                mounted, else why not (not root, say); UnmountTmpfs(dir) after
//   OpenDescriptors()            the descriptors this process has open, as "0 1 2 5 -> target"
//                                lines: compare at the start and end of a test to find a leak
//   Visible(bytes)               the bytes with control characters escaped, for messages
//   StalledFifo(path)            a FIFO made at path whose reader (the descriptor returned, -1
//                                on failure) reads nothing, filled up: a printer that takes
//                                nothing; FillFifo(path) fills it up again
#pragma once

#include <string>

std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
std::string MakeTempDir();
void RemoveTree(const std::string& path);
std::string MountTmpfs(const std::string& dir, const std::string& size);
void UnmountTmpfs(const std::string& dir);
std::string OpenDescriptors();
std::string Visible(const std::string& bytes);
int StalledFifo(const std::string& path);
void FillFifo(const std::string& path);
