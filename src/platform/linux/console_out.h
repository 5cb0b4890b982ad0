// Writing to standard output or standard error without ever waiting there.
//
//   ConsoleWrite(fd, bytes, n)   fd 1 or 2: the bytes, or nothing when the stream cannot take
//                                them at once (a full pipe nobody reads, a terminal held by
//                                Ctrl+S); a line of up to 4096 bytes into a pipe goes whole or
//                                not at all
//   ConsoleSay(line)             ConsoleWrite to standard error
// The bell and the display's few lines on stderr use it: nothing the program says may stop it.
#pragma once

#include <cstddef>
#include <string>

void ConsoleWrite(int fd, const char* bytes, size_t n);
void ConsoleSay(const std::string& line);
