// uego-log bridge: the command line; the bridge itself is in bridge_run.cpp.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/child_program.h"
#include "log/bridge/bridge_run.h"
#include "log/common/commands.h"
#include "log/common/options.h"
#include "serial/default_device.h"

namespace {

constexpr char kName[] = "bridge";

constexpr char kHelp[] = R"(Usage: uego-log bridge [--device PATH] OUTPUT... [--exec PROGRAM [ARGS...]]
Sends the reading the display shows onto the car's CAN bus and to phone dashes, live, while
passing every byte of the controller's line on to the program behind it.

  -d, --device PATH   the controller's serial device: by default $UEGO_COM1, else the one USB
                      serial adapter plugged in, else /dev/ttyS0, as record chooses it
      --can slcan:DEVICE[,BITRATE]
                      a USB-CAN adapter speaking slcan (Lawicel): set up with the bit rate
                      (10k 20k 50k 100k 125k 250k 500k 800k 1M, or 500000; 500k by default)
                      and opened
      --can socketcan:IFACE
                      a CAN interface of the kernel (can0); its bit rate is set by the system
      --can-format aemnet|rusefi
                      aemnet (the default): 29-bit ID 0x180+N, lambda x 10000 big-endian,
                      supply volts, the valid and fault bits; rusefi: 11-bit ID 0x190+2N,
                      version 0xA0, valid, lambda x 10000 little-endian
      --can-index N   N, 0 to 15 (0 by default): the ID's offset, one for each wideband
      --realdash tcp:[ADDRESS:]PORT
                      phone dashes (RealDash) connect to PORT on ADDRESS, 127.0.0.1 by
                      default: only this computer. 0.0.0.0 opens it to every network the
                      computer is on (its Wi-Fi hotspot too)
      --realdash serial:DEVICE
                      the same stream on a serial port (a Bluetooth serial port, /dev/rfcomm0)
      --realdash-id ID
                      the RealDash frame's id, 0x0C80 by default (as uego.xml names it)
      --exec PROGRAM [ARGS...]
                      the rest of the line is a program to run behind the bridge, normally
                      uego-display: its UEGO_COM1 names a pseudo-terminal that gets every byte
                      the moment it arrives. The bridge ends when PROGRAM ends
  -h, --help          this text

One --can output, any number of --realdash ones; with none, PROGRAM runs in the bridge's place
(the car unit's UEGO_BRIDGE_OPTIONS left empty). The CAN frame goes every 10 ms (receivers
time out after three missed), with the latest reading; the RealDash frame with every reading
and at least once a second. A frame carries a mixture only while the display shows one: while
the sensor warms up, while the line is offline (no byte for 0.55 s) and before the first
frame its valid flag is clear and its mixture 0 (aemnet: the fault bit set while offline).
Lambda is the air-fuel ratio the display shows (10.0 to 22.0) / 14.7, to 0.0001.

An output that cannot be opened at the start is an error, before the line is touched. One
that fails later (an adapter unplugged, a write error) is said once and tried again every
second, the others going on. A phone that stalls never holds anything up: its frames are
dropped once its connection takes no more (its own buffers may first take some seconds of
frames), and it is closed after 2 s more of that.

Signals and exit codes as record's: without --exec 0 after SIGINT or SIGTERM; with it they are
passed on to PROGRAM (a second one kills it) and its exit code is the bridge's (127 when it
cannot be run); 1 when an output or the line cannot be opened; 2 for a bad command line.

Examples:
  uego-log bridge --can slcan:/dev/ttyACM0 --exec uego-display
  uego-log bridge --can socketcan:can0 --can-format rusefi --realdash tcp:0.0.0.0:35000
  uego-log record --dir /var/lib/uego --exec uego-log bridge --can slcan:/dev/ttyACM0 --exec uego-display
)";

int RunInPlace(const std::vector<std::string>& program) {
    std::vector<char*> args;
    for (const std::string& a : program) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    Complain(program[0], std::string("cannot run: ") + std::strerror(errno));
    return kExitCannotRun;
}

}  // namespace

int BridgeCommand(int argc, char** argv) {
    enum { kExec = 1000, kCan, kCanFormat, kCanIndex, kRealDash, kRealDashId };
    static const option kLong[] = {
        {"device", required_argument, nullptr, 'd'},
        {"can", required_argument, nullptr, kCan},
        {"can-format", required_argument, nullptr, kCanFormat},
        {"can-index", required_argument, nullptr, kCanIndex},
        {"realdash", required_argument, nullptr, kRealDash},
        {"realdash-id", required_argument, nullptr, kRealDashId},
        {"exec", no_argument, nullptr, kExec},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    BridgeOptions o;
    const char* named = nullptr;
    bool exec = false;
    bool can = false;
    std::string error;
    uint64_t n = 0;
    StartOptions();
    while (!exec) {
        const int c = NextOption(argc, argv, "+:d:h", kLong);
        if (c == -1) break;
        switch (c) {
            case 'd': named = optarg; break;
            case kCan:
            case kRealDash: {
                if (c == kCan && can) return UsageError(kName, "one --can output at most");
                BridgeOutput out;
                if (!ParseOutput(c == kCan, optarg, out, error)) return UsageError(kName, error);
                can |= c == kCan;
                o.outputs.push_back(out);
                break;
            }
            case kCanFormat:
                if (!ParseCanFormat(optarg, o.can_format))
                    return UsageError(kName, std::string("--can-format: '") + optarg + "' is not aemnet or rusefi");
                break;
            case kCanIndex:
                if (!ReadWhole(optarg, 0, kMaxCanIndex, n))
                    return NumberProblem(kName, "--can-index", "0 to 15", optarg);
                o.can_index = static_cast<int>(n);
                break;
            case kRealDashId:
                if (!ReadWhole(optarg, 0, 0xFFFFFFFFu, n))
                    return NumberProblem(kName, "--realdash-id", "a frame id (0 to 0xFFFFFFFF)", optarg);
                o.realdash_id = static_cast<uint32_t>(n);
                break;
            case kExec: exec = true; break;
            case 'h': std::fputs(kHelp, stdout); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    if (TakeProgram(kName, exec, argc, argv, o.exec) != kExitOk) return kExitUsage;
    if (o.outputs.empty() && o.exec.empty()) return UsageError(kName, "no output given (--can or --realdash)");
    // Nothing to bridge to (the car unit's UEGO_BRIDGE_OPTIONS left empty): the program runs in
    // the bridge's place, on the line as it was handed over, so no tap stands in the chain.
    if (o.outputs.empty()) return RunInPlace(o.exec);
    o.device = named != nullptr ? named : ChooseComDevice().path;
    if (o.device.empty()) return UsageError(kName, "--device needs a path");
    return RunBridge(o);
}
