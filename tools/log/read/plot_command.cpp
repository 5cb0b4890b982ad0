// uego-log plot: the whole drive, or a stretch of it, as one picture.
#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/common/commands.h"
#include "log/common/options.h"
#include "log/common/png_file.h"
#include "log/merge/ecu_log.h"
#include "log/merge/merge_align.h"
#include "log/merge/merge_note.h"
#include "log/read/plot_render.h"
#include "log/read/reader_common.h"
#include "log/read/reading_texts.h"
#include "platform/pc_machine.h"

namespace {

// Turns a command line into one PNG: the options become a PlotOptions, an optional channel of a
// merged log becomes overlay points, and one walk over the capture fills a Plot that FinishPlot
// then draws. Checks that need only the arguments come first, so a usage mistake is reported
// before a log or capture is decoded. The Plot holds pointers to the overlay vector and to the
// capture's header, so both must outlive the drawing. The canvas is complete before the output is
// opened.
constexpr const char* kName = "plot";

void PrintHelp() {
    // The four %d are filled in order by the least, greatest and default width and the height; a
    // change to the text must keep that order.
    std::printf(
        "Usage: uego-log plot CAPTURE -o OUT.png [--lambda] [--from S] [--to S] [--width PX]\n"
        "                     [--ecu MERGED --field NAME]\n"
        "Draws the mixture over time on a labelled grid, the warm-up and offline spans shaded, and\n"
        "the supply voltage below, in the display's colours.\n\n"
        "  -o, --output OUT   the PNG to write (made whole, then put in place)\n"
        "  -l, --lambda       lambda in place of the air-fuel ratio\n"
        "  -f, --from S       start S seconds into the recording (12.5, m:ss or h:mm:ss); default 0\n"
        "  -t, --to S         end there; default the end of the recording\n"
        "  -w, --width PX     the picture's width, %d to %d; default %d (height %d)\n"
        "  -e, --ecu MERGED   a log that uego-log merge wrote (binary or tab-separated) from this\n"
        "                     capture: --field NAME, one of its channels, drawn over the mixture\n"
        "  -h, --help         this text\n",
        kPlotMinWidth, kPlotMaxWidth, kPlotDefaultWidth, kPlotHeight);
}

// A merged log's channel on the capture's clock, by the offset its header line gives.
bool ReadOverlay(const std::string& path, const std::string& name, std::vector<OverlayPoint>& points) {
    EcuLog log;
    std::string problem;
    if (!ReadEcuLog(path, log, problem)) {
        Complain(path, problem);
        return false;
    }
    double offset_s = 0;
    // Without the noted offset the log's times cannot be placed on the capture's clock, so a log
    // that has none is refused.
    if (!NotedOffset(log, offset_s)) {
        Complain(path,
                 "not a log that uego-log merge wrote (no merge line in its header; a merged CSV has none: use "
                 "the .msl or .mlg)");
        return false;
    }
    const int field = FindEcuField(log, name);
    if (field < 0) {
        Complain(path, "no field '" + name + "' for --field (the fields: " + EcuFieldList(log) + ")");
        return false;
    }
    const Alignment a{offset_s, 0};
    // Times are taken from the log's own first row, so rows at 5.0 and 5.5 s go in as 0 and 0.5 s.
    // A log without rows never reaches front() and adds no points.
    for (size_t row = 0; row < log.times_s.size(); ++row) {
        points.push_back({CaptureUs(a, log.times_s[row] - log.times_s.front()), EcuValue(log, row, field)});
    }
    // DrawOverlay joins the points in vector order, so a row out of time order would draw a line
    // back to the left.
    std::sort(points.begin(), points.end(),
              [](const OverlayPoint& x, const OverlayPoint& y) { return x.time_us < y.time_us; });
    return true;
}

// The callback WriteResult calls with the opened file; the context must be the Canvas that
// PlotCommand passes.
Written WritePlot(FILE* out, void* context) {
    const Canvas& k = *static_cast<const Canvas*>(context);
    return WritePcPng(out, k.width, k.height, k.pixel.data(), kPcBlack) ? Written::kOk : Written::kFailed;
}

}  // namespace

int PlotCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"lambda", no_argument, nullptr, 'l'},
        {"from", required_argument, nullptr, 'f'},
        {"to", required_argument, nullptr, 't'},
        {"width", required_argument, nullptr, 'w'},
        {"help", no_argument, nullptr, 'h'},
        {"ecu", required_argument, nullptr, 'e'},
        {"field", required_argument, nullptr, 'F'},
        {nullptr, 0, nullptr, 0},
    };
    PlotOptions o;
    std::string output, ecu_path, field;
    // A negative to_us stands for no --to given, since 0 is a time a user could type.
    int64_t from_us = 0, to_us = -1;
    StartOptions();
    int c;
    // 'F' is missing from the short letters on purpose of the table above: --field exists only in
    // its long form.
    while ((c = NextOption(argc, argv, ":o:lf:t:w:e:h", kOptions)) != -1) {
        switch (c) {
            case 'o': output = optarg; break;
            case 'l': o.lambda = true; break;
            case 'f':
                if (!ReadTime(optarg, from_us)) return NumberProblem(kName, "--from", kTimeExpected, optarg);
                break;
            case 't':
                if (!ReadTime(optarg, to_us)) return NumberProblem(kName, "--to", kTimeExpected, optarg);
                break;
            case 'w': {
                uint64_t w = 0;
                if (!ReadWhole(optarg, kPlotMinWidth, kPlotMaxWidth, w))
                    return NumberProblem(
                        kName, "--width",
                        "a whole number from " + std::to_string(kPlotMinWidth) + " to " + std::to_string(kPlotMaxWidth),
                        optarg);
                o.width = static_cast<int>(w);
                break;
            }
            case 'e': ecu_path = optarg; break;
            case 'F': field = optarg; break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    // OneCapture relies on the option loop having moved optind to the first operand, and has
    // already reported the problem when it returns an empty path.
    const std::string path = OneCapture(kName, argc, argv);
    if (path.empty()) return kExitUsage;
    // WriteResult would take "-" as standard output, but this command insists on a named file.
    if (output.empty() || output == "-") return UsageError(kName, "-o OUT.png is needed");
    // Equal times are refused too: --from 60 --to 60 spans nothing. Without --to the check has to
    // wait for the recording's end, below.
    if (to_us >= 0 && from_us >= to_us) return UsageError(kName, "--from must come before --to");
    // True when exactly one of the two is empty.
    if (ecu_path.empty() != field.empty()) return UsageError(kName, "--ecu and --field go together");
    // Must come before the output is opened. An ecu_path left empty matches no file.
    if (OutputIsAnInput(output, {path, ecu_path})) return kExitFailure;
    // Declared out here, not inside the if, because o.overlay points at it until FinishPlot has
    // run.
    std::vector<OverlayPoint> overlay;
    if (!ecu_path.empty()) {
        if (!ReadOverlay(ecu_path, field, overlay)) return kExitFailure;
        o.overlay = &overlay;
        o.overlay_name = field;
    }

    DecodedInput d;
    if (!OpenReader(path, d)) return kExitFailure;
    const int64_t end_us = d.view.end_time_us;
    o.from_us = from_us;
    // Past the end is as far as the recording goes; a start past it leaves nothing to draw.
    o.to_us = to_us < 0 ? end_us : std::min(to_us, end_us);
    // With --from 90 on a 60 s recording, 90000000 >= 60000000 stops here; a recording of no
    // length stops here too, as 0 >= 0.
    if (o.from_us >= o.to_us) {
        Complain(path, end_us == 0 ? "the recording holds no time to plot"
                                   : "--from " + TimeText(o.from_us) + " s is not before the end of the recording (" +
                                         TimeText(end_us) + " s)");
        return kExitFailure;
    }
    Plot plot;
    StartPlot(plot, d.view.header, o);
    // Has to follow StartPlot, which sets the clock from the header and would overwrite this one.
    plot.clock = d.view.last_clock;
    // The sink keeps the address of plot, so plot must stay where it is during the walk.
    if (!WalkCapture(path, d, PlotSink(plot))) return kExitFailure;
    Canvas k = FinishPlot(plot);
    return WriteResult(output, WritePlot, &k);
}
