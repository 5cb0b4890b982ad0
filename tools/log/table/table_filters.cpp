// The fuel table's filters: see table_filters.h.
#include "log/table/table_filters.h"

#include <cmath>
#include <cstdio>

namespace {

// Differences of times held as doubles can come out a hair over the exact figure. Without this
// slack a row logged exactly settle_s after a transient could be kept in one place and taken in
// another.
constexpr double kSettleSlackS = 1e-6;

// A flag column (warm-up, offline, fuel cut) raised in this row; a log without it has none raised.
bool FlagOn(const std::vector<double>& column, size_t row) {
    // NaN != 0 is true, so without the finite test a missing reading would count as a raised flag.
    return !column.empty() && std::isfinite(column[row]) && column[row] != 0;
}

// A row exactly at the limit stays, and so does one with a NaN reading, since that comparison is
// false.
bool Below(const std::vector<double>& column, size_t row, double limit) {
    return !column.empty() && !std::isnan(limit) && column[row] < limit;
}

bool WidebandOut(const TableColumns& c, const FilterSettings& s, size_t row) {
    if (FlagOn(c.warmup, row) || FlagOn(c.offline, row)) return true;
    const double v = c.value[row];
    const double low = s.lambda ? 0.4 : 6, high = s.lambda ? 1.7 : 25;
    // Written as "not inside" so that a NaN reading, which fails both comparisons, is taken too.
    // The limits themselves are inside. FilterName spells out the same figures and has to change
    // with them.
    return !(v >= low && v <= high);
}

bool ThrottleMoving(const TableColumns& c, const FilterSettings& s, size_t row) {
    if (std::isnan(s.max_tps_rate)) return false;
    // Where the log has a rate column it alone decides, in either direction of movement; a NaN
    // rate there counts as not moving.
    if (!c.tps_rate.empty()) return std::fabs(c.tps_rate[row]) > s.max_tps_rate;
    if (c.tps.empty() || row == 0) return false;
    const double change = c.tps[row] - c.tps[row - 1];
    if (std::isnan(change)) return false;
    const double dt = c.time_s[row] - c.time_s[row - 1];
    // From 20 to 22 in 0.1 s is 20 %/s, over a limit of 10. When time stands still or runs back
    // there is no rate to work out, so any change counts as moving.
    return dt > 0 ? std::fabs(change) / dt > s.max_tps_rate : change != 0;
}

bool Accelerating(const TableColumns& c, size_t row) {
    if (!c.accel.empty() && c.accel[row] > 100) return true;
    if (c.engine.empty()) return false;
    const double e = c.engine[row];
    // The range test guards the cast: converting a negative, NaN or 2^64 and larger double to
    // uint64_t is undefined. The mask then looks at one bit, so 17 (16 + 1) passes and 15 doesn't.
    return e >= 0 && e < 18446744073709551616.0 && (static_cast<uint64_t>(e) & 16) != 0;
}

bool CuttingFuel(const TableColumns& c, size_t row) {
    if (FlagOn(c.dfco, row)) return true;
    // A zero pulse width counts as a cut only while the engine turns; at zero rpm it is just a
    // stopped engine.
    return !c.pw.empty() && !c.rpm.empty() && c.pw[row] == 0 && c.rpm[row] > 0;
}

// A transient's rows and the settle time after its last one.
struct Settling {
    // Tells "no transient yet" from one at time 0; without it the first settle_s of a log starting
    // at 0 would be taken.
    bool seen = false;
    double last_s = 0;
    // Has to be called for the rows in order, since last_s moves on with each transient row and
    // restarts the settle time. With a last transient at 2.0 s and 0.5 s to settle, rows up to 2.5
    // s are taken.
    bool Takes(bool transient, double t, double settle_s) {
        if (transient) {
            seen = true;
            last_s = t;
            return true;
        }
        // A time before last_s ends the settling, so a clock that jumps back doesn't take rows
        // until it catches up.
        return seen && t >= last_s && t - last_s <= settle_s + kSettleSlackS;
    }
};

}  // namespace

