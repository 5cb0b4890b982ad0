// The window on X11: see x11_window.h.
#include "window/x11_window.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "window/canvas.h"
#include "window/events.h"

// Last: Xlib's macros (min, max, None, Bool) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

struct X11 {
    Display* display;
    Window window;
    Window follower;  // see MakeFollower
    bool follower_told;
    GC gc;
    bool lost;
    bool gone;  // the window was destroyed under us
    int depth;
    int red_shift, green_shift, blue_shift;  // where the visual keeps each 8-bit channel
    unsigned alt_mask, num_mask;             // the modifier bits Alt and NumLock sit on
    Atom protocols, delete_window;
    bool fit;
    bool whole;        // the next present draws everything, borders included
    bool map_pending;  // asked to be shown, and not on the screen yet
    int64_t map_asked_ns;
    int w, h;
    std::vector<uint32_t> pixels;  // the window's picture, w x h
    XImage image;
    bool image_ready;
    // Written out only as far as the connection takes without waiting (see SendUnsent).
    int send_buffer;                // the socket's, in the kernel's count; 0: not known
    std::vector<PixelRect> unsent;  // areas of pixels the server has not been sent yet
    int64_t unread;                 // what the server had not read at the last look
    int64_t progress_ns;            // when the server last took something, or all was sent
};

X11 x11 = {};

// A window manager that is itself starting may miss the request to show the window (openbox does
// now and then): it is asked again this often until the window is on the screen. Nothing waits
// for it meanwhile, so the program runs and SIGTERM is heard.
constexpr int64_t kShowAgainNs = 250 * 1000000LL;

// A server that stops reading (stopped, hung) would hold Xlib's write, and with it the program,
// for as long as it stays so: the line unread, SIGTERM unheard. So a picture is written out only
// as far as the connection takes at once; the rest waits for the server. A present waits this
// long for room while the server is taking bytes, and a server that leaves what it was sent
// unread for kStallNs is a lost server (a live one reads within milliseconds).
constexpr int64_t kWriteWaitNs = 20 * 1000000LL;
constexpr int64_t kStallNs = 4000 * 1000000LL;
// Written at once beside a band of rows: a request's header and what Xlib holds (16 KB).
constexpr int64_t kWriteSlack = 24 * 1024;
// More separate areas than this waiting are sent as the one area around them all.
constexpr size_t kMostUnsent = 2 * kWindowMaxChanged;

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void Lose() {
    if (x11.lost) return;
    x11.lost = true;
    QueueWindowEvent({WindowEventKind::kLost, 0, 0});
}

// Xlib ends the process (exit code 1) on any protocol error and on losing the server. Neither
// may: a window destroyed by another client is a request to go, and a lost server is reported.
int OnError(Display*, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == x11.window && !x11.gone) {
        x11.gone = true;
        QueueWindowEvent({WindowEventKind::kCloseAsked, 0, 0});
    }
    return 0;
}

// Quiet, unlike Xlib's own, which reports on stderr and exits.
int OnConnectionLost(Display*) {
    Lose();
    return 0;
}

// Xlib calls this after the handler above instead of exiting (libX11 1.7 and later). Returning
// is allowed: the connection stays marked as broken, and every later Xlib call on it returns at
// once without touching the socket.
void OnConnectionExit(Display*, void*) { Lose(); }

int Shift(unsigned long mask) {
    for (int s = 0; s <= 24; s += 8)
        if (mask == 0xffUL << s) return s;
    return -1;
}

// The default visual in 32-bit pixels of 8-bit channels, the only layout this draws.
bool TakeVisual(std::string* error) {
    Display* d = x11.display;
    const int screen = DefaultScreen(d);
    const Visual* v = DefaultVisual(d, screen);
    x11.depth = DefaultDepth(d, screen);
    bool whole_words = false;
    int n = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(d, &n)) {
        for (int i = 0; i < n; ++i)
            if (formats[i].depth == x11.depth)
                whole_words = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad == 32;
        XFree(formats);
    }
    x11.red_shift = Shift(v->red_mask);
    x11.green_shift = Shift(v->green_mask);
    x11.blue_shift = Shift(v->blue_mask);
    if (v->c_class == TrueColor && whole_words && x11.red_shift >= 0 && x11.green_shift >= 0 && x11.blue_shift >= 0)
        return true;
    *error = "the X11 display's screen is not in 24-bit true colour";
    return false;
}

