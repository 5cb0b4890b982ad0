// A picture of any size: see canvas.h.
#include "log/common/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "display/font8x8.h"

namespace {

// Draws into a row-major array with one colour byte per pixel. Segments, dotted lines and labels
// set their pixels one at a time through this bounds check, so they may run off the canvas.
void Put(Canvas& k, int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < k.width && y < k.height) k.pixel[static_cast<size_t>(y) * k.width + x] = colour;
}

}  // namespace

Canvas MakeCanvas(int width, int height, uint8_t colour) {
    Canvas k;
    k.width = width;
    k.height = height;
    k.pixel.assign(static_cast<size_t>(width) * height, colour);
    return k;
}

void FillRect(Canvas& k, int x1, int y1, int x2, int y2, uint8_t colour) {
    x1 = std::max(0, std::min(x1, x2));
    x2 = std::min(k.width - 1, std::max(x1, x2));
    const int top = std::max(0, std::min(y1, y2));
    const int bottom = std::min(k.height - 1, std::max(y1, y2));
    for (int y = top; y <= bottom; ++y)
        std::fill(k.pixel.begin() + static_cast<size_t>(y) * k.width + x1,
                  k.pixel.begin() + static_cast<size_t>(y) * k.width + x2 + 1, colour);
}

// Bresenham's algorithm for all directions; err tracks the distance from the ideal line. From
// (0,0) to (3,1), err starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
void DrawSegment(Canvas& k, int x1, int y1, int x2, int y2, uint8_t colour) {
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Put(k, x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        // Taken once for both tests, since the first may change err; both passing makes a diagonal
        // step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void DottedRow(Canvas& k, int x1, int x2, int y, uint8_t colour) {
    for (int x = x1; x <= x2; x += 2) Put(k, x, y, colour);
}

void DottedColumn(Canvas& k, int x, int y1, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; y += 2) Put(k, x, y, colour);
}

void DrawLabel(Canvas& k, int x, int y, std::string_view text, uint8_t colour) {
    for (unsigned char c : text) {
        const uint8_t* rows = GlyphRows(c);
        if (rows != nullptr) {
            // The highest bit of a row byte is its leftmost pixel.
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if (rows[r] & (0x80 >> b)) Put(k, x + b, y + r, colour);
        }
        // A character without a glyph still takes its 8 pixels.
        x += 8;
    }
}
