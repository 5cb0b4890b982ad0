// Output gathered in memory and handed on in large pieces: one write for many rows, as decode
// and merge write them. A failed write is remembered, never retried.
//
//   PutOut(o, data, n), PutOut(o, text)   appended; written on once a large piece is gathered
//   FlushOut(o)                           what is gathered, written; o.ok false once any write
//                                         failed
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct BufferedOut {
    FILE* file = nullptr;
    std::string buffer;
    bool ok = true;
};

void PutOut(BufferedOut& o, const char* data, size_t n);
void PutOut(BufferedOut& o, const std::string& text);
void FlushOut(BufferedOut& o);
