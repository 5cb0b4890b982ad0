// The screen: an SDL window showing the 640 x 480 raster at a whole-number scale, centred with
// black borders. Only the changed rectangle of the raster is copied into the window surface
// (no GPU path: it costs ten times the CPU and memory for a picture that hardly moves). On
// Wayland, where SDL 2 has no such surface, into shared memory of our own (wayland_window.h);
// on X11 it is sent without SDL's wait for the server (x11_window.h).
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/console_out.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/wayland_window.h"
#include "platform/linux/window.h"
#include "platform/linux/window_settings.h"
#include "platform/linux/x11_window.h"
#include "platform/pc_machine.h"
#include "platform/platform.h"

namespace {

struct Screen {
    SDL_Window* window;
    ScreenRaster* raster;
    int scale, left, top;  // where the raster lands in the window
    bool whole;            // the next present repaints the whole window, borders included
    int window_fd;
    void* x_display;  // the X connection when SDL runs on X11, else null
    bool wayland;     // SDL runs on Wayland and its connection is watched
    bool shared;      // the picture goes to the compositor in our buffers, not SDL's surface
    bool x_sent;      // on X11 the surface is sent by us, not by SDL's update
    bool lost;        // the display connection is gone
    unsigned long x_window;  // the window on X11, shown by us (see ShowOnX11)
    bool map_pending;        // asked to be shown, and not on the screen yet
    int64_t map_asked_ns;    // when that was last asked
};

Screen screen = {nullptr, nullptr, 1, 0, 0, true, -1, nullptr, false, false, false, false, 0, false, 0};

// The largest scale at which the window, with room for its frame, fits the usable desktop.
int FittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    const int s = std::min((usable.w - 16) / kScreenWidth, (usable.h - 48) / kScreenHeight);
    return std::max(s, 1);
}

void Warn(const std::string& warning) {
    if (!warning.empty()) ConsoleWrite(STDERR_FILENO, warning.data(), warning.size());
}

// A display server that is gone (a logout, a crash) leaves nothing to show. The program ends
// through the display loop's own way out, as Esc does, so the sensor line is closed as at every
// normal end; the exit code is then a failure's.
void DisplayLost() {
    if (screen.lost) return;
    ConsoleSay("uego-display: lost the connection to the display server");
    screen.lost = true;
    screen.window_fd = -1;  // a dead connection is always readable: it would wake every wait
    LinuxQueueQuit();
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

// Runs SDL's video start with stderr caught: when no display server answers, the toolkit's and
// its libraries' own complaints (about XDG_RUNTIME_DIR and the like) make way for one line of
// ours; when one does, whatever they said is passed on.
bool StartVideo() {
    const int saved = dup(STDERR_FILENO);
    const int caught = memfd_create("sdl-stderr", MFD_CLOEXEC);
    const bool catching = saved >= 0 && caught >= 0 && dup2(caught, STDERR_FILENO) >= 0;
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (ok && HeadlessDriver()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ok = false;
    }
    if (catching) {
        dup2(saved, STDERR_FILENO);
        if (ok) {
            char buf[4096];
            ssize_t n;
            lseek(caught, 0, SEEK_SET);
            while ((n = read(caught, buf, sizeof buf)) > 0)
                if (write(STDERR_FILENO, buf, static_cast<size_t>(n)) < 0) break;
        }
    }
    if (saved >= 0) close(saved);
    if (caught >= 0) close(caught);
    if (ok) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        ConsoleSay("uego-display: no X11 or Wayland display found: set DISPLAY or WAYLAND_DISPLAY");
    } else {
        ConsoleSay(std::string("uego-display: no X11 or Wayland display answers (DISPLAY=") + (x11 != nullptr ? x11 : "") +
                   ", WAYLAND_DISPLAY=" + (wayland != nullptr ? wayland : "") + "): is it running, and may this user reach it?");
    }
    return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the process (exit code 1) on any protocol error and on losing the server. Neither
// may: a window destroyed by another client is a request to go, and a lost server is
// DisplayLost's.
// A send of ours that the server refused leaves the window to SDL's update, which repaints it.
int OnXError(Display*, XErrorEvent* e) {
    if (X11PresentRefused(*e)) screen.whole = true;
    else if (e->error_code == BadWindow) LinuxQueueQuit();
    return 0;
}

// Quiet, unlike Xlib's own, which reports on stderr and exits.
int OnXConnectionLost(Display*) {
    DisplayLost();
    return 0;
}

// Xlib calls this after the handler above instead of exiting (libX11 1.7 and later). Returning
// is allowed: the connection stays marked as broken, and every later Xlib call on it, SDL's
// included, returns at once without touching the socket.
void OnXConnectionExit(Display*, void*) { DisplayLost(); }
#endif

// On Wayland: the compositor's connection watched, and our own buffers when it offers them.
void StartWayland(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    screen.wayland = true;
    screen.window_fd = WaylandWatch(info.info.wl.display, info.info.wl.surface);
    screen.shared = WaylandBuffersStart();
#else
    (void)w;
#endif
}

// The display connection's descriptor, for the waits to watch; Xlib's fatal handlers replaced.
int WatchDisplay(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
        XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXConnectionLost);
        XSetIOErrorExitHandler(info.info.x11.display, OnXConnectionExit, nullptr);
        screen.x_display = info.info.x11.display;
        screen.x_window = info.info.x11.window;
        screen.x_sent = X11PresentStart(info.info.x11.display, info.info.x11.window);
        return ConnectionNumber(info.info.x11.display);
    }
