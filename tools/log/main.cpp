// uego-log: records what the controller sends and reads recordings back. `uego-log --help`
// lists the subcommands; each has its own --help.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/printable_text.h"
#include "console/standard_streams.h"
#include "log/common/commands.h"
#include "version.h"

namespace {

// One line per subcommand; a new one is one more row.
constexpr LogCommand kCommands[] = {
    {"record", "the controller's bytes into a new capture, fed on to the display (--exec)", RecordCommand},
    {"bridge", "the live reading onto the car's CAN bus and to phone dashes, fed on (--exec)", BridgeCommand},
    {"decode", "a capture's frames as numbers (CSV) or as a viewer's log (MSL, MLG)", DecodeCommand},
    {"doctor", "why the display's line does not work: devices, access, what arrives", DoctorCommand},
    {"merge", "the display's readings added to every row of the ECU's log (MLG, MSL, CSV)", MergeCommand},
    {"table", "the mixture per fuel-table cell against the target, filtered as tuners do", TableCommand},
    {"info", "a capture at a glance: time, device, frames, offline spans, mixture", InfoCommand},
    {"plot", "the whole drive as one picture (PNG)", PlotCommand},
    {"screen", "the picture the display showed at a moment of the recording (PNG)", ScreenCommand},
    {nullptr, nullptr, nullptr},
};

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: uego-log COMMAND [OPTIONS] [ARGS]\n"
                 "Records the bytes a UEGO controller sends, and reads recordings back.\n\n"
                 "Commands:\n");
    for (const LogCommand& c : kCommands) {
        if (c.name != nullptr) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    }
    std::fprintf(out,
                 "\n  -h, --help      this text; uego-log COMMAND --help for a command's own\n"
                 "  -V, --version   the version\n\n"
                 "Exit codes: 0 done, 1 failed (the reason is on stderr), 2 bad command line.\n");
}

}  // namespace

std::string ComplaintText(const std::string& what, const std::string& problem) {
    return PrintableText("uego-log: " + what + ": " + problem);
}

void Complain(const std::string& what, const std::string& problem) {
    std::fprintf(stderr, "%s\n", ComplaintText(what, problem).c_str());
}

int UsageError(const std::string& command, const std::string& problem) {
    const std::string said = PrintableText(problem);
    if (command.empty()) {
        std::fprintf(stderr, "uego-log: %s (see uego-log --help)\n", said.c_str());
    } else {
        std::fprintf(stderr, "uego-log %s: %s (see uego-log %s --help)\n", command.c_str(), said.c_str(),
                     command.c_str());
    }
    return kExitUsage;
}

int main(int argc, char** argv) {
    CoverClosedStandardStreams();
    if (argc < 2) return UsageError("", "a command is needed");
    const std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (first == "-V" || first == "--version") {
        std::printf("uego-log %s\n", kUegoVersion);
        return kExitOk;
    }
    for (const LogCommand& c : kCommands) {
        if (c.name == nullptr || first != c.name) continue;
        std::string name = "uego-log " + first;
        argv[1] = name.data();
        return c.run(argc - 1, argv + 1);
    }
    if (!first.empty() && first[0] == '-') return UsageError("", "unknown option '" + first + "'");
    return UsageError("", "unknown command '" + first + "'");
}
