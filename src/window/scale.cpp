// Placing and scaling the picture: see scale.h.
#include "window/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The weights of one axis sum to kWeightOne. Eight bits each keep a blend of two axes inside
// 32 bits a channel and are finer than the 8-bit channels they weigh.
constexpr int kWeightBits = 8;
constexpr int kWeightOne = 1 << kWeightBits;

// A colour with its channels 16 bits apart (r at bit 32, g at 16, b at 0), so that one
// multiplication weighs all three: a sum of weights up to kWeightOne cannot carry between them.
uint64_t Spread(uint32_t xrgb) {
    return (static_cast<uint64_t>((xrgb >> 16) & 0xFF) << 32) | (static_cast<uint64_t>((xrgb >> 8) & 0xFF) << 16) |
           (xrgb & 0xFF);
}

// Which picture pixels each output pixel of one axis takes and with what weight, for the output
// pixels [lo, hi) of a placement (counted from the placement's edge). Output pixel lo + i takes
// count[i] pixels from first[i] on, weighed by weight[i * max_taps ...].
struct AxisTaps {
    int pic_n = 0, place_n = 0, lo = 0, hi = 0;
    int max_taps = 0;
    std::vector<int> first, count;
    std::vector<uint16_t> weight;
};

// Kept from call to call: a placement keeps its weights for as long as it holds.
struct ScaleState {
    AxisTaps columns, rows;
    // Picture rows filtered across (Spread form, kWeightOne times the colour), one slot for
    // each row an output row can take; the row each slot holds, -1 for none.
    std::vector<uint64_t> ring;
    std::vector<int> ring_row;
    std::vector<const uint64_t*> taken;  // the slots one output row blends
};

ScaleState State;

// In units where a picture pixel is place_n long and an output pixel pic_n, output pixel o
// spans [o * pic_n, (o + 1) * pic_n). Each weight is the overlap of the two, rounded through the
// running sum so that the weights of every output pixel sum to kWeightOne exactly: a plain
// area keeps its colour exactly.
void BuildTaps(AxisTaps* t, int pic_n, int place_n, int lo, int hi) {
    if (t->pic_n == pic_n && t->place_n == place_n && t->lo == lo && t->hi == hi) return;
    t->pic_n = pic_n, t->place_n = place_n, t->lo = lo, t->hi = hi;
    t->max_taps = pic_n / place_n + 2;
    const int n = hi - lo;
    t->first.assign(n, 0);
    t->count.assign(n, 0);
    t->weight.assign(static_cast<size_t>(n) * t->max_taps, 0);
    for (int i = 0; i < n; ++i) {
        const int64_t start = static_cast<int64_t>(lo + i) * pic_n, end = start + pic_n;
        const int first = static_cast<int>(start / place_n), last = static_cast<int>((end - 1) / place_n);
        t->first[i] = first;
        t->count[i] = last - first + 1;
        int64_t covered = 0;
        int given = 0;
        for (int s = first; s <= last; ++s) {
            covered += std::min(end, static_cast<int64_t>(s + 1) * place_n) -
                       std::max(start, static_cast<int64_t>(s) * place_n);
            const int upto = static_cast<int>((covered * kWeightOne * 2 + pic_n) / (2 * pic_n));
            t->weight[static_cast<size_t>(i) * t->max_taps + (s - first)] = static_cast<uint16_t>(upto - given);
            given = upto;
        }
    }
}

// The output pixels [*o0, *o1) of one axis, counted from the placement's edge, that the
// picture's pixels [a0, a1) reach.
void Reach(int a0, int a1, int pic_n, int place_n, int64_t* o0, int64_t* o1) {
    *o0 = static_cast<int64_t>(a0) * place_n / pic_n;
    *o1 = (static_cast<int64_t>(a1) * place_n + pic_n - 1) / pic_n;
}

