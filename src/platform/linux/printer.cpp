// The printer stream (UEGO_LPT1, by default /dev/lp0): a printer device, or a regular file that
// collects the reports (created when missing, always appended to). Each line is written whole
// within a bounded wait; anything else is a failed line, and a printer that failed or could not
// be opened is opened afresh at the next line, which is the first line of the next report.
//
// The wait never holds up the way out: Esc, the window closed, SIGTERM or a break end it at
// once. A printer that let the last wait run out is not waited for again until it takes
// something, so a row of P presses on a stalled printer costs one wait, not one each.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/key_queue.h"
#include "platform/linux/line_messages.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

constexpr int kLineWaitMs = 2000;  // a printer that takes no line in this time is not printing

struct Printer {
    std::string path;
    int fd = -1;
    bool stalled = false;  // the last wait ran out, and nothing has been taken since
};

Printer printer;

void OpenPrinter() {
    // A file the user names may be created; nothing is ever created among the devices, where a
    // missing printer must stay missing rather than turn into a stray file.
    const bool device_path = printer.path.rfind("/dev/", 0) == 0;
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (device_path ? 0 : O_CREAT);
    printer.fd = open(printer.path.c_str(), flags, 0644);
}

// Takes in keys, window events and signals: true when the program is asked to end.
bool EndAsked() {
    LinuxPumpInput();
    const bool broken = BreakRequested();  // also puts a SIGTERM's quit in the key queue
    return broken || KeyQueueHoldsEsc();
}

}  // namespace

const std::string& LinuxPrinterPath() { return printer.path; }

void LinuxPrinterStart() {
    const char* path = std::getenv("UEGO_LPT1");
    printer.path = path != nullptr && *path != '\0' ? path : "/dev/lp0";
    printer.stalled = false;
    OpenPrinter();
}

int PrinterWriteLine(const char* bytes, size_t length) {
    if (printer.fd < 0) OpenPrinter();
    if (printer.fd < 0) {
        const int error = errno != 0 ? errno : EIO;
        TellPrinterFailure(printer.path, error);
        return error;
    }

    const int64_t deadline = LinuxNowNs() + (printer.stalled ? 0 : kLineWaitMs * 1000000LL);
    size_t done = 0;
    int result = 0;
    while (done < length) {
        const ssize_t n = write(printer.fd, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            printer.stalled = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            result = errno;
            break;
        }
        if (EndAsked()) {
            result = ECANCELED;
            break;
        }
        if (LinuxNowNs() >= deadline) {
            result = ETIMEDOUT;
            printer.stalled = true;
            break;
        }
        LinuxWait(deadline, printer.fd, POLLOUT);  // until the printer may take more
    }
    if (result != 0) {
        TellPrinterFailure(printer.path, result);
        close(printer.fd);
        printer.fd = -1;
    }
    return result;
}
