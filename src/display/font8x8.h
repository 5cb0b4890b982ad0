// The built-in 8 x 8 font of the graphics surface, compiled into the program (no file at run time).
//
//   GlyphRows(c)   the 8 rows of character c, top row first; in each row bit 7 is the leftmost
//                  pixel. Printable ASCII (32..126) has glyphs; any other code gives nullptr
//                  and is drawn as an empty cell.
#pragma once

#include <cstdint>

const uint8_t* GlyphRows(uint8_t character);
