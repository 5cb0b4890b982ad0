// A picture of any size in the 16 PC colours, for the plot: the display's surface is 640 x 480.
//
//   MakeCanvas(w, h, c)         w x h pixels of colour c
//   FillRect(k, x1, y1, x2, y2, c)   both corners included
//   DrawSegment(k, x1, y1, x2, y2, c)   a straight line, both ends included
//   DottedRow(k, x1, x2, y, c) / DottedColumn(k, x, y1, y2, c)   every other pixel from the first
//   DrawLabel(k, x, y, text, c) the text in the display's own 8 x 8 font, transparent
// Whatever falls outside the canvas is dropped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixel;  // row after row
};

Canvas MakeCanvas(int width, int height, uint8_t colour);
void FillRect(Canvas& k, int x1, int y1, int x2, int y2, uint8_t colour);
void DrawSegment(Canvas& k, int x1, int y1, int x2, int y2, uint8_t colour);
void DottedRow(Canvas& k, int x1, int x2, int y, uint8_t colour);
void DottedColumn(Canvas& k, int x, int y1, int y2, uint8_t colour);
void DrawLabel(Canvas& k, int x, int y, std::string_view text, uint8_t colour);
