// The fuel table's cells: see table_cells.h.
#include "log/table/table_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDefaultBins = 16;
// Sums of row times carry rounding errors: ten times 0.1 s adds up to a little under 1 s, and
// would make a cell weak at a limit of exactly 1 s.
constexpr double kWeakSlackS = 1e-9;

// Where a value falls among the centres: the one or two around it and the lower one's share.
struct Place {
    size_t low, high;
    double low_share;  // 1 for a value on a centre or beyond the ends
    size_t nearest;    // one exactly midway goes to the lower
};

Place PlaceOf(const std::vector<double>& bins, double v) {
    // The first centre greater than v, so a value on a centre has that centre below it. The
    // centres must be in increasing order.
    const size_t above = static_cast<size_t>(std::upper_bound(bins.begin(), bins.end(), v) - bins.begin());
    if (above == 0) return {0, 0, 1, 0};
    if (above == bins.size()) return {above - 1, above - 1, 1, above - 1};
    const double a = bins[above - 1], b = bins[above];
    // With centres 1000 and 1500, a v of 1100 gives the lower one a share of 400 / 500 = 0.8; 1250
    // is midway and its nearest is 1000. Increasing centres keep b - a above 0.
    return {above - 1, above, (b - v) / (b - a), v - a <= b - v ? above - 1 : above};
}

// The sums of one cell while the rows are read. Each row goes into both the timed and the plain
// sums, since whether the cell has any time is known only at the end.
struct Gathered {
    int64_t count = 0;
    double weight = 0, seconds = 0, value_sum = 0, target_sum = 0;
    double plain_weight = 0, plain_value = 0, plain_target = 0;  // for rows of no time
    std::vector<double> values;
};

void Add(Gathered& g, double share, double seconds, double value, double target) {
    // A row with no share in a cell must not raise its count or enter its median. FillGrid relies
    // on this for the corners it gives a share of 0.
    if (share <= 0) return;
    ++g.count;
    g.weight += share * seconds;
    g.seconds += share * seconds;
    g.value_sum += share * seconds * value;
    g.target_sum += share * seconds * target;
    g.plain_weight += share;
    g.plain_value += share * value;
    g.plain_target += share * target;
    g.values.push_back(value);
}

TableCell Figures(Gathered& g, const CellOptions& o) {
    TableCell cell;
    cell.count = g.count;
    cell.seconds = g.seconds;
    // Judged before the empty case returns, so an empty cell is weak too unless both limits are 0.
    cell.weak = g.count < o.min_count || g.seconds < o.min_time_s - kWeakSlackS;
    if (g.count == 0) {
        cell.mean = cell.median = cell.spread = cell.target = cell.error_pct = cell.factor = NAN;
        return cell;
    }
    const bool timed = g.weight > 0;
    // Rows without any time would make this 0 / 0, so the plain sums stand in for the timed ones.
    cell.mean = timed ? g.value_sum / g.weight : g.plain_value / g.plain_weight;
    cell.target = timed ? g.target_sum / g.weight : g.plain_target / g.plain_weight;
    // A mean of 15.4 against a target of 14.0 gives an error of 10 % and a factor of 1.1.
    cell.error_pct = (cell.mean - cell.target) / cell.target * 100;
    cell.factor = cell.mean / cell.target;
    std::vector<double>& v = g.values;
    const size_t n = v.size(), half = n / 2;
    // Puts the upper middle value at half with nothing greater before it. For an even count the
    // other middle value is then the greatest of the front part: 1, 2, 3, 4 gives (2 + 3) / 2 =
    // 2.5.
    std::nth_element(v.begin(), v.begin() + half, v.end());
    cell.median = v[half];
    if (n % 2 == 0) cell.median = (*std::max_element(v.begin(), v.begin() + half) + cell.median) / 2;
    double sum = 0;
    for (double x : v) sum += x;
    // Not cell.mean, which is weighted by time: the spread is taken around the plain mean of the
    // values.
    const double mean = sum / n;
    double squares = 0;
    for (double x : v) squares += (x - mean) * (x - mean);
    cell.spread = std::sqrt(squares / n);
    return cell;
}

}  // namespace

bool ParseBins(const std::string& text, std::vector<double>& bins, std::string& problem) {
    bins.clear();
    std::string previous;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // The number must reach the end of its item, so "15x" is refused, and so is the empty item
        // after a trailing comma.
        if (item.empty() || end != item.c_str() + item.size() || !std::isfinite(v)) {
            problem = "'" + item + "' is not a number";
            return false;
        }
        // Equal centres are refused as well, since PlaceOf divides by the distance between
        // neighbours.
        if (!bins.empty() && v <= bins.back()) {
            problem = "the centres must increase ('" + item + "' after '" + previous + "')";
            return false;
        }
        bins.push_back(v);
        previous = item;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (bins.size() < 2) {
        problem = "two centres or more are needed";
        return false;
    }
    return true;
}

double BinStep(const std::string& field) {
    if (NameHolds(field, "rpm")) return 100;
    for (const char* load : {"map", "load", "tps"}) {
        if (NameHolds(field, load)) return 5;
    }
    return 1;
}

std::vector<double> DefaultBins(const std::vector<double>& values, double step) {
    std::vector<double> bins;
    if (values.empty()) return bins;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    for (int i = 0; i < kDefaultBins; ++i) {
        // Dividing by 15 puts the first centre on the lowest value and the last on the highest.
        // From 800 to 1550 with a step of 100, the first three are 800, 850 and 900, rounded to
        // 800, 900 and 900; the repeated 900 is dropped. Equal values leave a single centre, which
        // PlaceOf can handle.
        const double v = *low + (*high - *low) * i / (kDefaultBins - 1);
        const double rounded = std::round(v / step) * step;
        if (bins.empty() || rounded > bins.back()) bins.push_back(rounded);
    }
    return bins;
}

void FillGrid(const TableColumns& c, const std::vector<uint8_t>& kept, const CellOptions& o, TableGrid& g) {
    const size_t nx = g.x_bins.size(), ny = g.y_bins.size();
    // Indexed y * nx + x, the order TableGrid::At reads the cells in.
    std::vector<Gathered> gathered(nx * ny);
    for (size_t row = 0; row < kept.size(); ++row) {
        if (!kept[row]) continue;
        const Place px = PlaceOf(g.x_bins, c.x[row]), py = PlaceOf(g.y_bins, c.y[row]);
        const double v = c.value[row], t = c.target[row], s = c.seconds[row];
        if (o.weights == TableWeights::kNearest) {
            Add(gathered[py.nearest * nx + px.nearest], 1, s, v, t);
            continue;
        }
        const size_t xs[2] = {px.low, px.high}, ys[2] = {py.low, py.high};
        // On a centre's end of the axis or beyond it, low and high are the same cell; the second
        // share is 0 there so that the row isn't counted twice.
        const double x_share[2] = {px.low_share, px.high == px.low ? 0 : 1 - px.low_share};
        const double y_share[2] = {py.low_share, py.high == py.low ? 0 : 1 - py.low_share};
        // The four shares add up to 1: 0.8 across and 0.5 up give 0.4, 0.1, 0.4 and 0.1.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) Add(gathered[ys[j] * nx + xs[i]], x_share[i] * y_share[j], s, v, t);
    }
    g.cells.clear();
    g.cells.reserve(nx * ny);
    for (Gathered& one : gathered) g.cells.push_back(Figures(one, o));
}
