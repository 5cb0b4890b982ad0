// The fuel table as a picture: see table_heat_map.h.
#include "log/table/table_heat_map.h"

#include <algorithm>
#include <string>

#include "platform/pc_machine.h"

namespace {

constexpr uint8_t kGround = kPcBlack, kText = kPcWhite, kEmpty = kPcDarkGrey, kDark = kPcBlack;
// In pixels. A cell's height holds two lines of text, drawn at 5 and 17 below its top.
constexpr int kMargin = 8, kFont = 8, kCellHeight = 30, kGridTop = 52;

// A band starts where the one before it ends, so the table has to stay in ascending order of below
// for HeatColour's search to work.
struct Band {
    double below;  // error % under which the band lies
    uint8_t colour;
    const char* label;
};

// From rich to lean; the text on the light ones is dark.
constexpr Band kBands[] = {
    {-15, kPcRed, "< -15"},      {-8, kPcLightRed, "-15..-8"},  {-3, kPcYellow, "-8..-3"}, {3, kPcLightGreen, "+-3"},
    {8, kPcLightCyan, "+3..+8"}, {15, kPcLightBlue, "+8..+15"}, {1e300, kPcBlue, "> +15"},
};

// Has to follow kBands: a light colour added there but not here would get white text.
bool Light(uint8_t colour) {
    return colour == kPcLightRed || colour == kPcYellow || colour == kPcLightGreen || colour == kPcLightCyan;
}

int TextWidth(const std::string& s) { return kFont * static_cast<int>(s.size()); }

void Centred(Canvas& k, int left, int width, int y, const std::string& text, uint8_t colour) {
    DrawLabel(k, left + (width - TextWidth(text)) / 2, y, text, colour);
}

}  // namespace

// The upper edge belongs to the next band: -15 is light red, -3 is light green and 3 is already
// light cyan.
uint8_t HeatColour(double error_pct) {
    for (const Band& b : kBands) {
        if (error_pct < b.below) return b.colour;
    }
    // Reached when no comparison holds, as with NaN, which so gets the last band's colour.
    return kBands[std::size(kBands) - 1].colour;
}

// Works in two passes: all texts are made and measured first, because the canvas size and each
// column's position depend on the widest, and only then is anything drawn.
Canvas HeatMap(const TableGrid& g, const TableReport& r) {
    const size_t nx = g.x_bins.size(), ny = g.y_bins.size();
    // Filled in the order of g.cells and read back as y * nx + x, so the cells have to lie row by
    // row with x running fastest.
    std::vector<std::string> figures(nx * ny);
    int cell_width = 5 * kFont;
    int label_width = TextWidth(r.y_field);
    for (size_t i = 0; i < g.cells.size(); ++i) {
        const TableCell& c = g.cells[i];
        std::string t = CellText(c, r.show, r.lambda);
        // The brackets go on before measuring, so the column width allows for them.
        if (c.count > 0 && c.weak) t = "[" + t + "]";
        figures[i] = t;
        cell_width = std::max({cell_width, TextWidth(t), TextWidth(std::to_string(c.count))});
    }
    for (double x : g.x_bins) cell_width = std::max(cell_width, TextWidth(CentreText(x)));
    for (double y : g.y_bins) label_width = std::max(label_width, TextWidth(CentreText(y)));
    // One character more than the widest text, to keep neighbouring columns apart.
    cell_width += kFont;
    const int grid_left = kMargin + label_width + kFont;
    const int grid_width = cell_width * static_cast<int>(nx);
    const int grid_bottom = kGridTop + kCellHeight * static_cast<int>(ny);
    const std::string title = TitleText(r);
    const std::string note = "in each cell: the figure (in brackets under " + std::to_string(r.cells.min_count) +
                             " rows or " + CentreText(r.cells.min_time_s) + " s) and the rows";
    int legend_width = TextWidth("rich") + kFont;
    // The same step the drawing loop at the end makes for each band: a swatch and its gaps (2 *
    // kFont + 4), the label, then kFont. Change both together.
    for (const Band& b : kBands) legend_width += TextWidth(b.label) + 3 * kFont + 4;
    legend_width += TextWidth("lean  error %");
    const int width = std::max({grid_left + grid_width + kMargin, 2 * kMargin + TextWidth(title),
                                2 * kMargin + TextWidth(note), 2 * kMargin + legend_width});
    // Leaves 64 pixels under the grid: the x bins at 4, the field's name at 16 and the legend at
    // 48.
    const int height = grid_bottom + 4 * kFont + 2 * kMargin + 2 * kFont;
    Canvas k = MakeCanvas(width, height, kGround);

    DrawLabel(k, kMargin, kMargin, title, kText);
    DrawLabel(k, kMargin, kMargin + 14, note, kText);
    DrawLabel(k, kMargin, kGridTop - 14, r.y_field, kText);
    for (size_t y = 0; y < ny; ++y) {
        // The first y bin is at the bottom, so values rise upwards. With three bins grid_bottom is
        // 142: bin 0 has its top at 112 and bin 2 at 52, which is kGridTop.
        const int top = grid_bottom - kCellHeight * static_cast<int>(y + 1);
        const std::string label = CentreText(g.y_bins[y]);
        DrawLabel(k, grid_left - kFont - TextWidth(label), top + (kCellHeight - kFont) / 2, label, kText);
        for (size_t x = 0; x < nx; ++x) {
            const int left = grid_left + cell_width * static_cast<int>(x);
            const TableCell& c = g.At(x, y);
            // A cell without rows is grey whatever its error_pct holds, and gets no text.
            const uint8_t colour = c.count > 0 ? HeatColour(c.error_pct) : kEmpty;
            // Stops short of the next cell, so the black ground shows through as grid lines.
            FillRect(k, left, top, left + cell_width - 2, top + kCellHeight - 2, colour);
            if (c.count == 0) continue;
            const uint8_t ink = Light(colour) ? kDark : kText;
            Centred(k, left, cell_width - 1, top + 5, figures[y * nx + x], ink);
            Centred(k, left, cell_width - 1, top + 17, std::to_string(c.count), ink);
        }
    }
    for (size_t x = 0; x < nx; ++x)
        Centred(k, grid_left + cell_width * static_cast<int>(x), cell_width - 1, grid_bottom + 4,
                CentreText(g.x_bins[x]), kText);
    Centred(k, grid_left, grid_width, grid_bottom + 4 + 12, r.x_field, kText);

    // The legend: the colours from rich to lean with the error % each stands for.
    int x = kMargin;
    // Measured up from the canvas's bottom edge, so it depends on the room height leaves under the
    // axis texts.
    const int y = height - kMargin - kFont;
    DrawLabel(k, x, y, "rich", kText);
    x += TextWidth("rich") + kFont;
    for (const Band& b : kBands) {
        FillRect(k, x, y - 1, x + 2 * kFont - 2, y + kFont, b.colour);
        DrawLabel(k, x + 2 * kFont + 2, y, b.label, kText);
        x += 2 * kFont + 4 + TextWidth(b.label) + kFont;
    }
    DrawLabel(k, x, y, "lean  error %", kText);
    return k;
}
