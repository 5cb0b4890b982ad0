// The rows of a log as the fuel table takes them: a column of numbers per field it uses, in the
// units it works in (air-fuel ratio or lambda), NaN where a row has no value.
//
//   RowSeconds(time_s)   what each row stands for: the time to the next row, at most 1 s (a
//                        pause in the logging counts 1 s, as does time that runs backwards); the
//                        last row the same as the one before it, a row alone 1 s
//   ReadColumn(log, field, scale, column)   the field's values times scale; empty for field -1
//   NameHolds(name, part)   a field's name holds part, whatever the case ("lambda", "rpm")
// A column the log has no field for stays empty, and what reads it treats every row as without.
#pragma once

#include <string>
#include <vector>

#include "log/merge/ecu_log.h"
#include "log/table/table_where.h"

inline constexpr double kStoichiometricAfr = 14.7;
inline constexpr double kLongestRowS = 1.0;

struct TableColumns {
    std::vector<double> time_s, seconds;
    std::vector<double> value, target, x, y;
    // What the filters look at.
    std::vector<double> warmup, offline, clt, rpm, tps, tps_rate, accel, engine, dfco, pw;
    std::vector<std::vector<double>> where;  // one column per --where condition
};

std::vector<double> RowSeconds(const std::vector<double>& time_s);
void ReadColumn(const EcuLog& log, int field, double scale, std::vector<double>& column);
bool NameHolds(const std::string& name, const char* part);
