// The fuel table as a picture: each cell coloured from rich to lean by its error against the
// target, its figure (as --show picks, weak ones in brackets) and its count written in it, the
// axes labelled with the centres, a legend of the colours; in the 16 PC colours and the
// display's 8 x 8 font, as the plot is.
//
//   HeatMap(grid, report)   the picture; its size follows the number of centres and the widest
//                           text (a 16 x 16 table is about 1000 x 560 pixels)
//   kHeatMapMostBins        the most centres on an axis it draws
//   HeatColour(error_pct)   the colour of a cell: red rich beyond -15 %, through yellow to green
//                           within 3 % of the target, through cyan to blue lean beyond +15 %
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/common/canvas.h"
#include "log/table/table_text.h"

inline constexpr size_t kHeatMapMostBins = 64;

Canvas HeatMap(const TableGrid& grid, const TableReport& report);
uint8_t HeatColour(double error_pct);
