// The log's rows as the fuel table takes them: see table_rows.h.
#include "log/table/table_rows.h"

#include <strings.h>

#include <algorithm>

std::vector<double> RowSeconds(const std::vector<double>& time_s) {
    const size_t n = time_s.size();
    std::vector<double> seconds(n, kLongestRowS);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dt = time_s[i + 1] - time_s[i];
        seconds[i] = dt < 0 ? kLongestRowS : std::min(dt, kLongestRowS);
    }
    if (n >= 2) seconds[n - 1] = seconds[n - 2];
    return seconds;
}

void ReadColumn(const EcuLog& log, int field, double scale, std::vector<double>& column) {
    column.clear();
    if (field < 0) return;
    const size_t n = log.times_s.size();
    column.resize(n);
    for (size_t row = 0; row < n; ++row) column[row] = EcuValue(log, row, field) * scale;
}

bool NameHolds(const std::string& name, const char* part) {
    const size_t n = std::char_traits<char>::length(part);
    for (size_t i = 0; i + n <= name.size(); ++i) {
        if (strncasecmp(name.c_str() + i, part, n) == 0) return true;
    }
    return false;
}
