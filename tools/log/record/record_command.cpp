// uego-log record: the command line; the recording itself is in record_run.cpp.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "capture/capture_format.h"
#include "log/common/commands.h"
#include "log/common/options.h"
#include "log/record/record_run.h"
#include "serial/default_device.h"

namespace {

// Turns the words of the command line into one RecordOptions and passes it to RunRecording, whose
// result becomes the exit code. The options are first gathered in a loop that checks only what
// each value can show on its own. What depends on several options, such as the device, conflicts
// and the default file name, is settled after the loop, so their order does not matter. A bad
// command line returns a usage error before any recording starts. The name and help text here
// serve the messages.
constexpr char kName[] = "record";

// Printed with fputs, not as a printf format, so the percent signs in it stand for themselves and
// must not be doubled.
constexpr char kHelp[] = R"(Usage: uego-log record [--device PATH] [-o FILE | --dir DIR [--split-idle TIME]
                       [--keep-free SIZE|PERCENT] [--max-files N]] [--exec PROGRAM [ARGS...]]
Records every byte the controller sends, with its arrival time, into a new capture file.

  -d, --device PATH   the controller's serial device: by default $UEGO_COM1, else the one USB
                      serial adapter plugged in, else /dev/ttyS0 unless it is a console, as
                      the display. Taken exclusively and set up as the display sets it up
                      (9600 8N1 raw, DTR on, RTS off); nothing is ever sent on it. Without
                      either, the one adapter is looked for once a second until it comes,
                      and taken then (from /dev/ttyS0 too)
      --wait-adapter  without --device or $UEGO_COM1, never /dev/ttyS0: wait for the adapter
  -o, --output FILE   the capture to write; by default uego-YYYYMMDD-HHMMSS.ucap (local time)
                      in the current directory. An existing file is never overwritten;
                      when FILE cannot be made, nothing is recorded and PROGRAM is not run
      --dir DIR       one capture for each drive, in DIR (made with its parents, mode 0755,
                      when missing), named uego-NNNNNN-YYYYMMDD-HHMMSS.ucap: NNNNNN counts
                      the drives (the order, whatever the clock said), the time is the
                      drive's start, local. Not with -o
      --split-idle TIME
                      a line silent or away this long ends the drive; the next byte starts a
                      new one. 300 (seconds, the default), 90s, 5m, 1h; 100 years at most
      --keep-free SIZE|PERCENT
                      room kept free on DIR's disk: 10% (the default), 500M, 2G. The oldest
                      drives are deleted, whole, to keep it, never one being written (by
                      this recorder or another); one that cannot be deleted is skipped. Room
                      the disk cannot give with every old drive deleted is said, and the
                      old drives are kept until the disk is full
      --max-files N   at most N drives kept in DIR (the oldest deleted first)
      --exec PROGRAM [ARGS...]
                      the rest of the line is a program to run behind the tap, normally
                      uego-display: its UEGO_COM1 names a pseudo-terminal that gets every byte
                      the moment it arrives. Recording ends when PROGRAM ends
  -h, --help          this text

Without --exec, recording goes on until SIGINT (Ctrl+C) or SIGTERM. With it, those signals
are passed on to PROGRAM (a second one kills it), and recording ends when it has ended.

A device that is missing, in use or not accessible is waited for: it is tried again four
times a second, and why it cannot be opened is said once (in use: by which program, pid
too). An adapter pulled out and plugged back is taken again under the same path (a
/dev/serial/by-id/ name too); the loss and the return are recorded. Meanwhile the program
behind the tap gets nothing and shows OFFLINE. A path that can never be a serial device (a
directory, a regular file) is an error.

On a terminal a status line (elapsed time, bytes, accepted frames, the latest reading, the
line) is kept up to date once a second; otherwise there is a start line and a summary. A
terminal held by Ctrl+S, or one nobody reads, never holds the recording up: its messages wait
for it (the status line is left out meanwhile).

The file reaches the disk once a second, so after a crash or a power cut everything up to the
last second reads back; on a disk whose syncs take longer (an SD card), as often as it allows.
The disk is written and synced beside the line's reading, so a slow one never delays a byte.
When it cannot be written (a full disk), recording stops with one message; PROGRAM goes on,
and what was written stays readable. With --dir a full disk first deletes the oldest drives
(right after each new drive starts and whenever the disk runs short, checked at every sync):
recording stops only when no drive but the current one is left.

While recording, the wall clock is compared with the steady one once a second: when it is
set (by more than 1 s, or to another UTC offset), the capture records the new setting, so
that the readers can place the whole drive on the clock as it was last set.

Exit codes: without --exec 0 after SIGINT or SIGTERM, 1 when the recording failed or got no
byte at all (the file is kept: it says when recording was tried); with --exec PROGRAM's own
(128+N when signal N ended it, 127 when it cannot be run), but 1 when PROGRAM ended with 0 and
the recording is incomplete or empty; 2 for a bad command line.

Examples:
  uego-log record --exec uego-display            show and record a drive at once
  uego-log record --device /dev/ttyUSB0 -o drive.ucap
  uego-sim drive --exec uego-log record --exec uego-display
  uego-log record --dir /var/lib/uego --keep-free 500M --exec uego-display
)";

// Builds the name from the local time to the second: a start at 14:07:09 gives a name ending in
// -140709.ucap. It has no directory part, so the file lands in the current directory, and two
// starts within one second get the same name.
std::string DefaultOutput() {
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // With a four-digit year the name takes 25 characters and the closing null. A longer pattern
    // must still fit, as strftime leaves the buffer's contents undefined when it does not.
    char name[64];
    std::strftime(name, sizeof name, "uego-%Y%m%d-%H%M%S.ucap", &local);
    return name;
}

}  // namespace

