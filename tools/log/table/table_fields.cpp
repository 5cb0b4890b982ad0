// The fuel table's fields and columns: see table_fields.h.
#include "log/table/table_fields.h"

#include <strings.h>

namespace {

// The field named, or the first of the defaults the log has; false with the reason when one
// is named and missing, or when none is there and one is needed.
bool FindOne(const EcuLog& log, const std::string& named, const char* option,
             std::initializer_list<const char*> defaults, bool needed, int& field, std::string& problem) {
    // A field named by the user is final: when the log lacks it the call fails here and never
    // falls back to the defaults, so the table can't be built from a column other than the one
    // asked for.
    if (!named.empty()) {
        field = FindEcuField(log, named);
        if (field >= 0) return true;
        problem = "no field '" + named + "' for " + option + " (the fields: " + EcuFieldList(log) + ")";
        return false;
    }
    std::string tried;
    for (const char* name : defaults) {
        // The list's order is the preference. Each miss leaves its negative result in field, so an
        // optional field that isn't there ends up negative, which is what later code tests for.
        if ((field = FindEcuField(log, name)) >= 0) return true;
        tried += (tried.empty() ? "" : ", ") + std::string(name);
    }
    // Absence is no error for an optional field: the result is true and problem is left as it was.
    if (!needed) return true;
    problem = "none of " + tried + " for " + option + " (the fields: " + EcuFieldList(log) + ")";
    return false;
}

int Optional(const EcuLog& log, std::initializer_list<std::string> names) {
    for (const std::string& n : names) {
        const int f = FindEcuField(log, n);
        if (f >= 0) return f;
    }
    return -1;
}

// Cuts the ending, in any case, and keeps what is before it, the space included: "WB AFR" gives
// "WB ", hence "WB Warmup"; plain "AFR" gives an empty prefix, hence "Warmup". "AFR1" has neither
// ending, so it takes the fallback "WB ".
std::string WidebandPrefix(const std::string& value_field) {
    for (const char* end : {"AFR", "Lambda"}) {
        const size_t n = std::char_traits<char>::length(end);
        // The size test has to come first: without it a name shorter than the ending would move
        // the pointer to before the string's start.
        if (value_field.size() >= n && strcasecmp(value_field.c_str() + value_field.size() - n, end) == 0)
            return value_field.substr(0, value_field.size() - n);
    }
    return "WB ";
}

}  // namespace

bool FindTableFields(const EcuLog& log, const FieldChoice& choice, TableFields& f, std::string& problem) {
    // Clears what an earlier call left, above all f.where, which is only appended to below. After
    // a failure f may be partly filled.
    f = TableFields{};
    // The chain stops at the first failure, so problem tells of that field. With a constant target
    // the last search is skipped and f.target stays -1.
    const bool found =
        (choice.lambda
             ? FindOne(log, choice.lambda_field, "--lambda", {"WB Lambda", "Lambda", "Lambda1"}, true, f.value, problem)
             : FindOne(log, choice.afr, "--afr", {"WB AFR", "AFR", "AFR1"}, true, f.value, problem)) &&
        FindOne(log, choice.x, "--x", {"RPM"}, true, f.x, problem) &&
        FindOne(log, choice.y, "--y", {"MAP", "Load", "FuelLoad", "TPS"}, true, f.y, problem) &&
        (choice.constant_target || FindOne(log, choice.target_field, "--target-field",
                                           {"AFR Target", "AFRTarget", "Lambda Target"}, false, f.target, problem));
    if (!found) return false;
    if (choice.where != nullptr) {
        for (const WhereCondition& c : *choice.where) {
            // One index for each condition, in the same order: FilterRows pairs condition k with
            // column k.
            f.where.push_back(FindEcuField(log, c.field));
            if (f.where.back() < 0) {
                problem = "no field '" + c.field + "' for --where (the fields: " + EcuFieldList(log) + ")";
                return false;
            }
        }
    }
    // f.value can be used as an index here because its search was a needed one and succeeded.
    const std::string prefix = WidebandPrefix(log.fields[f.value].name);
    f.warmup = Optional(log, {prefix + "Warmup"});
    f.offline = Optional(log, {prefix + "Offline"});
    f.clt = Optional(log, {"CLT", "Coolant"});
    f.rpm = Optional(log, {"RPM"});
    f.tps = Optional(log, {"TPS"});
    f.tps_rate = Optional(log, {"TPS DOT", "TPSdot"});
    f.accel = Optional(log, {"Accel Enrich"});
    f.engine = Optional(log, {"Engine"});
    f.dfco = Optional(log, {"DFCO"});
    f.pw = Optional(log, {"PW"});
    return true;
}

void ReadTableColumns(const EcuLog& log, const TableFields& f, bool lambda, TableColumns& c) {
    c.time_s = log.times_s;
    c.seconds = RowSeconds(c.time_s);
    ReadColumn(log, f.value, 1, c.value);
    ReadColumn(log, f.x, 1, c.x);
    ReadColumn(log, f.y, 1, c.y);
    if (f.target >= 0) {
        const bool in_lambda = NameHolds(log.fields[f.target].name, "lambda");
        // Air-fuel ratio is lambda times 14.7. A lambda target of 0.85 becomes 12.495 when working
        // in air-fuel ratio, and a target of 14.7 becomes 1 when working in lambda.
        const double scale = in_lambda == lambda ? 1 : lambda ? 1 / kStoichiometricAfr : kStoichiometricAfr;
        ReadColumn(log, f.target, scale, c.target);
    }
    ReadColumn(log, f.warmup, 1, c.warmup);
    ReadColumn(log, f.offline, 1, c.offline);
    ReadColumn(log, f.clt, 1, c.clt);
    ReadColumn(log, f.rpm, 1, c.rpm);
    ReadColumn(log, f.tps, 1, c.tps);
    ReadColumn(log, f.tps_rate, 1, c.tps_rate);
    ReadColumn(log, f.accel, 1, c.accel);
    ReadColumn(log, f.engine, 1, c.engine);
    ReadColumn(log, f.dfco, 1, c.dfco);
    ReadColumn(log, f.pw, 1, c.pw);
    c.where.resize(f.where.size());
    for (size_t k = 0; k < f.where.size(); ++k) ReadColumn(log, f.where[k], 1, c.where[k]);
}

std::string FieldNames(const EcuLog& log, std::initializer_list<int> fields) {
    std::string names;
    for (int f : fields) {
        if (f >= 0) names += (names.empty() ? "" : ", ") + log.fields[f].name;
    }
    return names;
}
