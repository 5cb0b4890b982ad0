// The program's exit codes, named once for the display loop and the program's entry.
#pragma once

inline constexpr int kExitOk = 0;          // --help or --version answered
inline constexpr int kExitAfterEsc = 0;    // Esc, a closed window, SIGTERM: a normal end
inline constexpr int kExitNoScreen = 1;    // the graphics surface could not be opened
inline constexpr int kExitScreenLost = 1;  // the display went away under it: nothing can be shown
inline constexpr int kExitUsage = 2;       // a bad command line: refused before anything is opened
inline constexpr int kExitBreak = 255;     // Ctrl-Break, Ctrl-C, SIGINT: ended at once