#endif
    (void)w;
    return screen.wayland ? screen.window_fd : -1;
}

// On X11 the window is shown by us rather than by SDL, whose showing waits for the server's word
// that the window is on the screen, for ever when a window manager never puts it there (one that
// is itself starting may miss the request, as openbox does now and then): the program would hang
// before its first pass, deaf to SIGTERM. Start-up waits a little for the window; while it is not
// shown, it is asked for again now and then, and the program runs meanwhile.
constexpr int64_t kShowWaitNs = 1000 * 1000000LL;
constexpr int64_t kShowAgainNs = 250 * 1000000LL;

#if defined(SDL_VIDEO_DRIVER_X11)
void AskToMap() {
    Display* d = static_cast<Display*>(screen.x_display);
    XMapRaised(d, screen.x_window);
    XFlush(d);
    screen.map_asked_ns = LinuxNowNs();
}

// Once the window is on the screen SDL's own showing finds it so, waits for nothing, and does the
// rest (the focus where no window manager gives it, full screen under one that does).
bool FinishShowing() {
    XWindowAttributes a;
    if (XGetWindowAttributes(static_cast<Display*>(screen.x_display), screen.x_window, &a) == 0 || a.map_state == IsUnmapped)
        return false;
    screen.map_pending = false;
    SDL_ShowWindow(screen.window);
    return true;
}
#endif

void ShowOnX11() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (screen.x_display == nullptr || screen.lost) {
        SDL_ShowWindow(screen.window);
        return;
    }
    screen.map_pending = true;
    AskToMap();
    const int64_t start = LinuxNowNs();
    while (!FinishShowing() && !screen.lost && !LinuxQuitSignalled() && LinuxNowNs() - start < kShowWaitNs) {
        const timespec pause = {0, 2 * 1000000L};
        nanosleep(&pause, nullptr);
        if (LinuxNowNs() - screen.map_asked_ns >= kShowAgainNs) AskToMap();
    }
#endif
}

// While the window is not on the screen, it is asked for again now and then.
void KeepShowing() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (screen.lost || LinuxNowNs() - screen.map_asked_ns < kShowAgainNs) return;
    if (!FinishShowing()) AskToMap();
#endif
}

void Layout(SDL_Surface* s) {
    screen.scale = std::max(1, std::min(s->w / kScreenWidth, s->h / kScreenHeight));
    screen.left = (s->w - kScreenWidth * screen.scale) / 2;
    screen.top = (s->h - kScreenHeight * screen.scale) / 2;
}

// The surface's pixel value of each of the 16 colours, made again only when the surface's
// format or the background colour changed (always for a format with a palette, which may).
struct Look {
    const SDL_PixelFormat* format = nullptr;
    Uint32 format_id = 0;
    int background = -1;
    uint32_t pixel[16] = {};
};

Look look_up;

const uint32_t* Colours(const SDL_Surface* s, int background) {
    Look& l = look_up;
    if (l.format != s->format || l.format_id != s->format->format || l.background != background || s->format->palette != nullptr) {
        for (int c = 0; c < 16; ++c) {
            const int shown = c == 0 ? background : c;
            l.pixel[c] = SDL_MapRGB(s->format, kPcPalette[shown].r, kPcPalette[shown].g, kPcPalette[shown].b);
        }
        l.format = s->format;
        l.format_id = s->format->format;
        l.background = background;
    }
    return l.pixel;
}

