// Placing an ECU log's rows on the capture's clock: see merge_align.h.
#include "log/merge/merge_align.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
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
double WidebandAfr(const ReadingTrack& track, double capture_s) {
    const WidebandReading r = ReadingAt(track, std::llround(capture_s * 1e6));
    return r.offline || r.warmup ? NAN : r.afr_tenths;
}

// highest[k]: the largest of v[k - w .. k + w] (within v), in one pass each way.
void WindowMaxima(const std::vector<double>& v, size_t w, std::vector<double>& highest) {
    const size_t n = v.size();
    highest.assign(n, 0);
    std::deque<size_t> q;  // indices whose values fall from front to back
    size_t added = 0;
    for (size_t k = 0; k < n; ++k) {
        for (; added < n && added <= k + w; ++added) {
            while (!q.empty() && v[q.back()] <= v[added]) q.pop_back();
            q.push_back(added);
        }
        while (q.front() + w < k) q.pop_front();
        highest[k] = v[q.front()];
    }
}

// Each number replaced by the mean of the numbers within half a window of it (NaN stays NaN: a
// gap is not filled). The closed loop swings the mixture about once a second, so at that scale
// offsets a swing apart look alike; averaged over a second, what remains is what the drive did
// (load, overrun, idle), which does not repeat, and a switching sensor's mean is its duty
// cycle, which follows the mixture as a wideband does.
void MovingMean(std::vector<double>& v, size_t window) {
    std::vector<double> out(v.size(), NAN);
    const size_t half = window / 2;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < v.size() + half; ++i) {
        if (i < v.size() && !std::isnan(v[i])) sum += v[i], ++n;
        if (i >= window && !std::isnan(v[i - window])) sum -= v[i - window], --n;
        if (i >= half && n > 0 && !std::isnan(v[i - half])) out[i - half] = sum / static_cast<double>(n);
    }
    v = std::move(out);
}

double EcuStart(const EcuLog& log) { return log.times_s.empty() ? 0 : log.times_s.front(); }

