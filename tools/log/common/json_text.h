// A JSON string of bytes from outside, for the readers' --json outputs.
//
//   JsonString(text)   text quoted as a JSON string: what is not UTF-8 is escaped byte by byte
//                      as the character of the same number (\u00ff for a byte 0xFF), and so are
//                      control characters, so the output always parses
#pragma once

#include <string>

std::string JsonString(const std::string& text);
