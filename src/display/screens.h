// The static screens and the chart grid, drawn over the whole surface.
//
//   DrawAfrScreen()     the air-fuel screen: wipes the surface blue, frame, title band, captions,
//                       key hints, "A F R" and the big decimal point after the second digit
//   DrawLambdaScreen()  the lambda screen: the same with "LAMBDA" and the point after the first
//   DrawChartGrid()     yellow grid (x 60..600, y 160..440: rows every 40 pixels with ticks,
//                       dotted half rows) and white labels of the current units; draws over
//                       whatever is there and leaves pen 15, solid 1-pixel lines, text size 1
// After either screen: pen 15, solid 1-pixel lines, fill 1, text size 2. They change no
// program variable.
#pragma once

inline constexpr char kBanner[] = "Wideband Air Fuel Monitor V2.6";  // 30 characters

void DrawAfrScreen();
void DrawLambdaScreen();
void DrawChartGrid();