int RecordCommand(int argc, char** argv) {
    // Long options without a letter need values that no character can have: starting at 1000 keeps
    // them apart from 'd', 'o' and 'h', and from the ':' and '?' by which getopt reports errors.
    enum { kExec = 1000, kDir, kSplitIdle, kKeepFree, kMaxFiles, kWaitAdapter };
    static const option kLong[] = {
        {"device", required_argument, nullptr, 'd'},
        {"output", required_argument, nullptr, 'o'},
        {"dir", required_argument, nullptr, kDir},
        {"split-idle", required_argument, nullptr, kSplitIdle},
        {"keep-free", required_argument, nullptr, kKeepFree},
        {"max-files", required_argument, nullptr, kMaxFiles},
        {"wait-adapter", no_argument, nullptr, kWaitAdapter},
        {"exec", no_argument, nullptr, kExec},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    RecordOptions o;
    const char* named = nullptr;  // --device, chosen only once the options are read
    bool exec = false;
    bool wait_adapter = false;  // --wait-adapter: never the built-in port by default
    std::string dir_only;       // the first option that needs --dir
    std::string error;
    StartOptions();
    // '+': stop at the first word that is no option; everything after --exec is PROGRAM's.
    while (!exec) {
        // The ':' after the '+' makes a missing argument come back as ':' instead of '?', so the
        // default case can tell it from an unknown option.
        const int c = NextOption(argc, argv, "+:d:o:h", kLong);
        if (c == -1) break;
        switch (c) {
            // Given twice, the last one wins. An empty path is refused only after the loop.
            case 'd': named = optarg; break;
            case 'o':
                // Refused here because an empty output later means that -o was not given: the
                // recording would quietly go to a default name.
                if (*optarg == '\0') return UsageError(kName, "-o needs a file name");
                o.output = optarg;
                break;
            case kDir:
                // An empty directory would likewise read as no --dir at all, as when a script
                // passes an unset variable, and a single file would be recorded instead.
                if (*optarg == '\0') return UsageError(kName, "--dir needs a directory");
                o.dir = optarg;
                break;
            case kSplitIdle:
                if (!ReadIdleTime(optarg, o.split_idle_ns))
                    return NumberProblem(kName, "--split-idle", kIdleTimeExpected, optarg);
                // Only the first such option is kept, for the message: "--max-files 5 --split-idle
                // 90s" without --dir complains of --max-files. The check itself waits for the
                // loop's end, since --dir may still follow.
                if (dir_only.empty()) dir_only = "--split-idle";
                break;
            case kKeepFree:
                // Sets the free-space part of the same KeepRule that --max-files adds its limit
                // to.
                if (!ParseKeepFree(optarg, o.keep, error)) return UsageError(kName, error);
                if (dir_only.empty()) dir_only = "--keep-free";
                break;
            case kMaxFiles: {
                uint64_t n = 0;
                // The lower bound is 1 because 0 means no limit in KeepRule; the upper one keeps
                // the cast to int below from losing anything.
                if (!ReadWhole(optarg, 1, 1000000, n))
                    return NumberProblem(kName, "--max-files", "a number of files (1 or more)", optarg);
                o.keep.max_files = static_cast<int>(n);
                if (dir_only.empty()) dir_only = "--max-files";
                break;
            }
            // Takes no argument of its own. Setting exec ends the loop, so in "--exec uego-display
            // -h" the -h is left for the program.
            case kExec: exec = true; break;
            case kWaitAdapter: wait_adapter = true; break;
            // Acts as soon as it is read: a mistake before it has already been reported, and one
            // after it is never seen.
            case 'h': std::fputs(kHelp, stdout); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    // Called with or without --exec, as exec tells it which case it has. Any failure ends the
    // command before a device is chosen.
    if (TakeProgram(kName, exec, argc, argv, o.exec) != kExitOk) return kExitUsage;
    if (named != nullptr) {
        o.device = named;
        // An empty path must not pass, since further down an empty device means that no adapter
        // has been found yet.
        if (o.device.empty()) return UsageError(kName, "--device needs a path");
    } else {
        // A variable set to nothing counts as unset for the search below. A real value turns the
        // search off, as --device does by skipping this branch.
        const char* com1 = std::getenv("UEGO_COM1");
        const ChosenDevice chosen = ChooseRecordDevice(com1, o.by_id, "", wait_adapter);
        o.device = chosen.path;
        o.device_why = chosen.why;
        // Until the line is on the one adapter, it is looked for: udev may name it only after
        // the recorder has started, or it is plugged in later.
        o.look_for_adapter = (com1 == nullptr || *com1 == '\0') && (o.device.empty() || o.device == kBuiltInSerialPort);
    }
    // The capture's header holds the path whole or not at all (and no longer path opens).
    if (o.device.size() > kCaptureMaxText)
        return UsageError(kName, "the device path is " + std::to_string(o.device.size()) +
                                     " bytes long; a capture holds at most " + std::to_string(kCaptureMaxText));
    // Tested before the default name is filled in: done the other way round, every --dir would
    // seem to come with an -o.
    if (!o.dir.empty() && !o.output.empty()) return UsageError(kName, "-o and --dir do not go together");
    if (o.dir.empty() && !dir_only.empty()) return UsageError(kName, dir_only + " is for --dir");
    // With --dir the output stays empty, so exactly one of the two is set when the recording
    // starts.
    if (o.output.empty() && o.dir.empty()) o.output = DefaultOutput();
    return RunRecording(o);
}
