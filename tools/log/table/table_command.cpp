// uego-log table: the mixture per cell of the fuel table (engine speed against load), against
// the target, from a log that holds a wideband field, with the filters tuners rely on.
#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/common/commands.h"
#include "log/common/log_format.h"
#include "log/common/options.h"
#include "log/common/png_file.h"
#include "log/merge/ecu_log.h"
#include "log/read/reader_common.h"
#include "log/table/table_cells.h"
#include "log/table/table_fields.h"
#include "log/table/table_filters.h"
#include "log/table/table_heat_map.h"
#include "log/table/table_rows.h"
#include "log/table/table_text.h"
#include "log/table/table_where.h"
#include "platform/pc_machine.h"

namespace {

constexpr const char* kName = "table";

void PrintHelp() {
    // The text is a printf format, hence %% for each percent sign. The defaults it states are
    // written out by hand and have to follow CellOptions, FilterSettings and DefaultBins when
    // those change.
    std::printf(
        "Usage: uego-log table LOG [--afr FIELD | --lambda[=FIELD]] [--x FIELD] [--y FIELD]\n"
        "                      [--target N | --target-field FIELD] [--x-bins LIST] [--y-bins LIST]\n"
        "                      [--weights nearest|bilinear] [filters] [--show WHAT]\n"
        "                      [--format grid|csv|json|png] [-o FILE]\n"
        "The mixture in each cell of the fuel table (engine speed across, load up) against the\n"
        "target, from a log with a wideband field: a merged log (uego-log merge), or an ECU log\n"
        "with its own. LOG is a binary log (MLVLG version 1 or 2), a text log (.msl) or CSV.\n\n"
        "  -a, --afr FIELD        the measured air-fuel ratio (default WB AFR, AFR or AFR1)\n"
        "  -l, --lambda[=FIELD]   work in lambda: the measured lambda (default WB Lambda, Lambda\n"
        "                         or Lambda1)\n"
        "  -x, --x FIELD          across (default RPM); -y, --y FIELD up (MAP, Load, FuelLoad, TPS)\n"
        "      --target N         a constant target, in the units worked in\n"
        "      --target-field F   the target per row (default AFR Target, AFRTarget or Lambda\n"
        "                         Target; a name holding \"lambda\" is in lambda); else 14.7 (1.00)\n"
        "      --x-bins LIST      the cell centres across, increasing (\"500,1000,1500\"); default\n"
        "      --y-bins LIST      16 over the rows' span, rounded to 100 rpm, 5 kPa or 5 %%\n"
        "  -w, --weights HOW      nearest (default): a row counts for its nearest cell; bilinear:\n"
        "                         spread over the four around it by distance\n"
        "Filters, each where the log has the field, in this order, each row counted by the first\n"
        "that takes it (the wideband warming up, offline or out of range always):\n"
        "      --min-clt N|off    coolant (CLT, Coolant) below N C (default 71)\n"
        "      --min-rpm N|off    engine speed (RPM) below N (default 500)\n"
        "      --max-tps-rate N|off  throttle (TPS DOT, else TPS over time) faster than N %%/s\n"
        "                         (default 10), and the settle time after\n"
        "                         then acceleration enrichment (Accel Enrich above 100, or the bit\n"
        "                         of value 16 in Engine) and decel fuel cut (DFCO, or PW 0 with\n"
        "                         RPM above 0), each with the settle time after\n"
        "      --settle S         seconds after a transient (default 0.5)\n"
        "      --where EXPR       FIELD OP NUMBER (< <= > >= == !=), several joined by \"and\"\n"
        "      --min-count N      a cell under N rows is weak (default 3)\n"
        "      --min-time S       or under S seconds (default 0.5)\n"
        "  -s, --show WHAT        the grid's figure: error (default), afr, lambda, factor, count, time\n"
        "  -f, --format F         grid (default), csv, json, png (a heat map, needs -o FILE)\n"
        "  -j, --json             --format json\n"
        "  -o, --output FILE      the output (made whole, then put in place); default standard output\n"
        "  -h, --help             this text\n\n"
        "Error %% is (measured - target) / target; the fuel factor measured / target is what a VE\n"
        "cell is multiplied by to reach the target. A row stands for the time to the next row (at\n"
        "most 1 s); mean and target are means by that time. Weak cells are in brackets, empty ones\n"
        "'.'; the rows each filter took out follow the grid.\n\n"
        "Example: uego-log table drive-merged.msl --x-bins 1000,1500,2000,2500,3000 --y-bins 40,60,80\n");
}

// What the command line asked for. An empty field name means none was given, which leaves the
// choice to FindTableFields; empty bins are filled in from the rows by TableCommand.
struct Options {
    std::string afr, lambda_field, x, y, target_field, where, output;
    std::vector<double> x_bins, y_bins;  // empty: the default centres
    bool lambda = false, have_target = false;
    double target = 0;
    CellOptions cells;
    FilterSettings filters;
    TableShow show = TableShow::kError;
    LogFormat format = LogFormat::kGrid;
};

// A limit that can be off: NaN for off.
bool Limit(const char* text, double& v) {
    // NaN compares false with any number, so a check such as "below 0" lets "off" through.
    if (std::string(text) == "off") {
        v = NAN;
        return true;
    }
    return ReadNumber(text, v);
}

// Compares whole names, no abbreviations, and leaves chosen as it was when none fits.
bool Choose(const char* text, const std::vector<std::pair<const char*, int>>& names, int& chosen) {
    for (const auto& [name, value] : names) {
        if (std::string(text) == name) {
            chosen = value;
            return true;
        }
    }
    return false;
}

// The exit code of a usage error or of --help, -1 to go on.
int ParseOptions(int argc, char** argv, Options& o) {
    enum {
        // Options without a letter start at 256, above every character code, so they can't be
        // mistaken for a short option in the switch.
        kTarget = 256,
        kTargetField,
        kXBins,
        kYBins,
        kMinClt,
        kMinRpm,
        kMaxTpsRate,
        kSettle,
        kWhere,
        kMinCount,
        kMinTime
    };
    // The field of --lambda is optional, and getopt_long then accepts it only when joined by "=".
    // The row of zeros ends the list.
    static const option kOptions[] = {
        {"afr", required_argument, nullptr, 'a'},
        {"lambda", optional_argument, nullptr, 'l'},
        {"x", required_argument, nullptr, 'x'},
        {"y", required_argument, nullptr, 'y'},
        {"target", required_argument, nullptr, kTarget},
        {"target-field", required_argument, nullptr, kTargetField},
        {"x-bins", required_argument, nullptr, kXBins},
        {"y-bins", required_argument, nullptr, kYBins},
        {"weights", required_argument, nullptr, 'w'},
        {"min-clt", required_argument, nullptr, kMinClt},
        {"min-rpm", required_argument, nullptr, kMinRpm},
        {"max-tps-rate", required_argument, nullptr, kMaxTpsRate},
        {"settle", required_argument, nullptr, kSettle},
        {"where", required_argument, nullptr, kWhere},
        {"min-count", required_argument, nullptr, kMinCount},
        {"min-time", required_argument, nullptr, kMinTime},
        {"show", required_argument, nullptr, 's'},
        {"format", required_argument, nullptr, 'f'},
        {"json", no_argument, nullptr, 'j'},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    StartOptions();
    int c;
    bool have_afr = false;
    // The leading colon makes getopt report a missing argument as ':' rather than '?'. The l has
    // no colon after it, so -l takes no field; one can be given with --lambda=FIELD.
    while ((c = NextOption(argc, argv, ":a:lx:y:w:s:f:jo:h", kOptions)) != -1) {
        // optarg is null for an option without an argument, including a bare --lambda, and a
        // std::string can't be made from null.
        const std::string value = optarg != nullptr ? optarg : "";
        const std::string bad = "'" + value + "'";
        double v = 0;
        int chosen = 0;
        switch (c) {
            // have_afr is kept apart from the name, so that an empty --afr still counts when it is
            // checked against --lambda.
            case 'a': o.afr = value, have_afr = true; break;
            // A later bare --lambda also clears the field an earlier one named.
            case 'l': o.lambda = true, o.lambda_field = value; break;
            case 'x': o.x = value; break;
            case 'y': o.y = value; break;
            case kTarget:
                // Figures divides by the target, so 0 is refused along with negative numbers.
                if (!ReadNumber(optarg, o.target) || o.target <= 0)
                    return NumberProblem(kName, "--target", "a number above 0", optarg);
                o.have_target = true;
                break;
            case kTargetField: o.target_field = value; break;
            case kXBins:
            case kYBins: {
                std::string problem;
                // ParseBins clears the list first, so a repeated option replaces the centres given
                // before instead of adding to them.
                if (!ParseBins(value, c == kXBins ? o.x_bins : o.y_bins, problem))
                    return UsageError(kName, std::string(c == kXBins ? "--x-bins: " : "--y-bins: ") + problem);
                break;
            }
            case 'w':
                if (!Choose(optarg, {{"nearest", 0}, {"bilinear", 1}}, chosen))
                    return UsageError(kName, "--weights is nearest or bilinear, not " + bad);
                o.cells.weights = chosen == 1 ? TableWeights::kBilinear : TableWeights::kNearest;
                break;
            case kMinClt:
                if (!Limit(optarg, o.filters.min_clt))
                    return NumberProblem(kName, "--min-clt", "a number or off", optarg);
                break;
            case kMinRpm:
                if (!Limit(optarg, o.filters.min_rpm))
                    return NumberProblem(kName, "--min-rpm", "a number or off", optarg);
                break;
            case kMaxTpsRate:
                // Limit stores NaN for "off", which is not below 0 and so passes.
                if (!Limit(optarg, o.filters.max_tps_rate) || o.filters.max_tps_rate < 0)
                    return NumberProblem(kName, "--max-tps-rate", "a number of 0 or more, or off", optarg);
                break;
            case kSettle:
                if (!ReadNumber(optarg, o.filters.settle_s) || o.filters.settle_s < 0)
                    return NumberProblem(kName, "--settle", "seconds, 0 or more", optarg);
                break;
            case kWhere: o.where = value; break;
            case kMinCount:
                // A double holds every whole number up to about 9e15 exactly, so the bound of 1e15
                // keeps the cast below exact and within int64_t. 0 is accepted and turns the row
                // limit off.
                if (!ReadNumber(optarg, v) || v < 0 || v != std::floor(v) || v > 1e15)
                    return NumberProblem(kName, "--min-count", "a whole number", optarg);
                o.cells.min_count = static_cast<int64_t>(v);
                break;
            case kMinTime:
                if (!ReadNumber(optarg, o.cells.min_time_s) || o.cells.min_time_s < 0)
                    return NumberProblem(kName, "--min-time", "seconds, 0 or more", optarg);
                break;
            case 's':
                if (!Choose(optarg,
                            {{"error", static_cast<int>(TableShow::kError)},
                             {"afr", static_cast<int>(TableShow::kAfr)},
                             {"lambda", static_cast<int>(TableShow::kLambda)},
                             {"factor", static_cast<int>(TableShow::kFactor)},
                             {"count", static_cast<int>(TableShow::kCount)},
                             {"time", static_cast<int>(TableShow::kTime)}},
                            chosen))
                    return UsageError(kName, "--show is error, afr, lambda, factor, count or time, not " + bad);
                // chosen can hold nothing but a value from the list above, so the cast gives a
                // real TableShow.
                o.show = static_cast<TableShow>(chosen);
                break;
            case 'f':
                // LogFormatNamed also knows the two log formats, which this command has no writer
                // for.
                if (!LogFormatNamed(value, o.format) || o.format == LogFormat::kMsl || o.format == LogFormat::kMlg)
                    return UsageError(kName, "--format is grid, csv, json or png, not " + bad);
                break;
            // Shares o.format with --format: the later of the two options wins.
            case 'j': o.format = LogFormat::kJson; break;
            case 'o': o.output = value; break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    // getopt has moved optind to the first argument that is no option. TableCommand reads the
    // log's path from there once this returns -1, so optind must not be changed in between.
    if (argc - optind < 1 || argv[optind][0] == '\0') return UsageError(kName, "a log is needed");
    if (argc - optind > 1) {
        const std::string extra = argv[optind + 1];
        // With "--lambda Lambda1 drive.msl" the field is taken for the log and drive.msl is one
        // too many; the hint about "=" is added just when a bare --lambda was given.
        return UsageError(
            kName, "one log ('" + extra + "' is one too many" +
                       (o.lambda && o.lambda_field.empty() ? "; a field for --lambda goes as --lambda=FIELD" : "") +
                       ")");
    }
    // Conflicts are checked after the loop, so the order of the options makes no difference.
    if (have_afr && o.lambda) return UsageError(kName, "--afr and --lambda exclude each other");
    if (o.have_target && !o.target_field.empty())
        return UsageError(kName, "--target and --target-field exclude each other");
    // A picture isn't written to standard output, whether that comes from no -o or from "-".
    if (o.format == LogFormat::kPng && (o.output.empty() || o.output == "-"))
        return UsageError(kName, "--format png needs -o FILE");
    std::string problem;
    // Looks at the centres given by hand; 0 for an axis left to DefaultBins, which makes 16 at
    // most.
    const size_t most = std::max(o.x_bins.size(), o.y_bins.size());
    // A picture of more would not fit any screen at a legible size.
    if (o.format == LogFormat::kPng && most > kHeatMapMostBins)
        return UsageError(kName, "--format png draws at most " + std::to_string(kHeatMapMostBins) +
                                     " centres on an axis, not " + std::to_string(most));
    // Parsed once, after the loop: of several --where options the last one counts, and conditions
    // are combined within one expression.
    if (!o.where.empty() && !ParseWhere(o.where, o.filters.where, problem))
        return UsageError(kName, "--where: " + problem);
    return -1;
}

// What WriteTable needs, passed through WriteResult's untyped context. The pointers are borrowed
// from TableCommand, whose grid and report must last until WriteResult returns.
struct Job {
    const TableGrid* grid;
    const TableReport* report;
    LogFormat format;
};

// The callback WriteResult is given; context must point to a Job. An image is drawn and encoded
// straight to out, while the other formats are built whole as text first.
Written WriteTable(FILE* out, void* context) {
    const Job& job = *static_cast<const Job*>(context);
    if (job.format == LogFormat::kPng) {
        const Canvas k = HeatMap(*job.grid, *job.report);
        return WritePcPng(out, k.width, k.height, k.pixel.data(), kPcBlack) ? Written::kOk : Written::kFailed;
    }
    const std::string text = job.format == LogFormat::kCsv    ? CsvText(*job.grid, *job.report)
                             : job.format == LogFormat::kJson ? JsonText(*job.grid, *job.report)
                                                              : GridText(*job.grid, *job.report);
    // The flush brings out a write error, such as a full disk, while it can still be reported as
    // kFailed; fwrite alone may just have filled the buffer.
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    return ok ? Written::kOk : Written::kFailed;
}

}  // namespace

// Runs the command in one pass: options, log, fields, columns, target, filters, report, axes,
// cells, output. Each step uses what the ones before it filled in, and a failure ends the run with
// a message before any output is written.
int TableCommand(int argc, char** argv) {
    Options o;
    const int parsed = ParseOptions(argc, argv, o);
    // --help gives kExitOk here, which must end the run as well; -1 alone means go on.
    if (parsed >= 0) return parsed;
    const std::string path = argv[optind];
    // Checked before the log is read, so that an output naming the log itself is refused while the
    // log is still untouched.
    if (OutputIsAnInput(o.output, {path})) return kExitFailure;
    EcuLog log;
    std::string problem;
    if (!ReadEcuLog(path, log, problem)) {
        Complain(path, problem);
        return kExitFailure;
    }
    // A warning is told but doesn't stop the run: the rows that could be read are still used.
    if (!log.warning.empty()) Complain(path, "warning: " + log.warning);
    if (log.times_s.empty()) {
        Complain(path, "no rows of data");
        return kExitFailure;
    }

    // where points into o.filters, the same settings FilterRows gets later, so the conditions
    // exist in one place.
    const FieldChoice choice{.afr = o.afr,
                             .lambda_field = o.lambda_field,
                             .x = o.x,
                             .y = o.y,
                             .target_field = o.target_field,
                             .lambda = o.lambda,
                             .constant_target = o.have_target,
                             .where = &o.filters.where};
    TableFields f;
    if (!FindTableFields(log, choice, f, problem)) {
        Complain(path, problem);
        return kExitFailure;
    }
    const bool lambda = o.lambda;
    TableColumns c;
    ReadTableColumns(log, f, lambda, c);
    TableReport report;
    report.lambda = lambda;
    // A negative index means the log gives no target per row. A constant then takes its place: the
    // one asked for, else 1.0 in lambda or kStoichiometricAfr.
    if (f.target >= 0) {
        report.target_field = log.fields[f.target].name;
    } else {
        report.target_constant = o.have_target ? o.target : lambda ? 1.0 : kStoichiometricAfr;
        report.target_by_default = !o.have_target;
        // The constant is written into every row, so FillGrid reads a target per row in both
        // cases. This has to come before the rows are filtered and gathered.
        c.target.assign(c.time_s.size(), report.target_constant);
    }

    FilterSettings& s = o.filters;
    s.lambda = lambda;
    FilterResult result;
    // Works on the columns as a whole and leaves them in place: result.kept marks the rows that
    // stay, so its indexes match those of c.
    FilterRows(c, s, result);
    // Entry k belongs to the filter whose TableFilter value is k, so the order here must follow
    // that enum. The throttle's own rate is named when the log has it, else the position it is
    // worked out from; pulse width is named just when there is an engine speed, as a width of 0
    // means a fuel cut only with RPM above 0.
    const std::string fields[kTableFilters] = {
        FieldNames(log, {f.warmup, f.offline}),
        FieldNames(log, {f.clt}),
        FieldNames(log, {f.rpm}),
        FieldNames(log, {f.tps_rate >= 0 ? f.tps_rate : f.tps}),
        FieldNames(log, {f.accel, f.engine}),
        FieldNames(log, {f.dfco, f.rpm >= 0 ? f.pw : -1}),
        "",
        "",
        "",
    };
    for (int k = 0; k < kTableFilters; ++k) {
        const TableFilter kind = static_cast<TableFilter>(k);
        // Without an expression this filter gets no line in the report. The others are listed even
        // where they don't apply, with applies saying so.
        if (kind == kWhereFilter && s.where.empty()) continue;
        report.filters.push_back({FilterName(kind, s), fields[k], result.applies[k], result.taken[k]});
    }
    report.value_field = log.fields[f.value].name;
    report.x_field = log.fields[f.x].name;
    report.y_field = log.fields[f.y].name;
    report.show = o.show;
    report.cells = o.cells;
    report.rows = static_cast<int64_t>(c.time_s.size());
    std::vector<double> xs, ys;
    for (size_t row = 0; row < c.time_s.size(); ++row) {
        // Added before the test, so report.seconds covers the whole log and accepted_seconds the
        // kept rows.
        report.seconds += c.seconds[row];
        if (!result.kept[row]) continue;
        ++report.accepted;
        report.accepted_seconds += c.seconds[row];
        // Just the kept rows shape the default axes, so rows a filter took out, such as those at a
        // very low engine speed, don't stretch them.
        xs.push_back(c.x[row]);
        ys.push_back(c.y[row]);
    }
    // Without a row DefaultBins would give no centres and the grid no cells. The message tells how
    // many rows each applied filter took, which shows the one to loosen.
    if (report.accepted == 0) {
        std::string counts;
        for (const FilterLine& line : report.filters) {
            if (line.applies) counts += (counts.empty() ? "" : ", ") + line.name + " " + std::to_string(line.rows);
        }
        Complain(path, "no row left after the filters (" + counts + ")");
        return kExitFailure;
    }
    TableGrid grid;
    // Centres given by hand are used as they are, unrounded. For the others the name of the field
    // found in the log sets the step: 100 for a name holding "rpm".
    grid.x_bins = o.x_bins.empty() ? DefaultBins(xs, BinStep(report.x_field)) : o.x_bins;
    grid.y_bins = o.y_bins.empty() ? DefaultBins(ys, BinStep(report.y_field)) : o.y_bins;
    // Takes all rows along with result.kept and skips the ones not kept, so c needs no trimmed
    // copy.
    FillGrid(c, result.kept, o.cells, grid);
    Job job{&grid, &report, o.format};
    return WriteResult(o.output, WriteTable, &job);
}
