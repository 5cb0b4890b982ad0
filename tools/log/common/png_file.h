// Pictures in the 16 PC colours as PNG files, for uego-log's plot and screen and for the tests.
//
//   WritePcPng(out, w, h, pixels, background)  w x h colour numbers (0..15, row after row) as a
//                                              palette PNG on out; colour 0 takes the look of
//                                              colour background, as on the display. False when
//                                              libpng or the stream fails.
#pragma once

#include <cstdint>
#include <cstdio>

bool WritePcPng(FILE* out, int width, int height, const uint8_t* pixels, int background);