// Copies raster rows y1..y2, columns x1..x2 into the surface at the current scale.
void CopyArea(SDL_Surface* s, int x1, int y1, int x2, int y2) {
    const ScreenRaster& r = *screen.raster;
    const uint32_t* look = Colours(s, r.background);
    const int k = screen.scale;
    // Only what lies inside the window (it may be smaller than the raster while resized).
    x2 = std::min(x2, (s->w - 1 - screen.left) / k);
    y2 = std::min(y2, (s->h - 1 - screen.top) / k);
    x1 = std::max(x1, (k - 1 - screen.left) / k);
    y1 = std::max(y1, (k - 1 - screen.top) / k);
    if (x1 > x2 || y1 > y2) return;
    if (s->format->BytesPerPixel != 4) {
        // Unusual window formats: slower, but SDL knows how to write them.
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                SDL_Rect px = {screen.left + x * k, screen.top + y * k, k, k};
                SDL_FillRect(s, &px, look[r.pixel[y][x] & 15]);
            }
        return;
    }
    const int width = (x2 - x1 + 1) * k;
    for (int y = y1; y <= y2; ++y) {
        // One scaled row, then as many copies of it as the scale asks for.
        uint8_t* base = static_cast<uint8_t*>(s->pixels) + (screen.top + y * k) * s->pitch;
        uint32_t* out = reinterpret_cast<uint32_t*>(base) + screen.left + x1 * k;
        for (int x = x1; x <= x2; ++x) {
            const uint32_t p = look[r.pixel[y][x] & 15];
            for (int dx = 0; dx < k; ++dx) *out++ = p;
        }
        const uint8_t* first = base + (screen.left + x1 * k) * 4;
        for (int dy = 1; dy < k; ++dy) std::memcpy(const_cast<uint8_t*>(first) + dy * s->pitch, first, static_cast<size_t>(width) * 4);
    }
}

// The black borders around the raster, when the window is larger than it.
void FillBorders(SDL_Surface* s) {
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    const int w = kScreenWidth * screen.scale, h = kScreenHeight * screen.scale;
    const SDL_Rect borders[4] = {
        {0, 0, s->w, screen.top},
        {0, screen.top + h, s->w, s->h - screen.top - h},
        {0, screen.top, screen.left, h},
        {screen.left + w, screen.top, s->w - screen.left - w, h},
    };
    for (const SDL_Rect& b : borders)
        if (b.w > 0 && b.h > 0) SDL_FillRect(s, &b, black);
}

// The window's rectangles of the raster's changed areas, clipped to the window.
int WindowRects(const SDL_Surface* s, SDL_Rect* rects) {
    const ScreenRaster& r = *screen.raster;
    const SDL_Rect window = {0, 0, s->w, s->h};
    const int k = screen.scale;
    int n = 0;
    for (int i = 0; i < r.changed_count; ++i) {
        const ChangedArea& a = r.changed[i];
        const SDL_Rect area = {screen.left + a.x1 * k, screen.top + a.y1 * k, (a.x2 - a.x1 + 1) * k, (a.y2 - a.y1 + 1) * k};
        if (SDL_IntersectRect(&area, &window, &rects[n])) ++n;
    }
    return n;
}

}  // namespace