// Which of Mod1..Mod5 Alt and NumLock are on in this server's keyboard.
void TakeModifiers() {
    x11.alt_mask = Mod1Mask;
    x11.num_mask = Mod2Mask;
    XModifierKeymap* map = XGetModifierMapping(x11.display);
    if (map == nullptr) return;
    const KeyCode num = XKeysymToKeycode(x11.display, XK_Num_Lock), alt = XKeysymToKeycode(x11.display, XK_Alt_L);
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (code == 0) continue;
            if (code == num) x11.num_mask = 1u << mod;
            if (code == alt) x11.alt_mask = 1u << mod;
        }
    XFreeModifiermap(map);
}

uint32_t PixelOf(uint32_t rgb) {
    return ((rgb >> 16 & 0xff) << x11.red_shift) | ((rgb >> 8 & 0xff) << x11.green_shift) |
           ((rgb & 0xff) << x11.blue_shift);
}

void SetText(const char* name, const char* text) {
    XChangeProperty(x11.display, x11.window, XInternAtom(x11.display, name, False),
                    XInternAtom(x11.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

// The properties a desktop reads: the title, the class, the close button's message, the process
// (which xdotool and task managers find the window by), the smallest useful size.
void Describe(const WindowOptions& o) {
    Display* d = x11.display;
    XStoreName(d, x11.window, o.title);
    SetText("_NET_WM_NAME", o.title);
    XClassHint class_hint = {const_cast<char*>(o.app_id), const_cast<char*>(o.title)};
    XSetClassHint(d, x11.window, &class_hint);
    XWMHints wm_hints = {};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(d, x11.window, &wm_hints);
    XSizeHints size = {};
    size.flags = PPosition | PSize;
    if (!o.fullscreen && o.scale != kWindowScaleFit) {
        size.flags |= PMinSize;
        size.min_width = o.picture_w;
        size.min_height = o.picture_h;
    }
    XSetWMNormalHints(d, x11.window, &size);
    x11.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    x11.delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, x11.window, &x11.delete_window, 1);
    const long pid = getpid();
    XChangeProperty(d, x11.window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* hosts[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(hosts, 1, &machine) != 0) {
            XSetWMClientMachine(d, x11.window, &machine);
            XFree(machine.value);
        }
    }
}

// Full screen: a window manager that keeps the convention makes it so; without one the window is
// already the screen's size at its corner. No pointer over the picture.
void MakeFullscreen() {
    Display* d = x11.display;
    Atom state = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(d, x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), 1);
    const char empty = 0;
    Pixmap blank = XCreateBitmapFromData(d, x11.window, &empty, 1, 1);
    XColor black = {};
    Cursor none = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
    XDefineCursor(d, x11.window, none);
    XFreeCursor(d, none);
    XFreePixmap(d, blank);
}

// A wlroots compositor may hand the buffer of a window of exactly its output's size straight to
// the output instead of composing it ("direct scan-out"). cage 0.1.4 does so and, when it has to
// compose again (each screenshot, each screen recording), redraws only the latest change over the
// frame it composed last: a screenshot shows a stale or black screen. It never scans out a window
// that has another window transient for it: so the window gets one, never shown (never mapped,
// input only), which every other window manager passes over. It is said to be transient for the
// window once the window is shown: by then the window manager watches it (it sees windows made
// before; it does not read an unmapped window's properties it was not watching when they were set).
void MakeFollower() {
    Display* d = x11.display;
    XSetWindowAttributes a = {};
    x11.follower =
        XCreateWindow(d, RootWindow(d, DefaultScreen(d)), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
}

void TellFollower() {
    if (x11.follower == 0 || x11.follower_told) return;
    XSetTransientForHint(x11.display, x11.follower, x11.window);
    x11.follower_told = true;
}

void AskToMap() {
    XMapRaised(x11.display, x11.window);
    XFlush(x11.display);
    x11.map_asked_ns = NowNs();
}

void Resize(int w, int h) {
    if (w == x11.w && h == x11.h) return;
    x11.w = w;
    x11.h = h;
    x11.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    x11.image_ready = false;
    x11.whole = true;
}

bool ReadyImage() {
    if (x11.image_ready) return true;
    XImage& image = x11.image;
    image = {};
    image.width = x11.w;
    image.height = x11.h;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(x11.pixels.data());
    image.byte_order = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? MSBFirst : LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = x11.depth;
    image.bytes_per_line = x11.w * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xffUL << x11.red_shift;
    image.green_mask = 0xffUL << x11.green_shift;
    image.blue_mask = 0xffUL << x11.blue_shift;
    x11.image_ready = XInitImage(&image) != 0;
    return x11.image_ready;
}

// Writes out what Xlib holds without reading anything back. XFlush goes on to read the
// connection and poll for replies at every call, though nothing is awaited; a plain send leaves
// what the server sends to the caller's wait, which watches the descriptor. But writing reads in
// whatever has already arrived, into xcb's own queue, out of the wait's sight and of Xlib's count;
// XFlush moves it into Xlib's queue, where the next wait finds it. So the plain send only when
// nothing is there to be read. (Bytes that come in the moment between the two are taken in by
// the caller's next pump, a second later at most.)
void Send() {
    int waiting = 0;
    if (ioctl(ConnectionNumber(x11.display), FIONREAD, &waiting) == 0 && waiting == 0) {
        LockDisplay(x11.display);
        _XSend(x11.display, nullptr, 0);
        UnlockDisplay(x11.display);
    } else {
        XFlush(x11.display);
    }
}

// Bytes written to the connection that the server has not read yet; -1 when not known.
int64_t Unread() {
    int n = 0;
    return ioctl(ConnectionNumber(x11.display), SIOCOUTQ, &n) == 0 ? n : -1;
}

// What may be written now without the kernel making the writer wait: one piece the size of half
// the socket's buffer at most, onto what the server has not read yet.
int64_t Room(int64_t unread) {
    if (x11.send_buffer <= 0 || unread < 0) return INT64_MAX;  // not known: written as Xlib writes
    const int64_t piece = x11.send_buffer / 2 - kWriteSlack;
    return (std::min)(piece, int64_t{x11.send_buffer} - unread - kWriteSlack);
}

void AddUnsent(const PixelRect* rects, int n) {
    for (int i = 0; i < n; ++i)
        if (rects[i].w > 0 && rects[i].h > 0) x11.unsent.push_back(rects[i]);
    if (x11.unsent.size() <= kMostUnsent) return;
    PixelRect all = x11.unsent.front();
    for (const PixelRect& r : x11.unsent) {
        const int x1 = (std::max)(all.x + all.w, r.x + r.w), y1 = (std::max)(all.y + all.h, r.y + r.h);
        all.x = (std::min)(all.x, r.x);
        all.y = (std::min)(all.y, r.y);
        all.w = x1 - all.x;
        all.h = y1 - all.y;
    }
    x11.unsent.assign(1, all);
}

// Whether the server still reads what it is sent: it has read something since the last look,
// or nothing waits for it. One that reads nothing for kStallNs is lost.
void WatchServer(int64_t now) {
    const int64_t unread = Unread();
    if (unread <= 0 || unread < x11.unread) x11.progress_ns = now;
    x11.unread = unread;
    if (now - x11.progress_ns >= kStallNs) Lose();
}

// Bands of rows of the waiting areas, each as large as the connection takes at once, while the
// server keeps reading; what is left goes at a later present.
void SendUnsent() {
    const int fd = ConnectionNumber(x11.display);
    int64_t now = NowNs(), deadline = now + kWriteWaitNs;
    while (!x11.unsent.empty() && !x11.lost) {
        WatchServer(now);
        PixelRect& r = x11.unsent.front();
        const int64_t row_bytes = int64_t{r.w} * 4;
        const int64_t rows = (std::min<int64_t>)(r.h, Room(x11.unread) / row_bytes);
        if (rows <= 0) {
            if (now >= deadline) break;
            pollfd p = {fd, POLLOUT, 0};
            const int64_t wait_ns = deadline - now;
            const timespec ts = {static_cast<time_t>(wait_ns / 1000000000), static_cast<long>(wait_ns % 1000000000)};
            ppoll(&p, 1, &ts, nullptr);
            now = NowNs();
            continue;
        }
        XPutImage(x11.display, x11.window, x11.gc, &x11.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(rows));
        Send();
        r.y += static_cast<int>(rows);
        r.h -= static_cast<int>(rows);
        if (r.h == 0) x11.unsent.erase(x11.unsent.begin());
        now = NowNs();
        deadline = now + kWriteWaitNs;
        x11.unread = Unread();  // what the server has to read from here on
    }
    WatchServer(now);
}

unsigned Mods(unsigned state) {
    unsigned m = 0;
    if (state & ShiftMask) m |= kModShift;
    if (state & ControlMask) m |= kModCtrl;
    if (state & x11.alt_mask) m |= kModAlt;
    if (state & LockMask) m |= kModCaps;
    if (state & x11.num_mask) m |= kModNum;
    return m;
}

void Handle(XEvent& e) {
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) {
                x11.whole = true;
                QueueWindowEvent({WindowEventKind::kExposed, 0, 0});
            }
            break;
        case ConfigureNotify:
            if (e.xconfigure.window == x11.window) Resize(e.xconfigure.width, e.xconfigure.height);
            break;
        case MapNotify:
            if (e.xmap.window == x11.window) {
                x11.map_pending = false;
                x11.whole = true;
                TellFollower();
            }
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == x11.window && !x11.gone) {
                x11.gone = true;
                QueueWindowEvent({WindowEventKind::kCloseAsked, 0, 0});
            }
            break;
        case ClientMessage:
            if (e.xclient.message_type == x11.protocols && static_cast<Atom>(e.xclient.data.l[0]) == x11.delete_window)
                QueueWindowEvent({WindowEventKind::kCloseAsked, 0, 0});
            break;
        case KeyPress: {
            // The symbol of the key's first level: Shift and the rest are the modifiers' to say.
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            if (sym != NoSymbol)
                QueueWindowEvent({WindowEventKind::kKey, static_cast<uint32_t>(sym), Mods(e.xkey.state)});
            break;
        }
        case MappingNotify:
            XRefreshKeyboardMapping(&e.xmapping);
            TakeModifiers();
            break;
        default: break;
    }
}

}  // namespace

