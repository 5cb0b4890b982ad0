// Placing an ECU log's rows on the capture's clock: see merge_align.h.
#include "merge_align.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pearson's correlation of the pairs where both are numbers; NaN marks a missing value.
struct Sums {
    double n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    void Add(double a, double b) { n += 1, x += a, y += b, xx += a * a, yy += b * b, xy += a * b; }
    double Correlation() const {
        const double vx = n * xx - x * x, vy = n * yy - y * y;
        if (n < 2 || vx <= 0 || vy <= 0) return 0;
        return (n * xy - x * y) / std::sqrt(vx * vy);
    }
};

// Our air-fuel ratio at a capture time, NaN when the display showed none.
double OurAfr(const ReadingTrack& track, double capture_s) {
    const WidebandReading r = ReadingAt(track, std::llround(capture_s * 1e6));
    return r.offline || r.warmup ? NAN : r.afr_tenths;
}

double EcuStart(const EcuLog& log) { return log.times_s.empty() ? 0 : log.times_s.front(); }

// The correlation at the row times themselves, for the final step.
Sums RowSums(const EcuLog& log, const std::vector<double>& ref, const ReadingTrack& track, double offset_s,
             double lag_s) {
    Sums s;
    const double start = EcuStart(log);
    for (size_t i = 0; i < ref.size(); ++i) {
        if (std::isnan(ref[i])) continue;
        const double x = OurAfr(track, log.times_s[i] - start + offset_s + lag_s);
        if (!std::isnan(x)) s.Add(x, ref[i]);
    }
    return s;
}

}  // namespace

int64_t CaptureUs(const Alignment& a, double ecu_s) { return std::llround((ecu_s + a.offset_s + a.lag_s) * 1e6); }

bool WallOffset(const EcuLog& log, const CaptureClock& clock, double& offset_s) {
    if (!log.has_start) return false;
    // The capture's start on its clock as last set: a clock set during the drive (by the
    // network, on a board without a real-time clock) moved its start time too.
    offset_s = static_cast<double>(log.start_unix_us - (clock.wall_unix_us - clock.at_us)) / 1e6;
    return true;
}

double RowSpacing(const EcuLog& log) {
    std::vector<double> steps;
    steps.reserve(log.times_s.size());
    for (size_t i = 1; i < log.times_s.size(); ++i) {
        const double step = log.times_s[i] - log.times_s[i - 1];
        if (step > 0) steps.push_back(step);
    }
    if (steps.empty()) return 0.1;
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return steps[steps.size() / 2];
}

void FindOffset(const EcuLog& log, int ref_field, const ReadingTrack& track, double centre_s, double search_s,
                double lag_s, FoundOffset& found) {
    found = FoundOffset{};
    std::vector<double> ref(log.times_s.size());
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = EcuValue(log, i, ref_field);
    const double spacing = RowSpacing(log);
    // First over a grid of at least a tenth of a second, both sides held from sample to sample;
    // then at the rows' own spacing around the best of it.
    const double h = std::max(spacing, 0.1);
    const double start = EcuStart(log);
    const double span = log.times_s.empty() ? 0 : log.times_s.back() - start;
    const size_t n = static_cast<size_t>(std::max(0.0, span) / h) + 1;
    std::vector<double> y(n, NAN);
    size_t row = 0;
    for (size_t g = 0; g < n; ++g) {
        while (row + 1 < ref.size() && log.times_s[row + 1] - start <= g * h) ++row;
        if (row < ref.size()) y[g] = ref[row];
    }
    // Only offsets at which some row meets the capture: a huge --search costs no more than that.
    const double end_s = static_cast<double>(track.end_us) / 1e6;
    const double low = std::max(centre_s - search_s, -span - lag_s - h);
    const double high = std::min(centre_s + search_s, end_s - lag_s + h);
    if (high < low) return;
    const size_t lags = static_cast<size_t>(std::ceil((high - low) / h)) + 1;
    std::vector<double> x(n + lags);
    for (size_t j = 0; j < x.size(); ++j) x[j] = OurAfr(track, low + j * h + lag_s);
    std::vector<double> r(lags, 0);
    std::vector<double> pairs(lags, 0);
    for (size_t k = 0; k < lags; ++k) {
        Sums s;
        for (size_t g = 0; g < n; ++g) {
            if (!std::isnan(y[g]) && !std::isnan(x[g + k])) s.Add(x[g + k], y[g]);
        }
        r[k] = std::fabs(s.Correlation());
        pairs[k] = s.n;
    }
    // A lag that compares few rows can correlate by chance: only those with at least half the
    // most pairs any lag has, and 30, count.
    const double most = *std::max_element(pairs.begin(), pairs.end());
    for (size_t k = 0; k < lags; ++k) {
        if (pairs[k] < std::max(30.0, most / 2)) r[k] = 0;
    }
    const size_t best = static_cast<size_t>(std::max_element(r.begin(), r.end()) - r.begin());
    // The peak's own slopes run down to the first low on either side; the next best lies beyond.
    size_t left = best, right = best;
    while (left > 0 && r[left - 1] <= r[left]) --left;
    while (right + 1 < lags && r[right + 1] <= r[right]) ++right;
    for (size_t k = 0; k < lags; ++k) {
        if (k < left || k > right) found.next_best = std::max(found.next_best, r[k]);
    }
    const double coarse = low + best * h;
    const int steps = static_cast<int>(std::ceil(h / spacing)) + 1;
    double best_r = -1;
    for (int m = -steps; m <= steps; ++m) {
        const double offset = coarse + m * spacing;
        const Sums s = RowSums(log, ref, track, offset, lag_s);
        const double c = std::fabs(s.Correlation());
        if (c > best_r) {
            best_r = c;
            found.offset_s = std::round(offset * 1000) / 1000;
            found.pairs = static_cast<int64_t>(s.n);
        }
    }
    found.peak = std::max(best_r, 0.0);
}

bool Distinct(const FoundOffset& found) { return found.peak >= 0.3 && found.next_best <= 0.8 * found.peak; }
