// The graphics surface: see surface.h.
#include "display/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/font8x8.h"
#include "platform/pc_machine.h"

GraphicsSurface Surface;

namespace {

constexpr int kMaxTextSize = 32;

// Coordinates are the program's 16-bit values; anything wider is pinned so that no operation
// can run for long on absurd input.
int Pin16(int v) { return std::clamp(v, -32768, 32767); }

constexpr int kMergeGap = 16;  // areas closer than this are copied as one

bool Near(const ChangedArea& a, const ChangedArea& b) {
    return a.x1 <= b.x2 + kMergeGap && b.x1 <= a.x2 + kMergeGap && a.y1 <= b.y2 + kMergeGap && b.y1 <= a.y2 + kMergeGap;
}

ChangedArea Union(const ChangedArea& a, const ChangedArea& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

int64_t Size(const ChangedArea& a) { return static_cast<int64_t>(a.x2 - a.x1 + 1) * (a.y2 - a.y1 + 1); }

// Adds a rectangle that is already on the surface to the changed areas, joining it with those
// near it; when the list is full, with the one that grows least by it.
void MarkChanged(int x1, int y1, int x2, int y2) {
    ScreenRaster& r = Surface.raster;
    ChangedArea a = {x1, y1, x2, y2};
    for (int i = 0; i < r.changed_count;) {
        if (Near(r.changed[i], a)) {
            a = Union(r.changed[i], a);
            r.changed[i] = r.changed[--r.changed_count];
            i = 0;  // the grown area may now reach others
        } else {
            ++i;
        }
    }
    if (r.changed_count < kMaxChangedAreas) {
        r.changed[r.changed_count++] = a;
        return;
    }
    int best = 0;
    for (int i = 1; i < r.changed_count; ++i)
        if (Size(Union(r.changed[i], a)) - Size(r.changed[i]) < Size(Union(r.changed[best], a)) - Size(r.changed[best]))
            best = i;
    r.changed[best] = Union(r.changed[best], a);
}

// Set by the pixel writers when a pixel took a new colour: drawing that changes nothing (a
// text drawn again over itself) leaves nothing for the platform to copy.
bool touched = false;

// Clips a rectangle with corners included to the surface; false when nothing is left.
bool ClipRect(int* x1, int* y1, int* x2, int* y2) {
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (*y1 > *y2) std::swap(*y1, *y2);
    *x1 = std::max(*x1, 0);
    *y1 = std::max(*y1, 0);
    *x2 = std::min(*x2, kScreenWidth - 1);
    *y2 = std::min(*y2, kScreenHeight - 1);
    return *x1 <= *x2 && *y1 <= *y2;
}

void PaintRect(int x1, int y1, int x2, int y2, uint8_t colour) {
    if (!ClipRect(&x1, &y1, &x2, &y2)) return;
    for (int y = y1; y <= y2; ++y) std::memset(&Surface.raster.pixel[y][x1], colour, static_cast<size_t>(x2 - x1 + 1));
    MarkChanged(x1, y1, x2, y2);
}

inline void PutPixel(int x, int y, uint8_t colour) {
    if (static_cast<unsigned>(x) >= kScreenWidth || static_cast<unsigned>(y) >= kScreenHeight) return;
    uint8_t& p = Surface.raster.pixel[y][x];
    touched |= p != colour;
    p = colour;
}

// One 1-pixel Bresenham line, both ends included, shifted by (sx, sy); the dotted rhythm
// counts pixels from the first end point, so every copy of a thick line shares it.
void PlotLine(int x1, int y1, int x2, int y2, int sx, int sy, bool dotted, uint8_t colour) {
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    for (int i = 0;; ++i) {
        if (!dotted || (i & 3) < 2) PutPixel(x + sx, y + sy, colour);
        if (x == x2 && y == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += step_x;
        }
        if (e2 <= dx) {
            err += dx;
            y += step_y;
        }
    }
}

}  // namespace

void ResetSurface() { std::memset(&Surface, 0, sizeof Surface); }

int OpenSurface() {
    int result = ScreenOpen(&Surface.raster);
    if (result != 0) return result;
    // A fresh graphics mode: black screen, default drawing state.
    std::memset(Surface.raster.pixel, 0, sizeof Surface.raster.pixel);
    Surface.raster.background = kPcBlack;
    MarkChanged(0, 0, kScreenWidth - 1, kScreenHeight - 1);
    Surface.pen_colour = kPcWhite;
    Surface.line_style = LineStyle::kSolid;
    Surface.line_thickness = 1;
    Surface.fill_colour = kPcWhite;
    Surface.text_size = 1;
    return 0;
}

int CloseSurface() { return ScreenClose(); }

void SetBackground(int colour) {
    Surface.raster.background = static_cast<uint8_t>(colour & 15);
    MarkChanged(0, 0, kScreenWidth - 1, kScreenHeight - 1);
}

void SetPenColour(int colour) { Surface.pen_colour = static_cast<uint8_t>(colour & 15); }

void SetLineMode(LineStyle style, int thickness) {
    Surface.line_style = style;
    Surface.line_thickness = thickness >= 3 ? 3 : 1;
}

void SetFillColour(int colour) { Surface.fill_colour = static_cast<uint8_t>(colour & 15); }

void FillBar(int x1, int y1, int x2, int y2) { PaintRect(x1, y1, x2, y2, Surface.fill_colour); }

void DrawLine(int x1, int y1, int x2, int y2) {
    x1 = Pin16(x1), y1 = Pin16(y1), x2 = Pin16(x2), y2 = Pin16(y2);
    bool dotted = Surface.line_style == LineStyle::kDotted;
    uint8_t colour = Surface.pen_colour;
    touched = false;
    PlotLine(x1, y1, x2, y2, 0, 0, dotted, colour);
    int grow_x = 0, grow_y = 0;
    if (Surface.line_thickness == 3) {
        if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
            PlotLine(x1, y1, x2, y2, 0, -1, dotted, colour);
            PlotLine(x1, y1, x2, y2, 0, 1, dotted, colour);
            grow_y = 1;
        } else {
            PlotLine(x1, y1, x2, y2, -1, 0, dotted, colour);
            PlotLine(x1, y1, x2, y2, 1, 0, dotted, colour);
            grow_x = 1;
        }
    }
    int bx1 = std::min(x1, x2) - grow_x, bx2 = std::max(x1, x2) + grow_x;
    int by1 = std::min(y1, y2) - grow_y, by2 = std::max(y1, y2) + grow_y;
    if (touched && ClipRect(&bx1, &by1, &bx2, &by2)) MarkChanged(bx1, by1, bx2, by2);
}