bool X11Connect(std::string* error) {
    x11 = {};
    x11.display = XOpenDisplay(nullptr);
    if (x11.display == nullptr) {
        *error = "no X11 display answers";
        return false;
    }
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnConnectionLost);
    XSetIOErrorExitHandler(x11.display, OnConnectionExit, nullptr);
    if (!TakeVisual(error)) {
        XCloseDisplay(x11.display);
        x11 = {};
        return false;
    }
    TakeModifiers();
    int size = 0;
    socklen_t len = sizeof size;
    if (getsockopt(ConnectionNumber(x11.display), SOL_SOCKET, SO_SNDBUF, &size, &len) == 0) x11.send_buffer = size;
    x11.progress_ns = NowNs();
    return true;
}

WindowDesktopSize X11Desktop() {
    Display* d = x11.display;
    const int screen = DefaultScreen(d);
    WindowDesktopSize s = {DisplayWidth(d, screen), DisplayHeight(d, screen), 0, 0};
    s.usable_w = s.screen_w;
    s.usable_h = s.screen_h;
    // The desktop's own word on the room its panels leave, where a window manager gives it.
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, RootWindow(d, screen), XInternAtom(d, "_NET_WORKAREA", True), 0, 4, False, XA_CARDINAL,
                           &type, &format, &n, &after, &data) == Success &&
        data != nullptr && format == 32 && n >= 4) {
        const long* area = reinterpret_cast<const long*>(data);
        if (area[2] > 0 && area[3] > 0) {
            s.usable_w = static_cast<int>(area[2]);
            s.usable_h = static_cast<int>(area[3]);
        }
    }
    if (data != nullptr) XFree(data);
    return s;
}

