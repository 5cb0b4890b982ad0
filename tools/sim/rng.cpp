// The scenarios' seeded random source: see rng.h.
#include "sim/rng.h"

void SeedRng(SimRng& r, uint64_t seed) { r.state = seed; }

// splitmix64: good enough spread for noise, and every seed (0 too) gives a full sequence.
uint64_t RngNext(SimRng& r) {
    uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double RngUniform(SimRng& r, double lo, double hi) {
    const double unit = static_cast<double>(RngNext(r) >> 11) * 0x1.0p-53;  // [0, 1)
    return lo + (hi - lo) * unit;
}

bool RngChance(SimRng& r, double p) { return RngUniform(r, 0.0, 1.0) < p; }