int ScreenOpen(ScreenRaster* raster) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (!StartVideo()) return -1;
    // X11 has a plain software window surface, far lighter than a GPU texture; SDL reads this
    // at the first SDL_GetWindowSurface. Elsewhere (Wayland) the texture is the only way.
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_Rect bounds = {0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &bounds);
    std::string warning;
    const int scale = ChooseScale(std::getenv("UEGO_SCALE"), FittingScale(), bounds.w, bounds.h, &warning);
    Warn(warning);
    warning.clear();
    const bool fullscreen = ChooseFullscreen(std::getenv("UEGO_FULLSCREEN"), &warning);
    Warn(warning);

    Uint32 flags = SDL_WINDOW_RESIZABLE | (x11 ? SDL_WINDOW_HIDDEN : 0);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = kScreenWidth * scale, h = kScreenHeight * scale;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Without a window manager (a kiosk) nobody makes the window fill the screen, so it is
        // made that size from the start.
        if (bounds.w > 0 && bounds.h > 0) x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    }
    screen.window = SDL_CreateWindow("UEGO Display", x, y, w, h, flags);
    if (screen.window != nullptr) StartWayland(screen.window);
    if (screen.window == nullptr || (!screen.shared && SDL_GetWindowSurface(screen.window) == nullptr)) {
        ConsoleSay(std::string("uego-display: cannot show a picture in a window on the ") + SDL_GetCurrentVideoDriver() +
                   " display: " + SDL_GetError());
        if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
        screen.window = nullptr;
        screen.wayland = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    SDL_SetWindowMinimumSize(screen.window, kScreenWidth, kScreenHeight);
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
    screen.raster = raster;
    screen.whole = true;
    screen.window_fd = WatchDisplay(screen.window);
    if (x11) ShowOnX11();
    return 0;
}

int ScreenClose() {
    if (screen.window == nullptr) return 0;
    if (screen.lost) {
        // Nothing is left to take down on a connection that is gone, and SDL's teardown
        // would only talk to it; the process is about to end.
        screen.window = nullptr;
        screen.raster = nullptr;
        return -1;
    }
    if (screen.shared) WaylandStop();
    if (screen.x_sent) X11PresentStop();
    SDL_DestroyWindow(screen.window);
#if defined(SDL_VIDEO_DRIVER_X11)
    // Errors about a window that is already gone must reach our handler now: SDL puts Xlib's
    // fatal one back before it closes the connection.
    if (screen.x_display != nullptr) XSync(static_cast<Display*>(screen.x_display), False);
#endif
    screen.window = nullptr;
    screen.raster = nullptr;
    screen.window_fd = -1;
    screen.x_display = nullptr;
    screen.x_window = 0;
    screen.wayland = screen.shared = screen.x_sent = screen.map_pending = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

int LinuxWindowFd() { return screen.window_fd; }

bool LinuxScreenLost() { return screen.lost; }

bool LinuxScreenEventsQueued() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib's own count, read without a call or a lock: only this thread uses the connection.
    if (screen.x_display != nullptr && !screen.lost) return XQLength(static_cast<Display*>(screen.x_display)) > 0;
#endif
    if (screen.wayland && !screen.lost) return WaylandEventsQueued();
    return true;
}

void LinuxScreenQuitEvent() {
    // SDL's Wayland driver reports a failed connection as a request to quit.
    if (screen.wayland && WaylandConnectionFailed()) DisplayLost();
    else LinuxQueueQuit();
}

void LinuxScreenEvent(const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        screen.whole = true;
        break;
    default:
        break;
    }
}

bool LinuxScreenPresent() {
    if (screen.window == nullptr || screen.lost) return false;
    if (screen.map_pending) KeepShowing();
    ScreenRaster& r = *screen.raster;
    if (r.changed_count == 0 && !screen.whole) return false;
    if (screen.wayland && WaylandConnectionFailed()) {
        DisplayLost();
        return false;
    }
    SDL_Surface* s = nullptr;
    if (screen.shared) {
        int w = 0, h = 0;
        bool fresh = false;
        SDL_GetWindowSizeInPixels(screen.window, &w, &h);
        // While the compositor holds both buffers, the changes wait in the raster's list.
        s = WaylandBuffer(w, h, &fresh);
        if (fresh) screen.whole = true;
    } else {
        s = SDL_GetWindowSurface(screen.window);
    }
    if (s == nullptr) return false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (screen.whole) {
        Layout(s);
        FillBorders(s);
        CopyArea(s, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    } else {
        for (int i = 0; i < r.changed_count; ++i) CopyArea(s, r.changed[i].x1, r.changed[i].y1, r.changed[i].x2, r.changed[i].y2);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_Rect rects[kMaxChangedAreas];
    const int n = screen.whole ? -1 : WindowRects(s, rects);
    if (screen.shared) WaylandShow(rects, n);
    else if (screen.x_sent && X11PresentShow(s, rects, n)) {}
    else if (n < 0) SDL_UpdateWindowSurface(screen.window);
    else SDL_UpdateWindowSurfaceRects(screen.window, rects, n);
    screen.whole = false;
    r.changed_count = 0;
    return true;
}
