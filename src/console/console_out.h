// Writing to standard output or standard error without ever waiting there.
//
//   ConsoleWrite(fd, bytes, n)   fd 1 or 2: the bytes, or nothing when the stream cannot take
//                                them at once (a full pipe nobody reads, a terminal held by
//                                Ctrl+S); a line of up to 4096 bytes into a pipe goes whole or
//                                not at all. Gives how many it took (a terminal may take a
//                                part; 0: none now, a later call may), or -1 when the stream can
//                                take none ever (closed, an error): a caller that keeps what
//                                waits may drop it then
//   ConsoleSay(line)             the line and a newline, ConsoleWrite to standard error, its
//                                control characters as '?' (printable_text.h): a path or a
//                                name from outside cannot end the line early or reach the
//                                terminal as an escape sequence
// The bell, the display's few lines on stderr and the recorder's messages use it: nothing a
// program says may stop it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

ssize_t ConsoleWrite(int fd, const char* bytes, size_t n);
void ConsoleSay(const std::string& line);
