// Making the Linux machine ready: signals, the clock's zero and the printer stream. The window
// is left to ScreenOpen, so a program that cannot show it fails there as the seam says.
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

void PlatformStart() {
    LinuxNowNs();
    LinuxSignalsInstall();
    LinuxPrinterStart();
}