// Whole scales in both directions: every picture pixel becomes a kx x ky block of the output
// rectangle r; a row the same as the one above is copied.
void Replicate(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t look[16], PixelRect place,
               PixelRect r, uint32_t* out, int out_stride) {
    const int kx = place.w / pic_w, ky = place.h / pic_h;
    const int sx0 = (r.x - place.x) / kx, phase0 = (r.x - place.x) % kx;
    int previous = -1;
    for (int oy = r.y; oy < r.y + r.h; ++oy) {
        uint32_t* row = out + static_cast<size_t>(oy) * out_stride + r.x;
        const int sy = (oy - place.y) / ky;
        if (sy == previous) {
            std::memcpy(row, row - out_stride, static_cast<size_t>(r.w) * sizeof *row);
            continue;
        }
        previous = sy;
        const uint8_t* src = pix + static_cast<size_t>(sy) * pic_stride;
        int sx = sx0, phase = phase0;
        for (int i = 0; i < r.w; ++i) {
            row[i] = look[src[sx] & 15];
            if (++phase == kx) phase = 0, ++sx;
        }
    }
}

// Any other scale: each output pixel of r blends the picture pixels it covers, across first
// (each picture row once, into the ring) and then down.
void Filter(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t look[16], PixelRect place,
            PixelRect r, uint32_t* out, int out_stride, int out_w, int out_h) {
    // The weights cover every output pixel of the placement that lies on the output.
    const int cols_lo = std::max(0, -place.x),
              cols_hi = static_cast<int>(std::min<int64_t>(place.w, int64_t{out_w} - place.x));
    const int rows_lo = std::max(0, -place.y),
              rows_hi = static_cast<int>(std::min<int64_t>(place.h, int64_t{out_h} - place.y));
    AxisTaps& cols = State.columns;
    AxisTaps& rows = State.rows;
    BuildTaps(&cols, pic_w, place.w, cols_lo, cols_hi);
    BuildTaps(&rows, pic_h, place.h, rows_lo, rows_hi);

    uint64_t spread[16];
    for (int c = 0; c < 16; ++c) spread[c] = Spread(look[c]);
    const int slots = rows.max_taps;
    State.ring.resize(static_cast<size_t>(slots) * r.w);
    State.ring_row.assign(slots, -1);
    State.taken.resize(slots);
    const int c0 = r.x - place.x - cols.lo;

    auto across = [&](int sy) -> const uint64_t* {
        const int slot = sy % slots;
        uint64_t* filtered = &State.ring[static_cast<size_t>(slot) * r.w];
        if (State.ring_row[slot] == sy) return filtered;
        State.ring_row[slot] = sy;
        const uint8_t* src = pix + static_cast<size_t>(sy) * pic_stride;
        for (int i = 0; i < r.w; ++i) {
            const int t = c0 + i, n = cols.count[t];
            const uint8_t* s = src + cols.first[t];
            if (n == 1) {
                filtered[i] = spread[s[0] & 15] << kWeightBits;
                continue;
            }
            const uint16_t* w = &cols.weight[static_cast<size_t>(t) * cols.max_taps];
            if (n == 2) {
                filtered[i] = spread[s[0] & 15] * w[0] + spread[s[1] & 15] * w[1];
                continue;
            }
            uint64_t sum = 0;
            for (int k = 0; k < n; ++k) sum += spread[s[k] & 15] * w[k];
            filtered[i] = sum;
        }
        return filtered;
    };

    constexpr uint64_t kLowFields = 0x0000FFFF0000FFFFull;
    const int r0 = r.y - place.y - rows.lo;
    for (int j = 0; j < r.h; ++j) {
        const int t = r0 + j, n = rows.count[t], first = rows.first[t];
        uint32_t* row = out + static_cast<size_t>(r.y + j) * out_stride + r.x;
        if (n == 1 && j > 0 && rows.count[t - 1] == 1 && rows.first[t - 1] == first) {
            // Within one picture row again (scales above 2): the same pixels as the row above.
            std::memcpy(row, row - out_stride, static_cast<size_t>(r.w) * sizeof *row);
            continue;
        }
        if (n == 1) {
            // One picture row: across is all there is; round each channel back to 8 bits.
            const uint64_t* h = across(first);
            for (int i = 0; i < r.w; ++i) {
                const uint64_t v = (h[i] + (0x0000008000800080ull)) >> kWeightBits;
                row[i] = static_cast<uint32_t>(((v >> 32) & 0xFF) << 16 | ((v >> 16) & 0xFF) << 8 | (v & 0xFF));
            }
            continue;
        }
        const uint16_t* w = &rows.weight[static_cast<size_t>(t) * rows.max_taps];
        const uint64_t** h = State.taken.data();
        for (int k = 0; k < n; ++k) h[k] = across(first + k);
        // Red and blue 32 bits apart in one sum, green in another: each up to 2^24.
        auto put = [](uint64_t rb, uint64_t g) {
            rb += 0x0000800000008000ull;
            g += 0x8000;
            return static_cast<uint32_t>(((rb >> 48) & 0xFF) << 16 | ((g >> 16) & 0xFF) << 8 | ((rb >> 16) & 0xFF));
        };
        if (n == 2) {
            // Every upscale: two picture rows at most.
            const uint64_t *a = h[0], *b = h[1];
            const uint64_t wa = w[0], wb = w[1];
            for (int i = 0; i < r.w; ++i)
                row[i] = put((a[i] & kLowFields) * wa + (b[i] & kLowFields) * wb,
                             ((a[i] >> 16) & 0xFFFF) * wa + ((b[i] >> 16) & 0xFFFF) * wb);
            continue;
        }
        for (int i = 0; i < r.w; ++i) {
            uint64_t rb = 0, g = 0;
            for (int k = 0; k < n; ++k) {
                rb += (h[k][i] & kLowFields) * w[k];
                g += ((h[k][i] >> 16) & 0xFFFF) * w[k];
            }
            row[i] = put(rb, g);
        }
    }
}

}  // namespace

