// uego-display: the live display of a wideband oxygen sensor controller on the serial line.
// The display has no command line: the environment names the devices. Only --help or
// --version, given alone, are answered, so that a user and a package can ask what this is;
// any other arguments are ignored, as they always were.
#include <cstdio>
#include <cstring>

#include "app/exit_codes.h"
#include "app/program.h"
#include "version.h"

namespace {

constexpr char kHelp[] = R"(Usage: uego-display

Shows the mixture read by a wideband oxygen sensor controller on a serial line (4-byte
frames at 9600 baud): three big digits, a strip chart, the supply voltage, warm-up and
offline indicators, in a 640 x 480 window. It takes no arguments.

Keys:
  A                 air-fuel ratio units
  L                 lambda units
  P                 print a short report of the current reading
  Esc               end (as do closing the window and SIGTERM)
  Ctrl+C, Ctrl+Break
                    stop at once (exit code 255), as does SIGINT

Environment:
  UEGO_COM1         the controller's serial device (default /dev/ttyS0)
  UEGO_LPT1         the printer: a device, or a file that collects the reports
                    (created if missing, appended to; default /dev/lp0)
  UEGO_SCALE        whole-number window size (default and most: the largest that fits),
                    or fit: the picture fills the window, at any size
  UEGO_FULLSCREEN   1 (yes, true, on) fills the screen
  UEGO_BELL_TONE    0 (no, false, off): the bell without its tone

Exit codes: 0 after Esc, 1 when no window can be opened or the display server is
lost, 255 after a break.
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("uego-display %s\n", kUegoVersion);
        return kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s\nuego-display %s\n", kHelp, kUegoVersion);
        return kExitOk;
    }
    return RunProgram();
}
