// Making the Linux machine ready: signals, the clock's zero, the window, the printer stream and
// the bell's setting.
// The window comes first of all that reaches outside, so that a display that cannot show it
// ends the program (at ScreenOpen, as the seam says) before the sensor line is touched.
#include <cstdlib>

#include "platform/linux/linux_platform.h"
#include "platform/linux/service_notify.h"
#include "platform/platform.h"

void PlatformStart() {
    LinuxNowNs();
    LinuxSignalsInstall();
    NotifyStart(std::getenv("NOTIFY_SOCKET"), std::getenv("WATCHDOG_USEC"));
    if (!LinuxWindowStart()) return;
    LinuxPrinterStart();
    LinuxBellStart();
}
