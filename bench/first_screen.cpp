// Time from launch to the first screen on display: the real program's start-up (platform,
// sensor line, window, air-fuel screen) up to the moment its first picture has been handed to
// the display server. The launcher passes its CLOCK_REALTIME in nanoseconds as the argument,
// so loading the program and its libraries counts too:
//   bench/first_screen $(date +%s%N)
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "app/display_loop.h"
#include "app/program.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_screen LAUNCH_REALTIME_NS\n");
        return 2;
    }
    const long long launched = std::atoll(argv[1]);
    StartUp();
    if (!StartDisplay()) {
        std::fprintf(stderr, "first_screen: no display to open a window on\n");
        return 1;
    }
    LinuxScreenPresent();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const long long shown = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::printf("%.1f\n", (shown - launched) / 1e6);
    return 0;
}
