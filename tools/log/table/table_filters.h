// The fuel table's filters: which rows of the log count, and which filter took out each of the
// others.
//
//   FilterRows(c, s, r)   every row judged in this order, and counted by the first filter that
//                         takes it: the wideband itself (warming up, offline, no reading or one
//                         outside 6..25 AFR, 0.4..1.7 lambda), coolant below s.min_clt, engine
//                         speed below s.min_rpm, a throttle faster than s.max_tps_rate %/s,
//                         acceleration enrichment, decel fuel cut, --where, then a row without a
//                         target (0 or missing) or without an x or y value
//   FilterName(kind, s)   what a filter takes out, in words, for the outputs
// A filter whose column is empty (no such field in the log) takes nothing; r.applies says so.
// The three transients (throttle, acceleration, fuel cut) also take the s.settle_s seconds after
// their last row, within a microsecond, for the mixture to settle; a transient is seen in every
// row, also one an earlier filter took. The throttle's rate is the TPS DOT field's where the log
// has one, else the change from the row before over the time between them, judged at the later
// row (a change in no time is faster than any rate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/table/table_rows.h"

enum TableFilter {
    kWidebandFilter,
    kCoolantFilter,
    kEngineSpeedFilter,
    kThrottleFilter,
    kAccelerationFilter,
    kFuelCutFilter,
    kWhereFilter,
    kNoTargetFilter,
    kNoAxisFilter,
    kTableFilters
};

// Limits that can be off (--min-clt off): off is NaN.
struct FilterSettings {
    bool lambda = false;
    double min_clt = 71, min_rpm = 500, max_tps_rate = 10;
    double settle_s = 0.5;
    std::vector<WhereCondition> where;
};

struct FilterResult {
    std::vector<uint8_t> kept;  // 1 for a row the table counts
    int64_t taken[kTableFilters] = {};
    bool applies[kTableFilters] = {};
};

void FilterRows(const TableColumns& c, const FilterSettings& s, FilterResult& r);
std::string FilterName(TableFilter kind, const FilterSettings& s);
