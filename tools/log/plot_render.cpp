// The picture of a drive: see plot_render.h.
#include "plot_render.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "link/frame_receiver.h"
#include "reading_texts.h"

namespace {

// The display's colours: blue ground, white text, yellow readings; the rest of the 16 for the
// parts the display has no counterpart of.
constexpr uint8_t kGround = 1, kText = 15, kGrid = 7, kMixture = 14, kSupply = 10;
constexpr uint8_t kWarmupShade = 2, kOfflineShade = 8;

constexpr int kLeft = 56, kRight = 16;
constexpr int kMixTop = 28, kMixBottom = 328;
constexpr int kSupplyTop = 352, kSupplyBottom = 424;
constexpr int kTimeLabelY = 432, kLegendY = 460;
constexpr int kSupplyLowTenths = 100, kSupplyHighTenths = 160;

struct Scale {
    int low, high;  // readout units (tenths of air-fuel, hundredths of lambda) at the bottom, top
    int grid;       // a grid line every so many units
    int label;      // and a label every so many
    int decimals;
};

int ToY(int value, int low, int high, int top, int bottom) {
    value = std::clamp(value, low, high);
    return bottom - static_cast<int>(static_cast<int64_t>(value - low) * (bottom - top) / (high - low));
}

std::string UnitsText(int value, int decimals) {
    char text[16];
    if (decimals == 1) std::snprintf(text, sizeof text, "%d.%d", value / 10, value % 10);
    else std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
    return text;
}

std::string TimeLabel(int64_t s, bool hours) {
    char text[48];
    if (hours) std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", s / 3600, static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    else std::snprintf(text, sizeof text, "%" PRId64 ":%02d", s / 60, static_cast<int>(s % 60));
    return text;
}

struct Column {
    int low = 0, high = 0, first = 0, last = 0;
    int supply_low = 0, supply_high = 0, supply_first = 0, supply_last = 0;
    int64_t first_us = 0, last_us = 0;
    bool any = false;
};

struct Window {
    int64_t from_us, span_us;
    int plot_width;
    int X(int64_t t) const {
        return kLeft + static_cast<int>(static_cast<__int128>(t - from_us) * plot_width / span_us);
    }
};

void ShadeSpans(Canvas& k, const Window& f, const std::vector<TimeSpan>& spans, uint8_t colour, const char* name) {
    for (const TimeSpan& s : spans) {
        if (s.to_us <= f.from_us || s.from_us >= f.from_us + f.span_us) continue;
        const int x1 = std::max(kLeft, f.X(s.from_us));
        const int x2 = std::min(kLeft + f.plot_width - 1, std::max(x1, f.X(s.to_us) - 1));
        FillRect(k, x1, kMixTop, x2, kMixBottom, colour);
        FillRect(k, x1, kSupplyTop, x2, kSupplyBottom, colour);
        const int text_width = 8 * static_cast<int>(std::char_traits<char>::length(name));
        if (x2 - x1 + 1 >= text_width + 4) DrawLabel(k, x1 + 2, kMixTop + 2, name, kText);
    }
}

void DrawTimeGrid(Canvas& k, const Window& f) {
    static const int64_t kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const int64_t span_s = std::max<int64_t>(1, f.span_us / 1000000);
    int64_t step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
    for (int64_t s : kSteps) {
        if (s * f.plot_width >= 80 * span_s) {
            step = s;
            break;
        }
    }
    const bool hours = f.from_us + f.span_us >= int64_t{3600} * 1000000;
    const int64_t first = (f.from_us + step * 1000000 - 1) / (step * 1000000) * step;
    for (int64_t s = first; s * 1000000 <= f.from_us + f.span_us; s += step) {
        const int x = f.X(s * 1000000);
        DottedColumn(k, x, kMixTop, kMixBottom, kGrid);
        DottedColumn(k, x, kSupplyTop, kSupplyBottom, kGrid);
        const std::string label = TimeLabel(s, hours);
        const int w = 8 * static_cast<int>(label.size());
        DrawLabel(k, std::clamp(x - w / 2, 0, k.width - w), kTimeLabelY, label, kText);
    }
}

}  // namespace

