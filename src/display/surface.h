// The graphics surface: the 640 x 480 raster of colour numbers 0..15 and its ten operations.
//
//   OpenSurface()            0 when the surface can be shown; resets the drawing state to pen 15,
//                            solid 1-pixel lines, fill 15, text size 1
//   CloseSurface()           the picture goes away (text mode again); non-zero when the
//                            display had been lost under it
//   SetBackground(c)         colour 0 takes the look of colour c
//   SetPenColour(c)          colour of later lines and texts
//   SetLineMode(style, t)    solid or dotted (2 on, 2 off from the first point); 1 or 3 pixels,
//                            3 being the line plus copies shifted up and down (mostly horizontal
//                            lines) or left and right (mostly vertical ones)
//   SetFillColour(c)         colour of FillBar
//   FillBar(x1, y1, x2, y2)  the rectangle, both corners included
//   DrawLine(x1, y1, x2, y2) both end points included
//   SetTextSize(n)           8 x 8 font, each font pixel an n x n block, cells 8n apart
//   DrawText(x, y, text)     transparent: only the glyphs' set pixels are painted
// Whatever would fall off the surface is dropped. Every operation widens the raster's changed
// area, which the platform uses to show only what changed. Surface is written only here (the
// platform empties its raster's changed list, see platform.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

enum class LineStyle : uint8_t { kSolid, kDotted };

struct GraphicsSurface {
    ScreenRaster raster;
    uint8_t pen_colour;
    LineStyle line_style;
    int line_thickness;
    uint8_t fill_colour;
    int text_size;
};

extern GraphicsSurface Surface;

void ResetSurface();  // the zeroed start state: all colour 0, nothing changed

int OpenSurface();
int CloseSurface();
void SetBackground(int colour);
void SetPenColour(int colour);
void SetLineMode(LineStyle style, int thickness);
void SetFillColour(int colour);
void FillBar(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
void SetTextSize(int n);
void DrawText(int x, int y, std::string_view text);
