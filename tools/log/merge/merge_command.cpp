// uego-log merge: the wideband's readings, as the display showed them, added to every row of the
// engine computer's log, on its time base.
#include <getopt.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/printable_text.h"
#include "log/common/commands.h"
#include "log/common/log_format.h"
#include "log/common/options.h"
#include "log/merge/ecu_log.h"
#include "log/merge/merge_align.h"
#include "log/merge/merge_captures.h"
#include "log/merge/merge_note.h"
#include "log/merge/merge_readings.h"
#include "log/merge/merge_write.h"
#include "log/read/reader_common.h"
#include "measure/number_text.h"

namespace {

// Runs the merge from the command line to the finished file. ParseOptions fills Options and
// rejects combinations that contradict each other; MergeCommand then reads the ECU log, places and
// loads the captures, settles one offset and checks that the two sides meet in time. What it
// learns gathers in a MergeJob, which points at the log and the track rather than owning them.
// Writing comes last, through WriteJob, so a refusal at an earlier step ends the command before
// the merged log is begun.
constexpr const char* kName = "merge";

// The text is itself printf's format string, so a percent sign added to it must be doubled.
void PrintHelp() {
    std::printf(
        "Usage: uego-log merge CAPTURE... ECULOG -o OUT [--align wall|auto] [--offset S] [--ref FIELD]\n"
        "                      [--search S] [--lag S] [--prefix TEXT] [--ecu-utc-offset \u00b1HH:MM]\n"
        "       uego-log merge --dir DIR ECULOG -o OUT [options as above]\n"
        "Writes the ECU's log again, every field and row unchanged, with the display's reading at\n"
        "each row added: PREFIX AFR, Lambda, Volts, Warmup and Offline. ECULOG is a binary log\n"
        "(MLVLG version 1 or 2), a tab-separated text log (.msl) or CSV with a time column in\n"
        "seconds. OUT is written in the format its name ends in (.mlg, .msl, .csv), else in the\n"
        "ECU log's; in the ECU log's own format every byte of the ECU's is kept. Several captures\n"
        "(drives) are placed by their wall clocks: a row gets the reading of the one that covers\n"
        "its moment, offline between them; times are the first one's.\n\n"
        "  -o, --output OUT   the merged log (made whole, then put in place); never an input\n"
        "  -d, --dir DIR      the captures: the drives in DIR (record --dir) whose times on the\n"
        "                     wall clock meet the ECU log's (which needs its start time)\n"
        "  -a, --align HOW    wall (default when both logs carry a start time): by the wall clocks;\n"
        "                     auto: by cross-correlating our air-fuel ratio with --ref\n"
        "      --offset S     ECU time t is capture time t + S (seconds from each log's start)\n"
        "  -r, --ref FIELD    with --align auto: an ECU field that follows the mixture (its own\n"
        "                     oxygen sensor or air-fuel channel; sign and scale do not matter)\n"
        "      --search S     with --align auto: seconds searched either side (default 120) of the\n"
        "                     wall-clock alignment, or of 0 without one\n"
        "      --lag S        the probe's delay: each row gets the reading S seconds later (default 0)\n"
        "      --prefix TEXT  starts the names of our fields (default \"WB \")\n"
        "      --ecu-utc-offset \u00b1HH:MM  the text log's Capture Date is in this offset from UTC,\n"
        "                     whatever zone it names (one it does not know, or one such as IST\n"
        "                     that stands for several)\n"
        "  -h, --help         this text\n\n"
        "A row gets the last frame the display accepted at or before its moment. While the sensor\n"
        "warms up, AFR and Lambda are 0 and Warmup 1; offline, outside the capture or before its\n"
        "first reading, all are 0 and Offline 1. --align auto prints the offset found in --offset\n"
        "terms and fails when the correlation has no distinct peak.\n");
}

// The format -o's name asks for, "" when it names none of the three.
struct Options {
    // An empty align means that the option was not given, which later leads to the wall clocks
    // unless --offset is set; an empty dir means that the captures are named one by one.
    std::string output, align, ref, dir, prefix = "WB ";
    // These tell an option that was given from one left at its default: an --offset of 0 is a real
    // choice, and --search 120 without --align auto is still an error.
    bool have_offset = false, have_search = false, have_output = false, have_utc_offset = false;
    int utc_offset_s = 0;
    double offset_s = 0, search_s = 120, lag_s = 0;
};

// "+HH:MM" or "-HH:MM" as seconds east of UTC, within the zones there are (-12:00 to +14:00).
bool UtcOffset(const std::string& text, int& seconds) {
    // The length is tested first, so the fixed positions read here and below exist.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    for (size_t i : {1, 2, 4, 5}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int hh = (text[1] - '0') * 10 + (text[2] - '0'), mm = (text[4] - '0') * 10 + (text[5] - '0');
    // The limit is compared in minutes and differs by sign: "-12:00" gives 720 and passes,
    // "-12:30" gives 750 and is refused, while "+12:30" is within the 840 allowed to the east.
    if (mm > 59 || hh * 60 + mm > (text[0] == '-' ? 12 * 60 : 14 * 60)) return false;
    // The sign covers hours and minutes together: "-03:30" is -(10800 + 1800) = -12600.
    seconds = (hh * 3600 + mm * 60) * (text[0] == '-' ? -1 : 1);
    return true;
}

// Fits WriteMerged to the callback WriteResult takes; context must point to a MergeJob, as
// MergeCommand passes it.
Written WriteJob(FILE* out, void* context) {
    return WriteMerged(out, *static_cast<const MergeJob*>(context)) ? Written::kOk : Written::kFailed;
}

// The exit code of a usage error or of --help, -1 to go on.
int ParseOptions(int argc, char** argv, Options& o) {
    // The capital letters are just codes for the switch below. They are missing from the short
    // option string, so those options have a long form only.
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"dir", required_argument, nullptr, 'd'},
        {"align", required_argument, nullptr, 'a'},
        {"offset", required_argument, nullptr, 'O'},
        {"ref", required_argument, nullptr, 'r'},
        {"search", required_argument, nullptr, 'S'},
        {"lag", required_argument, nullptr, 'L'},
        {"prefix", required_argument, nullptr, 'P'},
        {"ecu-utc-offset", required_argument, nullptr, 'U'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    StartOptions();
    int c;
    // The leading colon is getopt's way of asking for ':' when an argument is missing, as distinct
    // from '?' for an unknown option; both end in the default case.
    while ((c = NextOption(argc, argv, ":o:d:a:r:h", kOptions)) != -1) {
        // optarg is null for an option without an argument, such as --help, and a std::string must
        // not be built from null.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'o': o.output = value, o.have_output = true; break;
            case 'd':
                if (value.empty()) return UsageError(kName, "--dir needs a directory");
                o.dir = value;
                break;
            case 'a':
                // Refused here, so that the code further on meets just "", "wall" or "auto".
                if (value != "wall" && value != "auto")
                    return UsageError(kName, "unknown alignment '" + value + "' (wall or auto)");
                o.align = value;
                break;
            case 'O':
                if (!ReadSignedTime(optarg, o.offset_s))
                    return NumberProblem(kName, "--offset", kSignedTimeExpected, optarg);
                o.have_offset = true;
                break;
            case 'r': o.ref = value; break;
            case 'S': {
                int64_t us = 0;
                if (!ReadTime(optarg, us)) return NumberProblem(kName, "--search", kTimeExpected, optarg);
                // The search reaches this far to either side of its centre, so zero would leave
                // nothing to search.
                if (us <= 0) return NumberProblem(kName, "--search", "a time above 0", optarg);
                o.search_s = static_cast<double>(us) / 1e6;
                o.have_search = true;
                break;
            }
            case 'L':
                if (!ReadSignedTime(optarg, o.lag_s)) return NumberProblem(kName, "--lag", kSignedTimeExpected, optarg);
                break;
            case 'P': o.prefix = value; break;
            case 'U':
                if (!UtcOffset(value, o.utc_offset_s))
                    return NumberProblem(kName, "--ecu-utc-offset", "\u00b1HH:MM (+01:00, -05:00)", optarg);
                o.have_utc_offset = true;
                break;
            // Ends the parsing at once: what follows --help is not looked at, and no file names
            // are needed.
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    // With --dir the one name left must be the ECU log. Given two, the first is reported as the
    // one too many, since the log comes last.
    if (!o.dir.empty() && argc - optind > 1)
        return UsageError(kName, std::string("--dir takes the captures from ") + o.dir + ": name only the ECU log ('" +
                                     argv[optind] + "' is one too many)");
    // MergeCommand relies on this count: it takes the last argument as the ECU log and those
    // before it as captures, without checking again.
    const int needed = o.dir.empty() ? 2 : 1;
    const char* what = o.dir.empty() ? "a capture and an ECU log are needed" : "an ECU log is needed";
    if (argc - optind < needed) return UsageError(kName, what);
    for (int i = optind; i < argc; ++i) {
        // An empty argument, as an unset shell variable in quotes leaves behind, counts as a
        // missing name.
        if (argv[i][0] == '\0') return UsageError(kName, what);
    }
    // Catches both a missing -o and one given an empty name.
    if (!o.have_output || o.output.empty()) return UsageError(kName, "-o OUT is needed");
    if (o.have_offset && !o.align.empty()) return UsageError(kName, "--offset and --align exclude each other");
    if (o.align == "auto" && o.ref.empty()) return UsageError(kName, "--align auto needs --ref FIELD");
    // Refused rather than ignored, so that nobody believes a field was used for an alignment that
    // came from the clocks.
    if (o.align != "auto" && (!o.ref.empty() || o.have_search))
        return UsageError(kName, "--ref and --search are for --align auto");
    // The prefix goes unquoted into the line of field names, where a separator would split a name
    // in two and shift the columns after it.
    for (char ch : o.prefix) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative,
        // fall below 0x20 and be refused as control characters.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == '"' || ch == ',' || ch == ';' || ch == 0x7F)
            return UsageError(kName, "--prefix may not hold quotes, commas, semicolons or control characters");
    }
    return -1;
}

}  // namespace