Canvas RenderPlot(const DecodedCapture& d, const PlotOptions& o) {
    Canvas k = MakeCanvas(o.width, kPlotHeight, kGround);
    const Window f{o.from_us, std::max<int64_t>(1, o.to_us - o.from_us), o.width - kLeft - kRight};
    const Scale scale = o.lambda ? Scale{60, 150, 5, 10, 2} : Scale{100, 220, 5, 20, 1};
    const int right = kLeft + f.plot_width - 1;

    ShadeSpans(k, f, d.warmup, kWarmupShade, "WARM-UP");
    ShadeSpans(k, f, d.offline, kOfflineShade, "OFFLINE");

    // The mixture grid and its labels.
    for (int v = scale.low; v <= scale.high; v += scale.grid) {
        const int y = ToY(v, scale.low, scale.high, kMixTop, kMixBottom);
        DottedRow(k, kLeft, right, y, kGrid);
        if ((v - scale.low) % scale.label == 0) {
            const std::string label = UnitsText(v, scale.decimals);
            DrawLabel(k, kLeft - 4 - 8 * static_cast<int>(label.size()), y - 4, label, kText);
        }
    }
    for (int v = kSupplyLowTenths; v <= kSupplyHighTenths; v += 20) {
        const int y = ToY(v, kSupplyLowTenths, kSupplyHighTenths, kSupplyTop, kSupplyBottom);
        DottedRow(k, kLeft, right, y, kGrid);
        const std::string label = std::to_string(v / 10);
        DrawLabel(k, kLeft - 4 - 8 * static_cast<int>(label.size()), y - 4, label, kText);
    }
    DrawTimeGrid(k, f);

    // Gather each column's range of readouts, then draw them joined.
    const FrameTexts& t = ReadingTexts();
    std::vector<Column> columns(f.plot_width);
    for (const DecodedRow& row : d.rows) {
        if (row.status != RowStatus::kOk || row.bytes[1] == kWarmupAfr) continue;
        if (row.time_us < o.from_us || row.time_us > o.to_us) continue;
        const int c = std::min(f.plot_width - 1, f.X(row.time_us) - kLeft);
        const int value = o.lambda ? t.lambda_hundredths[row.bytes[1]] : t.afr_tenths[row.bytes[1]];
        const int supply = t.supply_tenths[row.bytes[2]];
        Column& col = columns[c];
        if (!col.any) {
            col = {value, value, value, value, supply, supply, supply, supply, row.time_us, row.time_us, true};
            continue;
        }
        col.low = std::min(col.low, value);
        col.high = std::max(col.high, value);
        col.last = value;
        col.supply_low = std::min(col.supply_low, supply);
        col.supply_high = std::max(col.supply_high, supply);
        col.supply_last = supply;
        col.last_us = row.time_us;
    }
    auto mix = [&](int v) { return ToY(v, scale.low, scale.high, kMixTop, kMixBottom); };
    auto sup = [&](int v) { return ToY(v, kSupplyLowTenths, kSupplyHighTenths, kSupplyTop, kSupplyBottom); };
    int previous = -1;
    for (int c = 0; c < f.plot_width; ++c) {
        const Column& col = columns[c];
        if (!col.any) continue;
        const int x = kLeft + c;
        // Neighbouring readings are joined, unless the display went offline between them.
        if (previous >= 0 && col.first_us - columns[previous].last_us <= kFrameGapUs) {
            const Column& p = columns[previous];
            DrawSegment(k, kLeft + previous, mix(p.last), x, mix(col.first), kMixture);
            DrawSegment(k, kLeft + previous, sup(p.supply_last), x, sup(col.supply_first), kSupply);
        }
        DrawSegment(k, x, mix(col.low), x, mix(col.high), kMixture);
        DrawSegment(k, x, sup(col.supply_low), x, sup(col.supply_high), kSupply);
        previous = c;
    }

    // Titles and the legend.
    DrawLabel(k, kLeft, 8, (o.lambda ? "LAMBDA   " : "AIR-FUEL RATIO   ") + WallClockText(d.header, o.from_us) + "   " + d.header.device,
              kText);
    DrawLabel(k, kLeft, kSupplyTop - 14, "SUPPLY V", kSupply);
    FillRect(k, kLeft, kLegendY, kLeft + 11, kLegendY + 7, kWarmupShade);
    DrawLabel(k, kLeft + 16, kLegendY, "WARM-UP", kText);
    FillRect(k, kLeft + 96, kLegendY, kLeft + 107, kLegendY + 7, kOfflineShade);
    DrawLabel(k, kLeft + 112, kLegendY, "OFFLINE", kText);
    return k;
}
