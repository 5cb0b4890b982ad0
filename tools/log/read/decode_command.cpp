// uego-log decode: the frames of a capture as numbers (CSV), or as a log the tuning world's
// viewers open (MSL text, MLG binary).
#include <getopt.h>

#include <cstdio>
#include <string>

#include "log/common/commands.h"
#include "log/common/options.h"
#include "log/read/decode_formats.h"
#include "log/read/reader_common.h"

namespace {

// Reads the options of decode into one DecodeJob, checks them together, opens the capture and
// hands WriteJob to WriteResult, which gives it the output file. WriteJob writes the head, then
// lets the walk pass each row straight to DecodeRow, so no rows are gathered in memory. The writer
// keeps pointers into the open capture, so the capture has to be open before WriteJob runs and has
// to stay in place until the last row is out.
constexpr const char* kName = "decode";

void PrintHelp() {
    std::printf(
        "Usage: uego-log decode CAPTURE [--format csv|msl|mlg] [-o OUT] [--all]\n"
        "                      [--clock start|wall|recorded|utc]\n"
        "Writes one row per frame the display accepts, with the numbers the display shows for it.\n\n"
        "  -f, --format FMT   csv (default): time_s,afr,lambda,supply_v,warmup\n"
        "                     msl: tab-separated text log; mlg: binary log (needs -o)\n"
        "  -o, --output OUT   write OUT (made whole, then put in place) instead of standard output\n"
        "  -a, --all          csv: also refused frames, garbage bytes, cut frames and line events,\n"
        "                     with status and bytes columns\n"
        "  -c, --clock WHICH  csv: start (default) seconds since the recording began; wall: the\n"
        "                     recording machine's local time, ISO 8601 with milliseconds, on its\n"
        "                     clock as it was last set (a clock set while recording, as by the\n"
        "                     network on a board without a real-time clock, places the whole\n"
        "                     drive on the clock it was set to); utc: the same in UTC (ending in\n"
        "                     Z); recorded: the times as the clock showed them then\n"
        "  -h, --help         this text\n\n"
        "While the sensor warms up, afr and lambda are empty (0 in msl and mlg) and warmup is 1.\n");
}

// Capture and writer live and end together because the writer points into the capture.
// DecodedInput cannot be copied, so the job cannot be either and travels by address.
struct DecodeJob {
    std::string path;
    DecodedInput capture;
    DecodeWriter writer;
};

// The result keeps two failures apart: kFailed when the output could not be written, kSaid when
// reading the capture failed and the message is already out.
Written WriteJob(FILE* out, void* context) {
    DecodeJob& job = *static_cast<DecodeJob*>(context);
    // Both pointers are set before the head is written, since the viewer heads print a date from
    // the placed clock. The clock as last set is known once the capture is open, while
    // capture.clock changes during the walk and so has to be followed by pointer.
    job.writer.placed = &job.capture.view.last_clock;
    job.writer.recorded = &job.capture.clock;
    if (!StartDecodeOutput(job.writer, out, job.capture.view.header)) return Written::kFailed;
    FrameSink sink;
    sink.context = &job.writer;
    sink.row = [](void* w, const DecodedRow& row) { return DecodeRow(*static_cast<DecodeWriter*>(w), row); };
    // The walk stops early when a row could not be written; else it failed reading, and said so.
    if (!WalkCapture(job.path, job.capture, sink)) return job.writer.out.ok ? Written::kSaid : Written::kFailed;
    if (!FinishDecodeOutput(job.writer)) return Written::kFailed;
    // The rows counted here are in the output, only with an empty time, so the result is still
    // kOk.
    if (job.writer.timeless > 0) {
        const int64_t n = job.writer.timeless;
        Complain(job.path, "warning: the clock puts " + std::to_string(n) + (n == 1 ? " row" : " rows") +
                               " outside the years 1 to 9999: left without a time (--clock start gives every time)");
    }
    return Written::kOk;
}

}  // namespace

int DecodeCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"format", required_argument, nullptr, 'f'}, {"output", required_argument, nullptr, 'o'},
        {"all", no_argument, nullptr, 'a'},          {"clock", required_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
    };
    DecodeJob job;
    std::string output;
    bool have_output = false;
    StartOptions();
    int c;
    while ((c = NextOption(argc, argv, ":f:o:ac:h", kOptions)) != -1) {
        // Options without an argument leave optarg null, from which a std::string must not be
        // built.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'f':
                // LogFormatNamed also knows formats that belong to other commands. They are
                // refused here because the writer's switches produce nothing for them.
                if (!LogFormatNamed(value, job.writer.format) || job.writer.format == LogFormat::kGrid ||
                    job.writer.format == LogFormat::kJson || job.writer.format == LogFormat::kPng)
                    return UsageError(kName, "unknown format '" + value + "' (csv, msl or mlg)");
                break;
            case 'o':
                output = value;
                have_output = true;
                break;
            case 'a': job.writer.all = true; break;
            case 'c':
                if (value == "wall") job.writer.clock = DecodeClock::kWall;
                else if (value == "utc") job.writer.clock = DecodeClock::kUtc;
                else if (value == "recorded") job.writer.clock = DecodeClock::kRecorded;
                else if (value == "start") job.writer.clock = DecodeClock::kStart;
                else return UsageError(kName, "unknown clock '" + value + "' (start, wall, recorded or utc)");
                break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    const std::string path = OneCapture(kName, argc, argv);
    if (path.empty()) return kExitUsage;
    // An empty output stands for standard output, so have_output is what tells -o "" from no -o.
    if (have_output && output.empty()) return UsageError(kName, "-o needs a file name");
    // Checked after the loop so that the order of the options does not matter: "--all --format
    // msl" and "--format msl --all" are both refused.
    if (job.writer.format != LogFormat::kCsv && (job.writer.all || job.writer.clock != DecodeClock::kStart))
        return UsageError(kName, "--all and --clock are for the csv format");
    // A binary log on a terminal or into a pipe by accident helps nobody.
    if (job.writer.format == LogFormat::kMlg && (output.empty() || output == "-"))
        return UsageError(kName, "the mlg format needs -o OUT");
    if (OutputIsAnInput(output, {path})) return kExitFailure;
    job.path = path;
    // The capture is opened before WriteResult is called, so one that cannot be opened leaves an
    // existing output file as it was.
    if (!OpenReader(path, job.capture)) return kExitFailure;
    return WriteResult(output, WriteJob, &job);
}
