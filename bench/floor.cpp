// The floor the display's cost is measured against: the least a program doing this job can
// do. The same window surface without acceleration at the same scale, one 4 x 10 raster-pixel
// update a pass, a pass every 110 ms (the display's pace online), the serial line drained in
// each pass, and nothing else: no frames, no drawing, no keys but the window's close.
//   UEGO_COM1=DEVICE UEGO_SCALE=N bench/floor
// Ends on SIGTERM or SIGINT (SDL turns them into a quit), or when the window is closed.
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "serial/serial_device.h"

namespace {

constexpr int64_t kPassNs = 110 * 1000000LL;

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntil(int64_t t) {
    const timespec ts = {static_cast<time_t>(t / 1000000000LL), static_cast<long>(t % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

bool QuitAsked() {
    SDL_PumpEvents();
    SDL_Event e;
    bool quit = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) quit = true;
    return quit;
}

}  // namespace

int main() {
    const char* com1 = std::getenv("UEGO_COM1");
    const char* scale_text = std::getenv("UEGO_SCALE");
    const int scale = scale_text != nullptr ? std::atoi(scale_text) : 1;
    if (com1 == nullptr || scale < 1 || scale > 16) {
        std::fprintf(stderr, "usage: UEGO_COM1=DEVICE UEGO_SCALE=N floor\n");
        return 2;
    }
    SerialDevice line;
    if (SerialDeviceOpen(com1, true, line).failed != SerialStep::kNone) {
        std::fprintf(stderr, "floor: %s: cannot open the line\n", com1);
        return 1;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 170));
    SDL_UpdateWindowSurface(window);

    uint8_t buf[256];
    const uint32_t colours[2] = {SDL_MapRGB(surface->format, 255, 255, 255), SDL_MapRGB(surface->format, 0, 0, 170)};
    int64_t next = MonotonicNs();
    for (unsigned pass = 0; !QuitAsked(); ++pass) {
        while (SerialDeviceRead(line, buf, sizeof buf) > 0) {
        }
        SDL_Rect r = {300 * scale, 200 * scale, 4 * scale, 10 * scale};
        SDL_FillRect(surface, &r, colours[pass % 2]);
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
        next += kPassNs;
        SleepUntil(next);
    }
    SerialDeviceClose(line, true);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
