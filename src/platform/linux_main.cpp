// uego-display: the live display of a wideband oxygen sensor controller on the serial line.
// The command line names at most the serial device; the environment names the rest. A word
// it does not know is refused before anything is opened: the display that started anyway on
// another device would sit OFFLINE with nobody told why.
#include <cstdio>
#include <cstring>

#include "app/exit_codes.h"
#include "app/program.h"
#include "console/standard_streams.h"
#include "platform/linux/linux_platform.h"
#include "version.h"

namespace {

constexpr char kUsage[] = "usage: uego-display [DEVICE], or uego-display --help";

constexpr char kHelp[] = R"(Usage: uego-display [DEVICE]

Shows the mixture read by a wideband oxygen sensor controller on a serial line (4-byte
frames at 9600 baud): three big digits, a strip chart, the supply voltage, warm-up and
offline indicators, in a 640 x 480 window.

DEVICE is the controller's serial device, such as /dev/ttyUSB0 or better its
/dev/serial/by-id/ name. Without it: $UEGO_COM1; unset, the USB serial adapter when
exactly one is plugged in (listed under /dev/serial/by-id/), else /dev/ttyS0. Standard
error says which it took and why.

  -h, --help        this text
  -V, --version     the version

Keys:
  A                 air-fuel ratio units
  L                 lambda units
  P                 print a short report of the current reading
  Esc               end (as do closing the window and SIGTERM)
  Ctrl+C, Ctrl+Break
                    stop at once (exit code 255), as does SIGINT

Environment:
  UEGO_COM1         the controller's serial device when DEVICE is not given
  UEGO_LPT1         the printer: a device, or a file that collects the reports
                    (created if missing, appended to; default /dev/lp0)
  UEGO_SCALE        whole-number window size (default and most: the largest that fits),
                    or fit: the picture fills the window, at any size
  UEGO_FULLSCREEN   1 (yes, true, on) fills the screen
  UEGO_BELL_TONE    0 (no, false, off): the bell without its tone

Exit codes: 0 after Esc, 1 when no window can be opened or the display server is
lost, 2 for a bad command line, 255 after a break.
)";

int Refuse(const char* problem, const char* word) {
    std::fprintf(stderr, "uego-display: %s '%s' (%s)\n", problem, word, kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CoverClosedStandardStreams();
    // "--" lets a device whose name begins with '-' through.
    const bool marked = argc > 1 && std::strcmp(argv[1], "--") == 0;
    const int words = argc - 1 - (marked ? 1 : 0);
    const char* word = words > 0 ? argv[argc - words] : nullptr;
    if (words > 1) return Refuse("unexpected argument", argv[argc - words + 1]);
    if (word != nullptr && !marked) {
        if (std::strcmp(word, "--version") == 0 || std::strcmp(word, "-V") == 0) {
            std::printf("uego-display %s\n", kUegoVersion);
            return kExitOk;
        }
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            std::printf("%s\nuego-display %s\n", kHelp, kUegoVersion);
            return kExitOk;
        }
        if (word[0] == '-') return Refuse("unknown option", word);
    }
    if (word != nullptr && word[0] == '\0') return Refuse("an empty device name", word);
    LinuxNameSerialDevice(word);
    return RunProgram();
}
