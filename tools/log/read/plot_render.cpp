// The picture of a drive: see plot_render.h.
#include "log/read/plot_render.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/printable_text.h"
#include "link/frame_receiver.h"
#include "log/read/reading_texts.h"
#include "platform/mul_div.h"
#include "platform/pc_machine.h"

namespace {

// The display's colours: blue ground, white text, yellow readings; the rest of the 16 for the
// parts the display has no counterpart of.
constexpr uint8_t kGround = kPcBlue, kText = kPcWhite, kGrid = kPcLightGrey, kMixture = kPcYellow,
                  kSupply = kPcLightGreen;
constexpr uint8_t kWarmupShade = kPcGreen, kOfflineShade = kPcDarkGrey, kOverlay = kPcLightMagenta;

// Pixel positions, y growing downwards. The side margins take 72 pixels, so a picture 1280 wide
// has 1208 plot columns and the narrowest, 320, has 248.
constexpr int kLeft = 56, kRight = 16;
constexpr int kMixTop = 28, kMixBottom = 328;
constexpr int kSupplyTop = 352, kSupplyBottom = 424;
constexpr int kTimeLabelY = 432, kLegendY = 460;
// In tenths of a volt: the lower panel runs from 10 to 16 V.
constexpr int kSupplyLowTenths = 100, kSupplyHighTenths = 160;

// For the air-fuel ratio, {100, 220, 5, 20, 1} means 10.0 to 22.0 with a line every 0.5 and a
// label every 2.0.
struct Scale {
    int low, high;  // readout units (tenths of air-fuel, hundredths of lambda) at the bottom, top
    int grid;       // a grid line every so many units
    int label;      // and a label every so many
    int decimals;
};

// Values off the scale are drawn on its edge, and high must be above low. On 100..220 between y
// 328 and 28, 147 gives 47 * 300 / 120 = 117, so y = 211.
int ToY(int value, int low, int high, int top, int bottom) {
    value = std::clamp(value, low, high);
    return bottom - static_cast<int>(static_cast<int64_t>(value - low) * (bottom - top) / (high - low));
}

// Splits a non-negative whole number: 147 with one decimal is "14.7", 105 with two is "1.05".
// Without the %02d the latter would read "1.5".
std::string UnitsText(int value, int decimals) {
    char text[16];
    if (decimals == 1) std::snprintf(text, sizeof text, "%d.%d", value / 10, value % 10);
    else std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
    return text;
}

// 3725 s reads "1:02:05" with hours and "62:05" without.
std::string TimeLabel(int64_t s, bool hours) {
    char text[48];
    if (hours)
        std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", s / 3600, static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60));
    else std::snprintf(text, sizeof text, "%" PRId64 ":%02d", s / 60, static_cast<int>(s % 60));
    return text;
}

struct Window {
    int64_t from_us, span_us;
    int plot_width;
    // Maps the window linearly onto the columns: 30 s into a 60 s window 1208 columns wide is 56 +
    // 604 = 660. The window's very end maps one past the last column, so callers that index or
    // draw readings pull it back.
    int X(int64_t t) const { return kLeft + static_cast<int>(MulDiv(t - from_us, plot_width, span_us)); }
};

Window WindowOf(const PlotOptions& o) {
    // A span of at least 1 us keeps X from dividing by zero.
    return {o.from_us, std::max<int64_t>(1, o.to_us - o.from_us), o.width - kLeft - kRight};
}

constexpr const char* kWarmupName = "WARM-UP";
constexpr const char* kOfflineName = "OFFLINE";

// The first and last column a span shades, false when it lies outside the window.
bool SpanColumns(const Window& f, const TimeSpan& s, int& x1, int& x2) {
    // Spans that only touch the window, ending at its start or starting at its end, are outside.
    if (s.to_us <= f.from_us || s.from_us >= f.from_us + f.span_us) return false;
    x1 = std::max(kLeft, f.X(s.from_us));
    // The span's end is exclusive, hence the - 1. A span shorter than a column still shades one:
    // with both ends at x 100, max(100, 99) gives 100.
    x2 = std::min(kLeft + f.plot_width - 1, std::max(x1, f.X(s.to_us) - 1));
    return true;
}

// Runs during the walk and only sets flags; the shading itself waits for FinishPlot. Columns are
// indexed from 0, so kLeft comes off each x.
void NoteSpan(Plot& p, const TimeSpan& s, bool offline) {
    const Window f = WindowOf(p.o);
    int x1 = 0, x2 = 0;
    if (!SpanColumns(f, s, x1, x2)) return;
    for (int x = x1; x <= x2; ++x) (offline ? p.columns[x - kLeft].offline : p.columns[x - kLeft].warmup) = true;
    // Spans of a kind never overlap, so neither do the names of those wide enough to show one.
    const int text_width = 8 * static_cast<int>(std::char_traits<char>::length(offline ? kOfflineName : kWarmupName));
    // Both names have seven letters, 56 pixels, so a span needs 60 columns to be named. The width
    // tested is the part inside the window.
    if (x2 - x1 + 1 >= text_width + 4) (offline ? p.offline_labels : p.warmup_labels).push_back(x1);
}

void ShadeColumns(Canvas& k, const Plot& p, bool offline) {
    const char* name = offline ? kOfflineName : kWarmupName;
    const uint8_t colour = offline ? kOfflineShade : kWarmupShade;
    for (size_t c = 0; c < p.columns.size(); ++c) {
        if (!(offline ? p.columns[c].offline : p.columns[c].warmup)) continue;
        const int x = kLeft + static_cast<int>(c);
        FillRect(k, x, kMixTop, x, kMixBottom, colour);
        FillRect(k, x, kSupplyTop, x, kSupplyBottom, colour);
    }
    // Names come after the whole loop, or the fill of later columns would cover them.
    for (int x : offline ? p.offline_labels : p.warmup_labels) DrawLabel(k, x + 2, kMixTop + 2, name, kText);
}

void DrawTimeGrid(Canvas& k, const Window& f) {
    static const int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                     600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const int64_t span_s = std::max<int64_t>(1, f.span_us / 1000000);
    // A line every 80 pixels or more: past the longest step, whole days.
    const int64_t least = (80 * span_s + f.plot_width - 1) / f.plot_width;
    // The fallback for when no listed step is long enough: least rounded up to whole days, so
    // 100000 s becomes 172800.
    int64_t step = (least + 86399) / 86400 * 86400;
    // The list must stay ascending, as the first step that is long enough wins. For 600 s over
    // 1208 columns least is 40, so the step is 60 s, about 120 pixels.
    for (int64_t s : kSteps) {
        if (s >= least) {
            step = s;
            break;
        }
    }
    // Decided once from the window's end, so that one picture does not mix the two label forms.
    const bool hours = f.from_us + f.span_us >= int64_t{3600} * 1000000;
    // The first multiple of step at or after the start: from 65 s with a step of 30 it is 90.
    const int64_t first = (f.from_us + step * 1000000 - 1) / (step * 1000000) * step;
    for (int64_t s = first; s * 1000000 <= f.from_us + f.span_us; s += step) {
        const int x = f.X(s * 1000000);
        DottedColumn(k, x, kMixTop, kMixBottom, kGrid);
        DottedColumn(k, x, kSupplyTop, kSupplyBottom, kGrid);
        const std::string label = TimeLabel(s, hours);
        const int w = 8 * static_cast<int>(label.size());
        // Centred on its line, but moved inwards where it would run off the picture.
        DrawLabel(k, std::clamp(x - w / 2, 0, k.width - w), kTimeLabelY, label, kText);
    }
}

// Another log's channel over the mixture: each column's range, joined to the next column's.
void DrawOverlay(Canvas& k, const Window& f, const PlotOptions& o) {
    // Two passes over the same points: the first finds the range that the second needs for
    // scaling, so both must skip the same ones. A value unequal to itself is NaN.
    double low = 0, high = 0;
    bool any = false;
    for (const OverlayPoint& p : *o.overlay) {
        if (p.time_us < o.from_us || p.time_us > o.to_us || p.value != p.value) continue;
        low = any ? std::min(low, p.value) : p.value;
        high = any ? std::max(high, p.value) : p.value;
        any = true;
    }
    if (!any) return;
    // A channel that never changes would divide by zero; with a range of 1 it runs flat along the
    // bottom.
    const double range = high > low ? high - low : 1;
    // The lowest value lands on kMixBottom and the highest on kMixTop; the 0.5 rounds to the
    // nearest pixel.
    auto y = [&](double v) { return kMixBottom - static_cast<int>((v - low) / range * (kMixBottom - kMixTop) + 0.5); };
    // A last_x of -1 means nothing is drawn yet, so the first point becomes a segment onto itself.
    int last_x = -1, last_y = 0;
    for (const OverlayPoint& p : *o.overlay) {
        if (p.time_us < o.from_us || p.time_us > o.to_us || p.value != p.value) continue;
        const int x = std::min(kLeft + f.plot_width - 1, f.X(p.time_us));
        DrawSegment(k, last_x < 0 ? x : last_x, last_x < 0 ? y(p.value) : last_y, x, y(p.value), kOverlay);
        last_x = x, last_y = y(p.value);
    }
    char range_text[64];
    std::snprintf(range_text, sizeof range_text, " %.6g..%.6g", low, high);
    const std::string label = o.overlay_name + range_text;
    // Set flush with the plot's right edge by counting 8 pixels a character.
    DrawLabel(k, kLeft + f.plot_width - 8 * static_cast<int>(label.size()), 18, label, kOverlay);
}

}  // namespace

