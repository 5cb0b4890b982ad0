// The fuel table as text: the grid a tuner reads, CSV and JSON for other programs.
//
//   CentreText(v)        a centre (or any limit the user gave) as short as it goes: "1500", "62.5"
//   CellText(cell, show, lambda)   the figure --show picks, as the grid and the heat map write
//                        it: error % signed with one decimal ("+4.2"), the mean air-fuel ratio
//                        with two ("14.65"), lambda with three ("0.997"), the factor with three,
//                        the count, the seconds with one; "" for an empty cell
//   TitleText(report)    what is shown, against what target, in one line; the log's field names
//                        in it, in the grid and in the filters' lines as PrintableText has them
//   GridText(grid, report)   rows the y centres (highest at the top), columns the x centres,
//                        weak cells in brackets, empty ones ".", then the rows the filters took
//   CsvText(grid, report)    one line per cell: x, y, count, seconds, mean, median, spread,
//                        target, error %, factor, weak (empty cells with a count of 0 and no
//                        figures)
//   JsonText(grid, report)   the same cells and the filters' counts as one object
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/table/table_cells.h"

enum class TableShow { kError, kAfr, kLambda, kFactor, kCount, kTime };

struct FilterLine {
    std::string name, fields;  // fields: those the filter reads, "" when the log has none of them
    bool applies = false;
    int64_t rows = 0;
};

struct TableReport {
    std::string value_field, x_field, y_field;
    std::string target_field;  // "" for a constant target
    double target_constant = 0;
    bool target_by_default = false;  // the log has no target field: the constant is ours
    bool lambda = false;
    TableShow show = TableShow::kError;
    CellOptions cells;
    int64_t rows = 0, accepted = 0;
    double seconds = 0, accepted_seconds = 0;
    std::vector<FilterLine> filters;
};

std::string CentreText(double v);
std::string CellText(const TableCell& cell, TableShow show, bool lambda);
std::string TitleText(const TableReport& report);
std::string GridText(const TableGrid& grid, const TableReport& report);
std::string CsvText(const TableGrid& grid, const TableReport& report);
std::string JsonText(const TableGrid& grid, const TableReport& report);