bool X11Create(const WindowOptions& o, std::string* error) {
    Display* d = x11.display;
    const int screen = DefaultScreen(d);
    const WindowDesktopSize desk = X11Desktop();
    x11.fit = o.fullscreen || o.scale == kWindowScaleFit;
    int x = 0, y = 0, w = desk.screen_w, h = desk.screen_h;
    if (!o.fullscreen) {
        const int k = o.scale > 0 ? o.scale : 1;
        w = o.picture_w * k;
        h = o.picture_h * k;
        x = (desk.screen_w - w) / 2;
        y = (desk.screen_h - h) / 2;
    }
    XSetWindowAttributes a = {};
    a.background_pixel = BlackPixel(d, screen);
    a.border_pixel = BlackPixel(d, screen);
    a.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    x11.window =
        XCreateWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &a);
    x11.gc = XCreateGC(d, x11.window, 0, nullptr);
    if (x11.window == 0 || x11.gc == nullptr || x11.lost) {
        *error = "cannot make a window on the X11 display";
        return false;
    }
    Describe(o);
    MakeFollower();
    if (o.fullscreen) MakeFullscreen();
    Resize(w, h);
    x11.map_pending = true;
    AskToMap();
    return true;
}

bool X11Present(const WindowPicture& p) {
    if (x11.window == 0 || x11.lost || x11.gone) return false;
    if (x11.map_pending && NowNs() - x11.map_asked_ns >= kShowAgainNs) AskToMap();
    const bool drawing = x11.whole || p.changed_count > 0;
    if (!drawing && x11.unsent.empty()) return false;
    if (x11.w <= 0 || x11.h <= 0 || !ReadyImage()) return false;
    if (drawing) {
        WindowPicture look = p;
        for (uint32_t& c : look.palette) c = PixelOf(c);
        PixelRect rects[kWindowMaxChanged];
        const PixelRect place = PlacePicture(p.width, p.height, x11.w, x11.h, !x11.fit);
        if (x11.whole) x11.unsent.clear();
        const int n = DrawPicture(look, place, x11.whole, x11.pixels.data(), x11.w, x11.h, x11.w, rects);
        AddUnsent(rects, n);
        x11.whole = false;
    }
    SendUnsent();
    return drawing;
}