// Must run before the walk, since the callbacks index the columns sized here. The header is kept
// by address and must outlive FinishPlot; the options are copied, but the overlay inside them
// stays a pointer.
void StartPlot(Plot& p, const CaptureHeader& header, const PlotOptions& o) {
    p.o = o;
    p.header = &header;
    p.clock = HeaderClock(header);
    p.columns.assign(WindowOf(o).plot_width, PlotColumn{});
    p.warmup_labels.clear();
    p.offline_labels.clear();
}

static bool PlotRow(void* context, const DecodedRow& row) {
    Plot& p = *static_cast<Plot*>(context);
    // A skipped row adds nothing to the supply trace either, so a column holding only such rows
    // stays empty.
    if (row.status != RowStatus::kOk || row.bytes[1] == kWarmupAfr) return true;
    if (row.time_us < p.o.from_us || row.time_us > p.o.to_us) return true;
    const FrameTexts& t = ReadingTexts();
    const Window f = WindowOf(p.o);
    // A row exactly at to_us passes the check above and would index one past the end; min puts it
    // in the last column.
    const int c = std::min(f.plot_width - 1, f.X(row.time_us) - kLeft);
    const int value = p.o.lambda ? t.lambda_hundredths[row.bytes[1]] : t.afr_tenths[row.bytes[1]];
    const int supply = t.supply_tenths[row.bytes[2]];
    PlotColumn& col = p.columns[c];
    // The first reading sets every figure, because the zeros a column starts with would otherwise
    // pull its low down to 0.
    if (!col.any) {
        col.low = col.high = col.first = col.last = value;
        col.supply_low = col.supply_high = col.supply_first = col.supply_last = supply;
        col.first_us = col.last_us = row.time_us;
        col.any = true;
        return true;
    }
    col.low = std::min(col.low, value);
    col.high = std::max(col.high, value);
    // first and first_us keep the first reading's figures, so first and last are right only if
    // rows arrive in time order.
    col.last = value;
    col.supply_low = std::min(col.supply_low, supply);
    col.supply_high = std::max(col.supply_high, supply);
    col.supply_last = supply;
    col.last_us = row.time_us;
    return true;
}

