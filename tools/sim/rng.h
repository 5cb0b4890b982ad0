// A small seeded random source for the scenarios, the same on every machine and library
// (the standard distributions are not), so a seed always gives the same bytes.
//
//   SeedRng(r, seed)        starts the sequence of seed
//   RngNext(r)              the next 64 random bits
//   RngUniform(r, lo, hi)   a real in [lo, hi)
//   RngChance(r, p)         true with probability p
#pragma once

#include <cstdint>

struct SimRng {
    uint64_t state;
};

void SeedRng(SimRng& r, uint64_t seed);
uint64_t RngNext(SimRng& r);
double RngUniform(SimRng& r, double lo, double hi);
bool RngChance(SimRng& r, double p);
