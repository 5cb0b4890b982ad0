// The one wording both tools give an abbreviated long option that more than one option starts
// with, which getopt_long refuses with no more than '?'.
//
//   AmbiguousOption(longs, word)   for the word as written ("--o" or "--o=x"): "ambiguous
//                                  option: --o (could be --output or --offline)" when two or
//                                  more names in longs start with it and none is it exactly;
//                                  empty otherwise (not a long option, or unknown)
#pragma once

#include <getopt.h>

#include <string>

std::string AmbiguousOption(const option* longs, const char* word);
