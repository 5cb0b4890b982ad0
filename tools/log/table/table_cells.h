// The fuel table's cells: its axes, and what each cell's rows say of the mixture.
//
//   ParseBins(text, bins, problem)   "500,1000,1500": the cell centres, increasing, two or more
//   BinStep(field)        what default centres are rounded to: 100 for engine speed (a name
//                         holding "rpm"), 5 for load and throttle (MAP, Load, FuelLoad, TPS), else 1
//   DefaultBins(values, step)   16 centres evenly from the lowest to the highest value, each
//                         rounded to step (half away from zero); those that fall together once
//   FillGrid(c, kept, o, g)     the cells of g.x_bins by g.y_bins from the kept rows
// A row counts for its nearest centre on each axis (one exactly midway for the lower, one beyond
// the ends for the end); with bilinear weights it is spread over the four centres around it by
// distance, and a cell's count is the rows that touch it. A row weighs the time it stands for (times
// its bilinear weight): mean and target are means by that weight, error % and factor come from
// those two; median and spread (the population standard deviation) are of the rows' values,
// unweighted. A cell whose rows stand for no time at all weighs them by their bilinear weights.
// A cell under o.min_count rows or o.min_time_s seconds is weak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/table/table_rows.h"

enum class TableWeights { kNearest, kBilinear };

struct CellOptions {
    TableWeights weights = TableWeights::kNearest;
    int64_t min_count = 3;
    double min_time_s = 0.5;
};

struct TableCell {
    int64_t count = 0;  // 0: an empty cell, whose figures are NaN
    double seconds = 0;
    double mean = 0, median = 0, spread = 0, target = 0, error_pct = 0, factor = 0;
    bool weak = false;
};

struct TableGrid {
    std::vector<double> x_bins, y_bins;
    std::vector<TableCell> cells;  // x_bins.size() a row, from the lowest y up
    const TableCell& At(size_t x, size_t y) const { return cells[y * x_bins.size() + x]; }
};

bool ParseBins(const std::string& text, std::vector<double>& bins, std::string& problem);
double BinStep(const std::string& field);
std::vector<double> DefaultBins(const std::vector<double>& values, double step);
void FillGrid(const TableColumns& c, const std::vector<uint8_t>& kept, const CellOptions& o, TableGrid& g);