void X11TakeIn() {
    if (x11.display == nullptr) return;
    if (!x11.lost) WatchServer(NowNs());
    // XPending reads what has arrived without waiting for more.
    while (!x11.lost && XPending(x11.display) > 0) {
        XEvent e;
        XNextEvent(x11.display, &e);
        Handle(e);
    }
}

// Xlib's own count, read without a call or a lock: only this thread uses the connection.
bool X11EventsQueued() { return x11.display != nullptr && !x11.lost && XQLength(x11.display) > 0; }

int X11Fd() { return x11.display != nullptr && !x11.lost ? ConnectionNumber(x11.display) : -1; }

bool X11Lost() { return x11.lost; }

void X11Disconnect() {
    if (x11.display == nullptr) return;
    // Nothing is left to take down on a connection that is gone; the server freed it all.
    if (!x11.lost) {
        if (x11.unsent.empty() && Unread() == 0) {
            if (x11.gc != nullptr) XFreeGC(x11.display, x11.gc);
            if (x11.follower != 0) XDestroyWindow(x11.display, x11.follower);
            if (x11.window != 0 && !x11.gone) XDestroyWindow(x11.display, x11.window);
            Send();
        }
        // The server frees what was ours when the connection ends, and a round trip could wait
        // for ever on one that stopped reading: the connection is ended under Xlib, which then
        // frees its side without talking to the server.
        x11.lost = true;
        shutdown(ConnectionNumber(x11.display), SHUT_RDWR);
        XCloseDisplay(x11.display);
    }
    x11 = {};
}
