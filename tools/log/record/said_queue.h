// What the recorder says on standard error, written without ever waiting there: a terminal
// held by Ctrl+S, or one nobody reads, must not stop the recording. Lines wait in memory until
// the stream takes them; the status line is only drawn when nothing waits (the next second
// draws it again).
//
//   SayLater(q, line)          queues the line (a newline is added) and writes what it can
//   ShowLater(q, text)         text (no newline) written at once when nothing waits, else left
//                              out; a part the stream did not take waits like a line
//   FlushSaid(q)               writes what waits, as much as the stream takes now
//   FlushSaidWithin(q, ms)     the same, trying for up to ms: at the end, a terminal held only
//                              a moment still gets the summary; one held longer loses it
// At most kSaidKept bytes wait; a line beyond that is left out, and how many were is said once
// the stream takes lines again. A stream that can never take them (closed) drops them.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kSaidKept = 64 * 1024;

struct SaidQueue {
    std::string waiting;
    size_t left_out = 0;  // lines not kept since the stream last took everything
};

void SayLater(SaidQueue& q, const std::string& line);
void ShowLater(SaidQueue& q, const std::string& text);
void FlushSaid(SaidQueue& q);
void FlushSaidWithin(SaidQueue& q, int ms);
