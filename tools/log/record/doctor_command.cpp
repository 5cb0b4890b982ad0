// uego-log doctor: why the display's line does not work. Lists the serial devices present,
// looks at the chosen one (what it is, who may open it, who holds it), opens it as the display
// does, listens for a few seconds and judges what arrives; the last line says "ready" or the
// one thing to fix.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/printable_text.h"
#include "log/common/commands.h"
#include "log/common/options.h"
#include "log/record/line_listen.h"
#include "serial/default_device.h"
#include "serial/device_access.h"
#include "serial/device_holders.h"
#include "serial/line_advice.h"
#include "serial/serial_device.h"
#include "serial/serial_inventory.h"

namespace {

constexpr const char* kName = "doctor";
constexpr double kMaxSeconds = 60;

void PrintHelp() {
    std::printf(
        "Usage: uego-log doctor [--device PATH] [--seconds N]\n"
        "Finds out why the display's serial line does not work: lists the serial devices\n"
        "present, checks the chosen one (a terminal? its owner and group, whether this user\n"
        "may open it, whether another program holds it), opens it as uego-display does,\n"
        "listens and says what arrives. The last line says \"ready\" or the one thing to fix.\n\n"
        "  -d, --device PATH   the device to check (default: $UEGO_COM1, else the one USB serial\n"
        "                      adapter plugged in, else /dev/ttyS0, as uego-display)\n"
        "  -s, --seconds N     how long to listen, up to 60 (default 3)\n"
        "  -h, --help          this text\n\n"
        "Exit codes: 0 ready (valid frames arrive), 1 not ready (the reason is on stderr),\n"
        "2 bad command line.\n");
}

void ListDevices() {
    std::printf("Serial devices present:\n");
    const std::vector<SerialDeviceInfo> devices = ListSerialDevices("");
    if (devices.empty()) std::printf("  none (no USB adapter plugged in, no built-in port with a UART)\n");
    for (const SerialDeviceInfo& d : devices) {
        std::string line = "  " + d.path;
        if (!d.by_id.empty()) line += "  " + d.by_id;
        if (!d.usb_id.empty()) {
            line += "  USB " + d.usb_id;
            for (const std::string* s : {&d.maker, &d.product})
                if (!s->empty()) line += " " + *s;
        }
        // Maker and product come from the device itself: shown, never sent to the terminal raw.
        std::printf("%s\n", PrintableText(line).c_str());
    }
}

std::string AccessText(const DeviceAccess& a) {
    if (a.may_open) return "this user may open it";
    if (a.in_group_later)
        return "this user may not open it yet: in group " + a.group_name + ", but this login started before";
    if (a.group_may_open) return "this user may not open it: group " + a.group_name + " may";
    return "this user may not open it";
}

// why: how the device was chosen when --device did not name it. Who else holds it matters only
// for a serial device: every process holds /dev/null.
void DescribeDevice(const std::string& path, const std::string& why, bool serial) {
    if (why.empty()) std::printf("Device %s:\n", PrintableText(path).c_str());
    else std::printf("Device %s (%s):\n", PrintableText(path).c_str(), PrintableText(why).c_str());
    const DeviceAccess a = CheckDeviceAccess(path);
    if (!a.exists) {
        std::printf("  missing\n");
    } else {
        std::printf("  %s, owner %s, group %s, %s\n", KindText(a).c_str(), a.owner_name.c_str(), a.group_name.c_str(),
                    ModeText(a.mode).c_str());
        if (S_ISCHR(a.mode)) std::printf("  %s\n", AccessText(a).c_str());
        if (serial) {
            const DeviceHolders h = FindDeviceHolders(path);
            // Any process names itself as it likes.
            if (!h.found.empty()) std::printf("  also open in %s\n", PrintableText(HoldersText(h)).c_str());
            else if (h.complete) std::printf("  open in no other process\n");
            else std::printf("  open in no other process that this user can see\n");
        }
    }
    const BrailleServiceInfo b = BrailleService("");
    std::printf("  brltty (takes some USB-serial adapters): %s\n", !b.installed ? "not installed"
                                                                   : b.running  ? "installed and running"
                                                                                : "installed, not running");
}

// The verdict: ready on stdout, or the one thing to fix on stderr; the exit code.
int Verdict(const std::string& path, bool ready, const std::string& text) {
    std::fflush(stdout);
    if (ready) {
        std::printf("%s\n", PrintableText("ready: " + path + " " + text).c_str());
        return kExitOk;
    }
    Complain(path, text);
    return kExitFailure;
}

int Examine(const std::string& path, const std::string& why, double seconds) {
    ListDevices();
    // Opened first, so that what it is decides what else is worth looking at.
    SerialDevice dev;
    const SerialOpenResult r = SerialDeviceOpen(path.c_str(), true, dev);
    const bool not_serial =
        r.failed == SerialStep::kNotTerminal || (r.failed == SerialStep::kOpen && r.error == EISDIR);
    DescribeDevice(path, why, !not_serial);
    if (r.failed != SerialStep::kNone) return Verdict(path, false, LineOpenProblem(path, r));
    std::printf("Opened as the display opens it: 9600 8N1 raw, DTR on, RTS off\n");
    std::printf("Listening for %g s:\n", seconds);
    std::fflush(stdout);
    LineListen heard;
    std::string error;
    const bool whole = ListenToLine(dev, seconds, heard, error);
    SerialDeviceClose(dev, whole);  // the settings it had go back, unless it is gone
    std::printf("  %ld bytes, %ld valid frames (%.1f frames/s), %ld refused\n", heard.bytes, heard.accepted,
                static_cast<double>(heard.accepted) / seconds, heard.refused);
    if (heard.accepted > 0) std::printf("  latest reading: %s\n", ReadingText(heard.latest).c_str());
    if (!whole) return Verdict(path, false, error);
    switch (JudgeLine(heard)) {
        case LineHeard::kNothing:
            return Verdict(path, false, "no bytes: is the controller powered and wired to this port?");
        case LineHeard::kNoFrames:
            return Verdict(path, false, "bytes arrive but no valid frames: wrong speed or wrong device");
        case LineHeard::kFewFrames:
            return Verdict(path, false,
                           "bytes arrive but most are not in valid frames: wrong speed, wrong device "
                           "or a noisy line (check the wiring and its ground)");
        case LineHeard::kFrames: break;
    }
    char rate[64];
    std::snprintf(rate, sizeof rate, "delivers %.1f frames/s", static_cast<double>(heard.accepted) / seconds);
    return Verdict(path, true, rate);
}

}  // namespace

int DoctorCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"device", required_argument, nullptr, 'd'},
        {"seconds", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string path;  // --device; chosen only once the options are read
    double seconds = 3;
    StartOptions();
    for (;;) {
        const int c = NextOption(argc, argv, ":d:s:h", kOptions);
        if (c == -1) break;
        switch (c) {
            case 'd':
                path = optarg;
                if (path.empty()) return UsageError(kName, "--device needs a path");
                break;
            case 's':
                if (!ReadNumber(optarg, seconds) || !(seconds > 0 && seconds <= kMaxSeconds))
                    return NumberProblem(kName, "--seconds", "a number above 0, up to 60", optarg);
                break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    if (optind < argc) return UsageError(kName, std::string("unexpected argument '") + argv[optind] + "'");
    if (!path.empty()) return Examine(path, "", seconds);  // named: no word of how it was chosen
    const ChosenDevice chosen = ChooseComDevice();
    return Examine(chosen.path, chosen.why, seconds);
}
