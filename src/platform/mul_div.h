// a × b / c exact, with a product wider than 64 bits, on every machine: 32-bit ARM has no
// 128-bit integer type.
//
//   MulDiv(a, b, c)     a × b / c rounded toward zero; b ≥ 0, c > 0, the result fits in 64 bits
//   MulDivUp(a, b, c)   a × b / c rounded up; a ≥ 0, b ≥ 0, c > 0, the result fits
#pragma once

#include <cstdint>

namespace mul_div {

struct Wide {
    uint64_t hi, lo;
};

inline constexpr Wide Multiply(uint64_t a, uint64_t b) {
    const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const uint64_t low = a_lo * b_lo, mid1 = a_hi * b_lo, mid2 = a_lo * b_hi;
    const uint64_t middle = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
    return {a_hi * b_hi + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32), (middle << 32) | (low & 0xFFFFFFFFu)};
}

// n / d and its remainder, for n.hi < d (the quotient fits in 64 bits): one bit a step.
inline constexpr uint64_t Divide(Wide n, uint64_t d, uint64_t* remainder) {
    uint64_t r = n.hi, q = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (r >> 63) != 0;
        r = (r << 1) | ((n.lo >> bit) & 1);
        q <<= 1;
        if (carry || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    *remainder = r;
    return q;
}

inline constexpr uint64_t Magnitude(int64_t a) {
    return a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
}

}  // namespace mul_div

inline constexpr int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    uint64_t rest = 0;
    const uint64_t q = mul_div::Divide(mul_div::Multiply(mul_div::Magnitude(a), static_cast<uint64_t>(b)),
                                       static_cast<uint64_t>(c), &rest);
    return a < 0 ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
}

inline constexpr int64_t MulDivUp(int64_t a, int64_t b, int64_t c) {
    uint64_t rest = 0;
    const uint64_t q = mul_div::Divide(mul_div::Multiply(static_cast<uint64_t>(a), static_cast<uint64_t>(b)),
                                       static_cast<uint64_t>(c), &rest);
    return static_cast<int64_t>(q + (rest != 0 ? 1 : 0));
}