void SetTextSize(int n) { Surface.text_size = std::clamp(n, 1, kMaxTextSize); }

void DrawText(int x, int y, std::string_view text) {
    x = Pin16(x), y = Pin16(y);
    const int n = Surface.text_size;
    const uint8_t colour = Surface.pen_colour;
    int cell_x = x;
    touched = false;
    for (char ch : text) {
        const uint8_t* rows = GlyphRows(static_cast<uint8_t>(ch));
        if (rows != nullptr && cell_x < kScreenWidth && cell_x + 8 * n > 0 && y < kScreenHeight && y + 8 * n > 0) {
            for (int row = 0; row < 8; ++row) {
                for (int col = 0; col < 8; ++col) {
                    if ((rows[row] & (0x80 >> col)) == 0) continue;
                    int px = cell_x + col * n, py = y + row * n;
                    int qx1 = px, qy1 = py, qx2 = px + n - 1, qy2 = py + n - 1;
                    if (!ClipRect(&qx1, &qy1, &qx2, &qy2)) continue;
                    const size_t len = static_cast<size_t>(qx2 - qx1 + 1);
                    for (int yy = qy1; yy <= qy2; ++yy) {
                        uint8_t* row = &Surface.raster.pixel[yy][qx1];
                        for (size_t i = 0; i < len && !touched; ++i) touched = row[i] != colour;
                        std::memset(row, colour, len);
                    }
                }
            }
        }
        cell_x += 8 * n;
        if (cell_x >= kScreenWidth) break;
    }
    int bx1 = x, by1 = y, bx2 = std::min(cell_x, kScreenWidth) - 1, by2 = y + 8 * n - 1;
    if (touched && bx1 <= bx2 && ClipRect(&bx1, &by1, &bx2, &by2)) MarkChanged(bx1, by1, bx2, by2);
}
