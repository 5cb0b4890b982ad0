// A program started with standard input, output or error closed (by a careless launcher, or a
// shell's 2>&-) would give that number to the next file it opens, and its messages would go
// into a capture, a printer or the controller's line.
//
//   CoverClosedStandardStreams()   each of descriptors 0, 1, 2 that is closed is opened on
//                                  /dev/null; the first thing every program's main() does
#pragma once

void CoverClosedStandardStreams();