// The lambdas capture nothing and reach the plot through context, so p must not move or end while
// the sink is in use.
FrameSink PlotSink(Plot& p) {
    FrameSink sink;
    sink.context = &p;
    sink.row = PlotRow;
    sink.warmup = [](void* c, const TimeSpan& s) { NoteSpan(*static_cast<Plot*>(c), s, false); };
    sink.offline = [](void* c, const TimeSpan& s) { NoteSpan(*static_cast<Plot*>(c), s, true); };
    return sink;
}

// The order of drawing is the layering: shading, grid, traces, overlay, then titles and legend.
// Anything moved earlier may be painted over by what follows.
Canvas FinishPlot(Plot& p) {
    const PlotOptions& o = p.o;
    Canvas k = MakeCanvas(o.width, kPlotHeight, kGround);
    const Window f = WindowOf(o);
    const Scale scale = o.lambda ? Scale{60, 150, 5, 10, 2} : Scale{100, 220, 5, 20, 1};
    const int right = kLeft + f.plot_width - 1;

    ShadeColumns(k, p, false);
    // Painted second, so a column flagged as both shows as offline.
    ShadeColumns(k, p, true);

    // The mixture grid and its labels.
    for (int v = scale.low; v <= scale.high; v += scale.grid) {
        const int y = ToY(v, scale.low, scale.high, kMixTop, kMixBottom);
        DottedRow(k, kLeft, right, y, kGrid);
        // Counted from the scale's low end: on the air-fuel scale 100, 120 and so on to 220 get a
        // label, and the lines between stay bare.
        if ((v - scale.low) % scale.label == 0) {
            const std::string label = UnitsText(v, scale.decimals);
            // Ends 4 pixels left of the plot; y - 4 centres the 8-pixel letters on the line.
            DrawLabel(k, kLeft - 4 - 8 * static_cast<int>(label.size()), y - 4, label, kText);
        }
    }
    // Lines at 10, 12, 14 and 16 V; 12 V lies at 424 - 20 * 72 / 60 = 400.
    for (int v = kSupplyLowTenths; v <= kSupplyHighTenths; v += 20) {
        const int y = ToY(v, kSupplyLowTenths, kSupplyHighTenths, kSupplyTop, kSupplyBottom);
        DottedRow(k, kLeft, right, y, kGrid);
        const std::string label = std::to_string(v / 10);
        DrawLabel(k, kLeft - 4 - 8 * static_cast<int>(label.size()), y - 4, label, kText);
    }
    DrawTimeGrid(k, f);

    // Each column's range of readouts, joined to its neighbours.
    const std::vector<PlotColumn>& columns = p.columns;
    auto mix = [&](int v) { return ToY(v, scale.low, scale.high, kMixTop, kMixBottom); };
    auto sup = [&](int v) { return ToY(v, kSupplyLowTenths, kSupplyHighTenths, kSupplyTop, kSupplyBottom); };
    int previous = -1;
    for (int c = 0; c < f.plot_width; ++c) {
        const PlotColumn& col = columns[c];
        // previous stays put over empty columns, so a short recording on a wide picture still gets
        // a joined line.
        if (!col.any) continue;
        const int x = kLeft + c;
        // Neighbouring readings are joined, unless the display went offline between them.
        if (previous >= 0 && col.first_us - columns[previous].last_us <= kFrameGapUs) {
            const PlotColumn& q = columns[previous];
            // Runs from the earlier column's last reading to this one's first, the two that are
            // neighbours in time.
            DrawSegment(k, kLeft + previous, mix(q.last), x, mix(col.first), kMixture);
            DrawSegment(k, kLeft + previous, sup(q.supply_last), x, sup(col.supply_first), kSupply);
        }
        // Low to high as a vertical stroke keeps a single-frame spike visible; one lone reading
        // gives a dot.
        DrawSegment(k, x, mix(col.low), x, mix(col.high), kMixture);
        DrawSegment(k, x, sup(col.supply_low), x, sup(col.supply_high), kSupply);
        previous = c;
    }

    if (o.overlay != nullptr) DrawOverlay(k, f, o);

    // Titles and the legend.
    DrawLabel(k, kLeft, 8,
              (o.lambda ? "LAMBDA   " : "AIR-FUEL RATIO   ") + WallClockText(p.clock, o.from_us) + "   " +
                  PrintableText(p.header->device),
              kText);
    DrawLabel(k, kLeft, kSupplyTop - 14, "SUPPLY V", kSupply);
    FillRect(k, kLeft, kLegendY, kLeft + 11, kLegendY + 7, kWarmupShade);
    DrawLabel(k, kLeft + 16, kLegendY, kWarmupName, kText);
    FillRect(k, kLeft + 96, kLegendY, kLeft + 107, kLegendY + 7, kOfflineShade);
    DrawLabel(k, kLeft + 112, kLegendY, kOfflineName, kText);
    return k;
}