void FilterRows(const TableColumns& c, const FilterSettings& s, FilterResult& r) {
    const size_t n = c.time_s.size();
    r = FilterResult{};
    r.kept.assign(n, 0);
    r.applies[kWidebandFilter] = true;
    r.applies[kCoolantFilter] = !c.clt.empty() && !std::isnan(s.min_clt);
    r.applies[kEngineSpeedFilter] = !c.rpm.empty() && !std::isnan(s.min_rpm);
    r.applies[kThrottleFilter] = (!c.tps.empty() || !c.tps_rate.empty()) && !std::isnan(s.max_tps_rate);
    r.applies[kAccelerationFilter] = !c.accel.empty() || !c.engine.empty();
    r.applies[kFuelCutFilter] = !c.dfco.empty() || (!c.pw.empty() && !c.rpm.empty());
    r.applies[kWhereFilter] = !s.where.empty();
    r.applies[kNoTargetFilter] = r.applies[kNoAxisFilter] = true;
    // One state for each transient, kept across the whole loop, so that their settle times run
    // independently and can overlap.
    Settling throttle, acceleration, fuel_cut;
    for (size_t row = 0; row < n; ++row) {
        const double t = c.time_s[row];
        // Each transient is followed through every row, whichever filter takes the row.
        const bool moving = throttle.Takes(ThrottleMoving(c, s, row), t, s.settle_s);
        const bool enriching = acceleration.Takes(Accelerating(c, row), t, s.settle_s);
        const bool cutting = fuel_cut.Takes(CuttingFuel(c, row), t, s.settle_s);
        // With no conditions this stays true; otherwise every one must hold.
        bool where_holds = true;
        for (size_t k = 0; k < s.where.size(); ++k)
            where_holds = where_holds && WhereHolds(s.where[k], c.where[k][row]);
        const double target = c.target[row];
        // kTableFilters stands for "no filter". The chain below sets at most one other value, so
        // the kept rows and the taken counts add up to n.
        TableFilter by = kTableFilters;
        if (WidebandOut(c, s, row)) by = kWidebandFilter;
        else if (Below(c.clt, row, s.min_clt)) by = kCoolantFilter;
        else if (Below(c.rpm, row, s.min_rpm)) by = kEngineSpeedFilter;
        else if (moving) by = kThrottleFilter;
        else if (enriching) by = kAccelerationFilter;
        else if (cutting) by = kFuelCutFilter;
        else if (!where_holds) by = kWhereFilter;
        else if (!(target > 0) || !std::isfinite(target)) by = kNoTargetFilter;
        else if (!std::isfinite(c.x[row]) || !std::isfinite(c.y[row])) by = kNoAxisFilter;
        if (by == kTableFilters) r.kept[row] = 1;
        else ++r.taken[by];
    }
}

std::string FilterName(TableFilter kind, const FilterSettings& s) {
    char text[96];
    switch (kind) {
        case kWidebandFilter:
            return s.lambda ? "wideband warming up, offline or outside 0.4-1.7"
                            : "wideband warming up, offline or outside 6-25";
        case kCoolantFilter:
            if (std::isnan(s.min_clt)) return "coolant (--min-clt off)";
            std::snprintf(text, sizeof text, "coolant below %.10g", s.min_clt);
            return text;
        case kEngineSpeedFilter:
            if (std::isnan(s.min_rpm)) return "engine speed (--min-rpm off)";
            std::snprintf(text, sizeof text, "engine speed below %.10g", s.min_rpm);
            return text;
        case kThrottleFilter:
            if (std::isnan(s.max_tps_rate)) return "throttle (--max-tps-rate off)";
            std::snprintf(text, sizeof text, "throttle faster than %.10g %%/s and %.10g s after", s.max_tps_rate,
                          s.settle_s);
            return text;
        case kAccelerationFilter:
            std::snprintf(text, sizeof text, "acceleration enrichment and %.10g s after", s.settle_s);
            return text;
        case kFuelCutFilter:
            std::snprintf(text, sizeof text, "decel fuel cut and %.10g s after", s.settle_s);
            return text;
        case kWhereFilter: return "--where " + WhereText(s.where);
        case kNoTargetFilter: return "no target";
        case kNoAxisFilter: return "no x or y value";
        case kTableFilters: break;
    }
    // Reached for kTableFilters, which is a count and not a filter.
    return "";
}
