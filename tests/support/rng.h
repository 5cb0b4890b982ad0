// The one random generator of the tests: splitmix64, small, fast, and the same sequence on
// every machine and library, so a failure found from a seed reproduces.
//
//   Rng{seed}              a generator; every seed (0 too) gives a full sequence
//   Next()                 64 random bits
//   Below(n)               0 .. n-1 (n > 0)
//   Between(lo, hi)        a double in [lo, hi), 53 bits of it random
//   Byte()                 0 .. 255
#pragma once

#include <cstdint>

struct Rng {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    double Between(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }
};
