// The values of number options, read alike by every subcommand. Each says only whether the
// text is such a value; options.h's NumberProblem says why not, in one wording.
//
//   ReadTime(text, us)             [[h:]m:]s, "90", "90.5", "1:30", "1:01:30", in microseconds;
//                                  none later than any capture can hold
//   ReadSignedTime(text, s)        the same either way ("-90", "-1:30"), in seconds
//   ReadIdleTime(text, ns)         whole seconds with s, m or h ("300", "90s", "5m", "1h"); at
//                                  least a second, at most kIdleTimeMostS (100 years)
//   ReadWhole(text, min, max, n)   a whole number from min to max, in decimal or 0x...
//                                  hexadecimal (a leading zero is no octal)
//   ReadNumber(text, v)            a finite decimal number
#pragma once

#include <cstdint>

// What the time options expect, as NumberProblem says it.
inline constexpr const char* kTimeExpected = "a time in seconds (12.5, m:ss or h:mm:ss; 100 years at most)";
inline constexpr const char* kSignedTimeExpected =
    "a time in seconds either way (-12.5, 1:30 or -h:mm:ss; 100 years at most)";

// The longest idle time: the 100 years a capture may span (876600 h).
inline constexpr int64_t kIdleTimeMostS = int64_t{3155760000};
inline constexpr const char* kIdleTimeExpected =
    "a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h)";

bool ReadTime(const char* text, int64_t& us);
bool ReadSignedTime(const char* text, double& seconds);
bool ReadIdleTime(const char* text, int64_t& ns);
bool ReadWhole(const char* text, uint64_t min, uint64_t max, uint64_t& n);
bool ReadNumber(const char* text, double& v);
