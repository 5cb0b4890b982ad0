// uego-log record: the command line; the recording itself is in record_run.cpp.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "commands.h"
#include "platform/linux/default_device.h"
#include "record_run.h"

namespace {

constexpr char kName[] = "record";

constexpr char kHelp[] = R"(Usage: uego-log record [--device PATH] [-o FILE] [--exec PROGRAM [ARGS...]]
Records every byte the controller sends, with its arrival time, into a new capture file.

  -d, --device PATH   the controller's serial device: by default $UEGO_COM1, else the one USB
                      serial adapter plugged in, else /dev/ttyS0, as the display. Taken
                      exclusively and set up as the display sets it up (9600 8N1 raw, DTR
                      on, RTS off); nothing is ever sent on it
  -o, --output FILE   the capture to write; by default uego-YYYYMMDD-HHMMSS.ucap (local time)
                      in the current directory. An existing file is never overwritten;
                      when FILE cannot be made, nothing is recorded and PROGRAM is not run
      --exec PROGRAM [ARGS...]
                      the rest of the line is a program to run behind the tap, normally
                      uego-display: its UEGO_COM1 names a pseudo-terminal that gets every byte
                      the moment it arrives. Recording ends when PROGRAM ends
  -h, --help          this text

Without --exec, recording goes on until SIGINT (Ctrl+C) or SIGTERM. With it, those signals
are passed on to PROGRAM (a second one kills it), and recording ends when it has ended.

A device that is missing, in use or not accessible is waited for: it is tried again four
times a second, and why it cannot be opened is said once (in use: by which program, pid too). An adapter pulled out and plugged
back is taken again under the same path (a /dev/serial/by-id/ name too); the loss and the
return are recorded. Meanwhile the program behind the tap gets nothing and shows OFFLINE. A
path that can never be a serial device (a directory, a regular file) is an error.

On a terminal a status line (elapsed time, bytes, accepted frames, the latest reading, the
line) is kept up to date once a second; otherwise there is a start line and a summary. A
terminal held by Ctrl+S, or one nobody reads, never holds the recording up: its messages wait
for it (the status line is left out meanwhile).

The file reaches the disk once a second, so after a crash or a power cut everything up to the
last second reads back; on a disk whose syncs take longer (an SD card), as often as it allows.
The disk is written and synced beside the line's reading, so a slow one never delays a byte.
When it cannot be written (a full disk), recording stops with one message; PROGRAM goes on,
and what was written stays readable.

Exit codes: without --exec 0 after SIGINT or SIGTERM, 1 when the recording failed or got no
byte at all (the file is kept: it says when recording was tried); with --exec PROGRAM's own
(128+N when signal N ended it, 127 when it cannot be run), but 1 when PROGRAM ended with 0 and
the recording is incomplete or empty; 2 for a bad command line.

Examples:
  uego-log record --exec uego-display            show and record a drive at once
  uego-log record --device /dev/ttyUSB0 -o drive.ucap
  uego-sim drive --exec uego-log record --exec uego-display
)";

std::string DefaultOutput() {
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "uego-%Y%m%d-%H%M%S.ucap", &local);
    return name;
}

// The option getopt_long has just refused, as the user wrote it.
std::string OptionName(char** argv) {
    const std::string word = argv[optind - 1];
    if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

int RecordCommand(int argc, char** argv) {
    enum { kExec = 1000 };
    static const option kLong[] = {
        {"device", required_argument, nullptr, 'd'},
        {"output", required_argument, nullptr, 'o'},
        {"exec", no_argument, nullptr, kExec},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    RecordOptions o;
    o.device = ChooseComDevice().path;
    bool exec = false;
    optind = 0;
    opterr = 0;
    // '+': stop at the first word that is no option; everything after --exec is PROGRAM's.
    while (!exec) {
        const int c = getopt_long(argc, argv, "+:d:o:h", kLong, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'd': o.device = optarg; break;
            case 'o':
                if (*optarg == '\0') return UsageError(kName, "-o needs a file name");
                o.output = optarg;
                break;
            case kExec: exec = true; break;
            case 'h': std::fputs(kHelp, stdout); return kExitOk;
            case ':': return UsageError(kName, "option '" + OptionName(argv) + "' needs a value");
            default: return UsageError(kName, "unknown option '" + OptionName(argv) + "'");
        }
    }
    if (exec) {
        for (int i = optind; i < argc; ++i) o.exec.push_back(argv[i]);
        if (o.exec.empty() || o.exec[0].empty()) return UsageError(kName, "--exec needs a program");
    } else if (optind < argc) {
        return UsageError(kName, std::string("unexpected argument '") + argv[optind] + "'");
    }
    if (o.device.empty()) return UsageError(kName, "--device needs a path");
    if (o.output.empty()) o.output = DefaultOutput();
    return RunRecording(o);
}
