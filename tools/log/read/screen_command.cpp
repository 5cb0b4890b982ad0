// uego-log screen: the picture the display showed at a moment of a recording, made by the
// display program itself on the simulated machine.
#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "log/common/commands.h"
#include "log/common/options.h"
#include "log/common/png_file.h"
#include "log/read/reader_common.h"
#include "log/read/reading_texts.h"
#include "log/read/screen_replay.h"

namespace {

constexpr const char* kName = "screen";

void PrintHelp() {
    std::printf(
        "Usage: uego-log screen CAPTURE --at S [--lambda] -o OUT.png\n"
        "Runs the display program on a simulated machine, fed the capture's bytes at their recorded\n"
        "times, and writes the 640 x 480 picture it showed S seconds into the recording.\n\n"
        "  -t, --at S         the moment: seconds (12.5), m:ss or h:mm:ss\n"
        "  -l, --lambda       the L key pressed at the start (lambda units)\n"
        "  -o, --output OUT   the PNG to write (made whole, then put in place)\n"
        "  -h, --help         this text\n");
}

Written WriteScreen(FILE* out, void* context) {
    const ScreenRaster& r = *static_cast<const ScreenRaster*>(context);
    return WritePcPng(out, kScreenWidth, kScreenHeight, &r.pixel[0][0], r.background) ? Written::kOk : Written::kFailed;
}

}  // namespace

int ScreenCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"at", required_argument, nullptr, 't'},
        {"lambda", no_argument, nullptr, 'l'},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int64_t at_us = -1;
    bool lambda = false;
    std::string output;
    StartOptions();
    int c;
    while ((c = NextOption(argc, argv, ":t:lo:h", kOptions)) != -1) {
        switch (c) {
            case 't':
                if (!ReadTime(optarg, at_us)) return NumberProblem(kName, "--at", kTimeExpected, optarg);
                break;
            case 'l': lambda = true; break;
            case 'o': output = optarg; break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    const std::string path = OneCapture(kName, argc, argv);
    if (path.empty()) return kExitUsage;
    if (at_us < 0) return UsageError(kName, "--at S is needed");
    if (output.empty() || output == "-") return UsageError(kName, "-o OUT.png is needed");
    if (OutputIsAnInput(output, {path})) return kExitFailure;

    DecodedInput capture;
    if (!OpenReader(path, capture)) return kExitFailure;
    const CaptureView& view = capture.view;
    if (at_us > view.end_time_us) {
        Complain(path, "--at " + TimeText(at_us) + " s is past the end of the recording (" +
                           TimeText(view.end_time_us) + " s)");
        return kExitFailure;
    }
    auto raster = std::make_unique<ScreenRaster>();
    const bool shown = ReplayScreenAt(view, at_us, lambda, *raster);
    // A read that failed on the way would leave the picture without what came after.
    const std::string problem = CaptureReadError(view);
    if (!problem.empty()) {
        Complain(path, problem);
        return kExitFailure;
    }
    if (!shown) {
        Complain(path, "the display program stopped before " + TimeText(at_us) + " s");
        return kExitFailure;
    }
    return WriteResult(output, WriteScreen, raster.get());
}