// The correlation at the row times themselves, for the final step.
Sums RowSums(const EcuLog& log, const std::vector<double>& ref, const ReadingTrack& track, double offset_s,
             double lag_s) {
    Sums s;
    const double start = EcuStart(log);
    for (size_t i = 0; i < ref.size(); ++i) {
        if (std::isnan(ref[i])) continue;
        const double x = WidebandAfr(track, log.times_s[i] - start + offset_s + lag_s);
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

TimeJump FirstTimeJump(const EcuLog& log) {
    TimeJump jump;
    const double spacing = RowSpacing(log);
    const double far = std::max(kJumpS, 100 * spacing);
    for (size_t i = 1; i < log.times_s.size(); ++i) {
        const double step = log.times_s[i] - log.times_s[i - 1];
        if (step >= 0 && step <= far) continue;
        if (jump.count++ == 0) jump.row = i, jump.step_s = step;
    }
    return jump;
}

void FindOffset(const EcuLog& log, int ref_field, const ReadingTrack& track, double centre_s, double search_s,
                double lag_s, FoundOffset& found) {
    found = FoundOffset{};
    if (log.times_s.empty()) return;
    std::vector<double> ref(log.times_s.size());
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = EcuValue(log, i, ref_field);
    const double spacing = RowSpacing(log);
    // First over a grid of at least a tenth of a second, the ECU's value held from row to row;
    // then at the rows' own spacing around the best of it.
    const double h = std::max(spacing, 0.1);
    const double start = EcuStart(log), end_s = static_cast<double>(track.end_us) / 1e6;
    double first_e = 0, last_e = 0;
    for (double t : log.times_s) first_e = std::min(first_e, t - start), last_e = std::max(last_e, t - start);
    // The grid holds only the ECU times that can meet the capture at a searched offset, and the
    // offsets only those at which some of them do: a time jump in the log or a huge --search
    // costs no more than that.
    const double e_low = std::max(first_e, -(centre_s + search_s) - lag_s - h);
    const double e_high = std::min(last_e, end_s - (centre_s - search_s) - lag_s + h);
    if (e_high < e_low) return;
    const double low = std::max(centre_s - search_s, -e_high - lag_s - h);
    const double high = std::min(centre_s + search_s, end_s - e_low - lag_s + h);
    if (high < low) return;
    const double cells_d = std::ceil((e_high - e_low) / h) + 1, lags_d = std::ceil((high - low) / h) + 1;
    const double capture_cells = std::ceil(end_s / h) + 1;
    if (cells_d > kMaxCells || lags_d > kMaxCells || lags_d * std::min(cells_d, capture_cells) > kMaxWork) {
        found.too_wide = true;
        return;
    }
    const size_t cells = static_cast<size_t>(cells_d), lags = static_cast<size_t>(lags_d);
    // A row's value holds until the next row, but not across a step far longer than the usual
    // one: the log was silent there, or its time jumped.
    const double hold = std::max(10 * spacing, 1.0);
    std::vector<double> y(cells, NAN);
    for (size_t i = 0; i < ref.size(); ++i) {
        const double e = log.times_s[i] - start;
        const double step = i + 1 < ref.size() ? log.times_s[i + 1] - log.times_s[i] : 0;
        const double until = step > 0 && step <= hold ? e + step : e + h / 2;
        const double from_g = std::max(0.0, std::ceil((e - e_low) / h - 1e-9));
        const double to_g = std::min(static_cast<double>(cells), std::ceil((until - e_low) / h - 1e-9));
        for (double g = from_g; g < to_g; ++g) y[static_cast<size_t>(g)] = ref[i];
    }
    // Cell g at lag k meets the capture at e_low + low + lag + (g + k) h.
    const double base = e_low + low + lag_s;
    std::vector<double> x(cells + lags, NAN);
    const double j_from = std::max(0.0, std::ceil(-base / h)),
                 j_to = std::min(cells_d + lags_d, (end_s - base) / h + 1);
    for (double j = j_from; j < j_to; ++j) x[static_cast<size_t>(j)] = WidebandAfr(track, base + j * h);
    // Means over a second where the logs can meet over 100 seconds or more; over less, shorter
    // ones (down to none), since a mean's neighbours are no longer independent samples and a
    // short overlap cannot spare them.
    const double meeting = std::min(cells_d, capture_cells);
    const size_t window = static_cast<size_t>(std::clamp(std::floor(meeting / 100), 1.0, std::round(1.0 / h)));
    MovingMean(x, window);
    MovingMean(y, window);
    const size_t x_from = static_cast<size_t>(j_from), x_to = static_cast<size_t>(std::max(j_from, j_to));
    std::vector<double> r(lags, 0), pairs(lags, 0);
    for (size_t k = 0; k < lags; ++k) {
        Sums s;
        const size_t g_from = x_from > k ? x_from - k : 0, g_to = std::min(cells, x_to > k ? x_to - k : 0);
        for (size_t g = g_from; g < g_to; ++g) {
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
    found.peak = r[best];
    // The peak's own width: the lags on either side where it has not yet fallen to half. Another
    // offset is a lag beyond it whose correlation is the highest within that width around it: a
    // peak of its own, not a point on this one's slopes, nor a dip that noise made in them.
    size_t left = best, right = best;
    while (left > 0 && r[left - 1] >= found.peak / 2) --left;
    while (right + 1 < lags && r[right + 1] >= found.peak / 2) ++right;
    const size_t width = std::max<size_t>({best - left, right - best, 1});
    std::vector<double> highest;  // of r over each lag's window, by a running maximum's deque
    WindowMaxima(r, width, highest);
    for (size_t k = 0; k < lags; ++k) {
        if ((k < left || k > right) && r[k] > 0 && r[k] >= highest[k] && r[k] > found.next_best) {
            found.next_best = r[k];
            found.next_offset_s = std::round((low + k * h) * 1000) / 1000;
        }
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
}

bool Distinct(const FoundOffset& found) { return found.peak >= 0.5 && found.next_best <= 0.8 * found.peak; }