// The order of the steps matters. The ECU log is read first because its start time may choose the
// drives, the captures come next because the automatic alignment compares against their track, and
// the note is made once the offset is settled.
int MergeCommand(int argc, char** argv) {
    Options o;
    const int parsed = ParseOptions(argc, argv, o);
    // Zero or more is an exit code, that of --help included; -1 goes on.
    if (parsed >= 0) return parsed;
    // Empty with --dir, where the single name left is the ECU log.
    const std::vector<std::string> capture_paths(argv + optind, argv + argc - 1);
    const std::string ecu_path = argv[argc - 1];
    std::vector<std::string> inputs = capture_paths;
    inputs.push_back(ecu_path);
    // Done before the inputs are read. With --dir the captures are not known yet, so a second
    // check follows once the drives are chosen.
    if (OutputIsAnInput(o.output, inputs)) return kExitFailure;
    EcuLog log;
    std::string problem;
    if (!ReadEcuLog(ecu_path, log, problem)) {
        Complain(ecu_path, problem);
        return kExitFailure;
    }
    if (!log.warning.empty()) Complain(ecu_path, "warning: " + log.warning);
    // Has to come before the log's start time is used, both to choose the drives and for the
    // wall-clock offset.
    if (o.have_utc_offset && !SetEcuUtcOffset(log, o.utc_offset_s)) {
        Complain(ecu_path,
                 "--ecu-utc-offset is for a text log's Capture Date, and this log has none (" +
                     (log.format == LogFormat::kMlg ? std::string("a binary log's date is in UTC") : log.no_start) +
                     ")");
        return kExitFailure;
    }
    for (const std::string& note : log.notes) Complain(ecu_path, "note: " + note);
    const TimeJump jump = FirstTimeJump(log);
    // A jump is only warned of; the merge goes on with the times as they stand.
    if (jump.count > 0) {
        char step[64];  // every digit of a jump of any size, which FixedText would round
        std::snprintf(step, sizeof step, "%.3f", std::fabs(jump.step_s));
        Complain(ecu_path, "warning: row " + std::to_string(jump.row + 1) + "'s time " +
                               (jump.step_s < 0 ? "goes back by " : "jumps on by ") + step + " s from the row before" +
                               (jump.count > 1 ? " (and " + std::to_string(jump.count - 1) + " more rows' do)" : "") +
                               ": the rows are placed by their times, across it a gap");
    }
    // An ECU log's format by the output's ending, else the log's own.
    LogFormat format = log.format;
    LogFormat named = log.format;
    // The name may point to a format that merge does not write, so it is taken over just for these
    // three. An "out.csv" for a binary log gives CSV; an unknown ending keeps the log's own
    // format.
    if (LogFormatOfPath(o.output, named) &&
        (named == LogFormat::kMlg || named == LogFormat::kMsl || named == LogFormat::kCsv))
        format = named;
    // The code below takes the first and last row's time without asking again, which an empty list
    // would not allow.
    if (log.times_s.empty()) {
        Complain(ecu_path, "no rows of data");
        return kExitFailure;
    }
    int ref = -1;
    // A reference is given only with --align auto, as ParseOptions ensures, so -1 never reaches
    // FindOffset.
    if (!o.ref.empty() && (ref = FindEcuField(log, o.ref)) < 0) {
        Complain(ecu_path, "no field '" + EcuShown(o.ref) + "' for --ref (the fields: " + EcuFieldList(log) + ")");
        return kExitFailure;
    }
    // The track, alignment and note are still blank. The two checks need the log, the format and
    // the prefix, so a field or value that cannot be written is reported before any capture is
    // opened.
    MergeJob job{&log, format, nullptr, {}, o.prefix, ""};
    if (!CheckFieldNames(job, problem) || !CheckConvertible(job, problem)) {
        Complain(ecu_path, problem);
        return kExitFailure;
    }
    std::vector<PlacedCapture> placed;
    if (o.dir.empty()) {
        if (!PlaceCaptures(capture_paths, placed)) return kExitFailure;
    } else {
        if (!log.has_start) {
            Complain(ecu_path, "no start time to choose the drives in " + o.dir + " by (" + log.no_start +
                                   "): name the captures instead");
            return kExitFailure;
        }
        // The log's length from first to last row in microseconds: 1800.5 s becomes 1,800,500,000,
        // added to its start to give the end of the span the drives must meet.
        const int64_t last_us = std::llround((log.times_s.back() - log.times_s.front()) * 1e6);
        if (!DrivesMeeting(o.dir, log.start_unix_us, log.start_unix_us + last_us, placed)) return kExitFailure;
        std::vector<std::string> chosen;
        for (const PlacedCapture& p : placed) chosen.push_back(p.path);
        // The output might be one of the drives just found in the directory, which the first check
        // could not see.
        if (OutputIsAnInput(o.output, chosen)) return kExitFailure;
    }
    ReadingTrack track;
    if (!LoadTrack(placed, track)) return kExitFailure;

    double wall_s = 0;
    // The first capture's clock is the right one, as its start is the track's time zero. The list
    // cannot be empty here: no captures or no matching drive has already ended the command.
    const bool have_wall = WallOffset(log, placed.front().clock, wall_s);
    std::string how;
    // The lag applies however the offset is found, and the automatic search is given it as well.
    job.alignment.lag_s = o.lag_s;
    if (o.have_offset) {
        job.alignment.offset_s = o.offset_s;
        how = "--offset";
    } else if (o.align == "auto") {
        FoundOffset found;
        // With a wall-clock offset of 12 s and the default search, offsets from -108 to 132 s are
        // tried; without one, -120 to 120 s.
        FindOffset(log, ref, track, have_wall ? wall_s : 0, o.search_s, o.lag_s, found);
        if (found.too_wide) {
            Complain(ecu_path, "--search " + FixedText(o.search_s, 3) +
                                   " s reaches over more of the two logs than can be compared (a grid of " +
                                   "4 million steps at most): give a narrower --search, or --offset S by hand");
            return kExitFailure;
        }
        // A next best of 0 means that there was no second offset to compare with, so the message
        // names none.
        const std::string other = found.next_best > 0 ? FixedText(found.next_best, 2) + " the next best (at --offset " +
                                                            FixedText(found.next_offset_s, 3) + ")"
                                                      : "no other offset";
        const std::string strength = "correlation " + FixedText(found.peak, 2) + " at the peak, " + other;
        // A peak of 0.80 with a next best of 0.70 fails, being above 0.8 x 0.80 = 0.64; with 0.60
        // it passes. Failing is better than writing readings against the wrong rows, which would
        // look plausible.
        if (!Distinct(found)) {
            Complain(ecu_path, "no distinct offset for --ref " + EcuShown(o.ref) + " (" + strength +
                                   ", the peak at --offset " + FixedText(found.offset_s, 3) +
                                   "): try the ECU's own oxygen sensor or air-fuel field, a "
                                   "narrower --search, or --offset S by hand");
            return kExitFailure;
        }
        job.alignment.offset_s = found.offset_s;
        how = "--align auto --ref " + o.ref;
        // Printed so that it can be given back as --offset, rounded to a millisecond; the merge
        // itself uses the unrounded value.
        std::printf("offset %s s (--offset %s): %s\n", FixedText(found.offset_s, 3).c_str(),
                    FixedText(found.offset_s, 3).c_str(), strength.c_str());
    } else if (have_wall) {
        job.alignment.offset_s = wall_s;
        how = "wall clocks";
    } else {
        // Reached with --align wall and with no alignment option at all, as both rest on the ECU
        // log having a start time.
        Complain(ecu_path,
                 "no start time for --align wall (" + log.no_start + "): give --offset S or --align auto --ref FIELD");
        return kExitFailure;
    }
    // Some row must fall within the capture.
    const double first = log.times_s.front();
    bool overlap = false;
    double low = 0, high = 0;
    // Every row is looked at, not just the first and last, because the times may jump backwards
    // and the extremes may lie in between.
    for (size_t i = 0; i < log.times_s.size(); ++i) {
        const int64_t us = CaptureUs(job.alignment, log.times_s[i] - first);
        const double s = static_cast<double>(us) / 1e6;
        // The first row sets both limits. Starting from 0 instead would report a log that runs
        // from 500 to 800 s as running from 0.
        if (i == 0 || s < low) low = s;
        if (i == 0 || s > high) high = s;
        // One row inside is enough. With a track of 600 s and rows from 590 to 900 s the merge
        // goes on, and the rows past 600 s are marked offline.
        overlap = overlap || (us >= 0 && us <= track.end_us);
    }
    // Without this the merge would write a complete log whose added fields said offline in every
    // row.
    if (!overlap) {
        const std::string with = placed.size() == 1 ? placed.front().path : std::to_string(placed.size()) + " captures";
        Complain(ecu_path, "no overlap in time with " + with + ": on the capture's clock the ECU log runs from " +
                               FixedText(low, 3) + " to " + FixedText(high, 3) + " s, the capture" +
                               (placed.size() == 1 ? "" : "s") + " from 0.000 to " +
                               FixedText(static_cast<double>(track.end_us) / 1e6, 3) + " s");
        return kExitFailure;
    }
    // The job keeps a pointer, so track must live until WriteResult has returned.
    job.track = &track;
    job.note = MergeNote(o.prefix, NotedCaptures(placed), job.alignment.offset_s, how, o.lag_s);
    // The job travels as the untyped context that WriteJob casts back, and the result is the
    // command's exit code.
    return WriteResult(o.output, WriteJob, &job);
}