PixelRect PlacePicture(int pic_w, int pic_h, int out_w, int out_h, bool whole) {
    if (pic_w <= 0 || pic_h <= 0 || out_w <= 0 || out_h <= 0) return {0, 0, 0, 0};
    int w, h;
    if (whole) {
        const int k = std::max(1, std::min(out_w / pic_w, out_h / pic_h));
        w = pic_w * k, h = pic_h * k;
    } else if (int64_t{out_w} * pic_h <= int64_t{out_h} * pic_w) {
        w = out_w;
        h = static_cast<int>((int64_t{pic_h} * out_w * 2 + pic_w) / (int64_t{pic_w} * 2));
    } else {
        h = out_h;
        w = static_cast<int>((int64_t{pic_w} * out_h * 2 + pic_h) / (int64_t{pic_h} * 2));
    }
    w = std::max(w, 1), h = std::max(h, 1);
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

PixelRect ScalePicture(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t palette[16],
                       PixelRect area, PixelRect place, uint32_t* out, int out_w, int out_h, int out_stride) {
    const PixelRect none = {0, 0, 0, 0};
    if (pix == nullptr || out == nullptr || pic_w <= 0 || pic_h <= 0 || place.w <= 0 || place.h <= 0) return none;
    const int ax0 = std::max(area.x, 0), ay0 = std::max(area.y, 0);
    const int ax1 = static_cast<int>(std::min<int64_t>(int64_t{area.x} + area.w, pic_w));
    const int ay1 = static_cast<int>(std::min<int64_t>(int64_t{area.y} + area.h, pic_h));
    if (ax0 >= ax1 || ay0 >= ay1) return none;
    int64_t ox0, ox1, oy0, oy1;
    Reach(ax0, ax1, pic_w, place.w, &ox0, &ox1);
    Reach(ay0, ay1, pic_h, place.h, &oy0, &oy1);
    ox0 = std::max<int64_t>(ox0 + place.x, 0), ox1 = std::min<int64_t>(ox1 + place.x, out_w);
    oy0 = std::max<int64_t>(oy0 + place.y, 0), oy1 = std::min<int64_t>(oy1 + place.y, out_h);
    if (ox0 >= ox1 || oy0 >= oy1) return none;
    const PixelRect r = {static_cast<int>(ox0), static_cast<int>(oy0), static_cast<int>(ox1 - ox0),
                         static_cast<int>(oy1 - oy0)};

    // The spare byte of every output pixel 0, whichever way it was made.
    uint32_t look[16];
    for (int c = 0; c < 16; ++c) look[c] = palette[c] & 0x00FFFFFF;
    if (place.w % pic_w == 0 && place.h % pic_h == 0) {
        Replicate(pix, pic_w, pic_h, pic_stride, look, place, r, out, out_stride);
    } else {
        Filter(pix, pic_w, pic_h, pic_stride, look, place, r, out, out_stride, out_w, out_h);
    }
    return r;
}
