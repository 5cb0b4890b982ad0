// The window on Wayland: see wayland_window.h. Everything runs on the connection's default queue,
// taken in only when the caller asks (WaylandTakeIn), so no code of ours runs behind its back.
#include "window/wayland_window.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "window/buffer_lag.h"
#include "window/canvas.h"
#include "window/events.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kBuffers = 2;

struct Buffer {
    wl_buffer* buffer;
    uint32_t* pixels;
    size_t size;
    int w, h;
    bool busy;      // with the compositor until it gives it back
    BufferLag lag;  // what it lacks of the picture handed over last
};

struct Wayland {
    wl_display* display;
    wl_registry* registry;
    wl_compositor* compositor;
    uint32_t compositor_version;
    wl_shm* shm;
    xdg_wm_base* wm;
    wl_seat* seat;
    wl_keyboard* keyboard;
    wl_pointer* pointer;
    wl_output* output;
    int output_w, output_h;
    xkb_context* xkb;
    xkb_keymap* keymap;
    xkb_state* keys;
    wl_surface* surface;
    xdg_surface* xdg;
    xdg_toplevel* toplevel;
    bool fullscreen, fit;
    int asked_w, asked_h;  // the size the compositor asks for in its next configure (0: ours)
    int own_w, own_h;      // the size we choose when it leaves it to us
    int w, h;              // the window's size now
    bool configured;
    bool flipped;  // the buffers hold the window upside down: see Flip
    bool whole;
    bool lost;
    Buffer buffers[kBuffers];
    int shown;  // the buffer handed over last: it holds the current picture; -1 before
};

Wayland wl = {};

void Lose() {
    if (wl.lost) return;
    wl.lost = true;
    QueueWindowEvent({WindowEventKind::kLost, 0, 0});
}

// The library's own complaints (a missing XDG_RUNTIME_DIR, a protocol error) go to stderr
// unless given somewhere else; the caller says what went wrong in a line of its own.
void Quiet(const char*, va_list) {}

void OnBufferRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {.release = OnBufferRelease};

void OnPing(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWmListener = {.ping = OnPing};

void OnMode(void*, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) wl.output_w = w, wl.output_h = h;
}
void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void*, wl_output*, int32_t) {}
const wl_output_listener kOutputListener = {.geometry = OnGeometry,
                                            .mode = OnMode,
                                            .done = OnOutputDone,
                                            .scale = OnOutputScale,
                                            .name = nullptr,
                                            .description = nullptr};  // version 4's, not bound

unsigned Mods() {
    const auto on = [](const char* name) {
        return xkb_state_mod_name_is_active(wl.keys, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    unsigned m = 0;
    if (on(XKB_MOD_NAME_SHIFT)) m |= kModShift;
    if (on(XKB_MOD_NAME_CTRL)) m |= kModCtrl;
    if (on(XKB_MOD_NAME_ALT)) m |= kModAlt;
    if (on(XKB_MOD_NAME_CAPS)) m |= kModCaps;
    if (on(XKB_MOD_NAME_NUM)) m |= kModNum;
    return m;
}

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* keymap = xkb_keymap_new_from_buffer(wl.xkb, static_cast<const char*>(text),
                                                            strnlen(static_cast<const char*>(text), size),
                                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            xkb_state* keys = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
            if (keys != nullptr) {
                if (wl.keys != nullptr) xkb_state_unref(wl.keys);
                if (wl.keymap != nullptr) xkb_keymap_unref(wl.keymap);
                wl.keymap = keymap;
                wl.keys = keys;
            } else if (keymap != nullptr) {
                xkb_keymap_unref(keymap);
            }
        }
    }
    close(fd);
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || wl.keys == nullptr) return;
    // The symbol of the key's first level, as X11 reports it: Shift and the rest are the
    // modifiers' to say.
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(wl.keymap, code, xkb_state_key_get_layout(wl.keys, code), 0, &syms);
    if (n > 0) QueueWindowEvent({WindowEventKind::kKey, syms[0], Mods()});
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (wl.keys != nullptr) xkb_state_update_mask(wl.keys, depressed, latched, locked, 0, 0, group);
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {.keymap = OnKeymap,
                                                .enter = OnKeyboardEnter,
                                                .leave = OnKeyboardLeave,
                                                .key = OnKey,
                                                .modifiers = OnModifiers,
                                                .repeat_info = OnRepeatInfo};

// Full screen shows no pointer over the picture.
void OnPointerEnter(void*, wl_pointer* p, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
    if (wl.fullscreen) wl_pointer_set_cursor(p, serial, nullptr, 0, 0);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void OnMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener = {.enter = OnPointerEnter,
                                              .leave = OnPointerLeave,
                                              .motion = OnMotion,
                                              .button = OnButton,
                                              .axis = OnAxis,
                                              .frame = OnFrame,
                                              .axis_source = OnAxisSource,
                                              .axis_stop = OnAxisStop,
                                              .axis_discrete = OnAxisDiscrete,
                                              .axis_value120 = nullptr};  // version 8's, not bound

void OnCapabilities(void*, wl_seat* seat, uint32_t caps) {
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && wl.keyboard == nullptr) {
        wl.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(wl.keyboard, &kKeyboardListener, nullptr);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && wl.pointer == nullptr) {
        wl.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(wl.pointer, &kPointerListener, nullptr);
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {.capabilities = OnCapabilities, .name = OnSeatName};

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (wl.compositor == nullptr && is(wl_compositor_interface)) {
        wl.compositor_version = std::min(version, 4u);
        wl.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (wl.shm == nullptr && is(wl_shm_interface)) {
        wl.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (wl.wm == nullptr && is(xdg_wm_base_interface)) {
        wl.wm = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(wl.wm, &kWmListener, nullptr);
    } else if (wl.seat == nullptr && is(wl_seat_interface)) {
        wl.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(wl.seat, &kSeatListener, nullptr);
    } else if (wl.output == nullptr && is(wl_output_interface)) {
        wl.output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        wl_output_add_listener(wl.output, &kOutputListener, nullptr);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    wl.asked_w = w;
    wl.asked_h = h;
}
void OnToplevelClose(void*, xdg_toplevel*) { QueueWindowEvent({WindowEventKind::kCloseAsked, 0, 0}); }
const xdg_toplevel_listener kToplevelListener = {.configure = OnToplevelConfigure,
                                                 .close = OnToplevelClose,
                                                 .configure_bounds = nullptr,
                                                 .wm_capabilities = nullptr};  // versions 4 and 5, not bound

void OnSurfaceConfigure(void*, xdg_surface* xdg, uint32_t serial) {
    xdg_surface_ack_configure(xdg, serial);
    const int w = wl.asked_w > 0 ? wl.asked_w : wl.own_w, h = wl.asked_h > 0 ? wl.asked_h : wl.own_h;
    if (!wl.configured || w != wl.w || h != wl.h) {
        wl.w = w;
        wl.h = h;
        wl.whole = true;
        QueueWindowEvent({WindowEventKind::kExposed, 0, 0});
    }
    wl.configured = true;
}
const xdg_surface_listener kSurfaceListener = {.configure = OnSurfaceConfigure};

void Release(Buffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.size);
    b = {};
}

// A buffer of w x h pixels in a file of shared memory that the compositor maps as well.
bool Make(Buffer& b, int w, int h) {
    const int64_t stride = int64_t{w} * 4, size = stride * h;
    if (w <= 0 || h <= 0 || size > INT32_MAX) return false;
    const int fd = memfd_create("uego-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = ftruncate(fd, size) == 0
                       ? mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, static_cast<int32_t>(size));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory; the descriptor is no longer needed
    close(fd);
    b.pixels = static_cast<uint32_t*>(pixels);
    b.size = static_cast<size_t>(size);
    b.w = w;
    b.h = h;
    LagAll(b.lag);
    if (b.buffer == nullptr) {
        Release(b);
        return false;
    }
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return true;
}

// A wlroots compositor hands a window's buffer straight to the output, instead of composing it,
// when the window is one surface of exactly the output's size in the output's own orientation
// ("direct scan-out"). cage 0.1.4 does so, and each time it has to compose again (each
// screenshot, each screen recording) it redraws only the latest change over the frame it composed
// last: the screenshot shows a stale or black screen. (It counts a window's surfaces wrongly, so
// a second surface does not keep it from scanning out; a buffer of another size does, but costs
// an error line in its log at every frame.) So the buffers hold the window upside down and the
// compositor is told to turn them: it composes every frame, as it must anyway for shared memory
// on a real panel, and the picture is the same. Compositors that cannot turn a buffer (version 1)
// get it the right way up.
void Flip() {
    wl.flipped = wl.compositor_version >= WL_SURFACE_SET_BUFFER_TRANSFORM_SINCE_VERSION;
    if (wl.flipped) wl_surface_set_buffer_transform(wl.surface, WL_OUTPUT_TRANSFORM_FLIPPED_180);
}

// Where the window's top row lies in a buffer, and how far on the next row is (in pixels).
uint32_t* Top(const Buffer& b) { return wl.flipped ? b.pixels + int64_t{b.h - 1} * b.w : b.pixels; }
int Stride(const Buffer& b) { return wl.flipped ? -b.w : b.w; }

// A buffer the compositor has given back, up to date with the picture shown last unless *whole
// says everything is to be drawn; null while both are with the compositor.
Buffer* Pick(bool* whole) {
    // The buffer shown last, when the compositor has given it back, needs nothing copied.
    int pick = -1;
    for (int i = 0; i < kBuffers; ++i)
        if (!wl.buffers[i].busy && (pick < 0 || i == wl.shown)) pick = i;
    if (pick < 0) return nullptr;
    Buffer& b = wl.buffers[pick];
    if (b.w != wl.w || b.h != wl.h) {
        Release(b);
        if (!Make(b, wl.w, wl.h)) return nullptr;
    }
    const Buffer* shown = wl.shown >= 0 ? &wl.buffers[wl.shown] : nullptr;
    if (&b != shown && shown != nullptr && shown->w == b.w && shown->h == b.h)
        LagCatchUp(b.lag, Top(*shown), Top(b), b.w, b.h, Stride(b));
    if (b.lag.count != 0) *whole = true;
    LagNone(b.lag);
    wl.shown = static_cast<int>(&b - wl.buffers);
    return &b;
}

// A call's result: a failure other than EAGAIN has lost the connection. True while it holds.
bool StillConnected(int result) {
    if (result < 0 && errno != EAGAIN) Lose();
    return !wl.lost;
}

}  // namespace

bool WaylandConnect(std::string* error) {
    wl = {};
    wl.shown = -1;
    wl_log_set_handler_client(Quiet);
    wl.display = wl_display_connect(nullptr);
    if (wl.display == nullptr) {
        *error = "no Wayland compositor answers";
        return false;
    }
    wl.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl.registry = wl_display_get_registry(wl.display);
    wl_registry_add_listener(wl.registry, &kRegistryListener, nullptr);
    // The globals, then what binding them brings (the seat's keyboard, the output's size).
    const bool answered = wl_display_roundtrip(wl.display) >= 0 && wl_display_roundtrip(wl.display) >= 0;
    if (!answered || wl.compositor == nullptr || wl.shm == nullptr || wl.wm == nullptr) {
        *error = answered ? "the Wayland compositor offers no xdg-shell window with shared memory"
                          : "the Wayland compositor does not answer";
        WaylandDisconnect();
        return false;
    }
    return true;
}

WindowDesktopSize WaylandDesktop() {
    // A client is not told where panels are; the whole output is what it may hope for.
    const int w = wl.output_w > 0 ? wl.output_w : 0, h = wl.output_h > 0 ? wl.output_h : 0;
    return {w, h, w, h};
}

bool WaylandCreate(const WindowOptions& o, std::string* error) {
    wl.fullscreen = o.fullscreen;
    wl.fit = o.fullscreen || o.scale == kWindowScaleFit;
    const int k = o.scale > 0 ? o.scale : 1;
    wl.own_w = o.fullscreen && wl.output_w > 0 ? wl.output_w : o.picture_w * k;
    wl.own_h = o.fullscreen && wl.output_h > 0 ? wl.output_h : o.picture_h * k;
    wl.surface = wl_compositor_create_surface(wl.compositor);
    wl.xdg = xdg_wm_base_get_xdg_surface(wl.wm, wl.surface);
    xdg_surface_add_listener(wl.xdg, &kSurfaceListener, nullptr);
    wl.toplevel = xdg_surface_get_toplevel(wl.xdg);
    xdg_toplevel_add_listener(wl.toplevel, &kToplevelListener, nullptr);
    Flip();
    xdg_toplevel_set_title(wl.toplevel, o.title);
    xdg_toplevel_set_app_id(wl.toplevel, o.app_id);
    if (!wl.fit) xdg_toplevel_set_min_size(wl.toplevel, o.picture_w, o.picture_h);
    if (o.fullscreen) xdg_toplevel_set_fullscreen(wl.toplevel, nullptr);
    // The first commit, without a buffer, asks for the first configure; the picture follows it.
    wl_surface_commit(wl.surface);
    if (wl_display_roundtrip(wl.display) < 0) {
        *error = "the Wayland compositor went away while the window was made";
        Lose();
        return false;
    }
    return true;
}

bool WaylandPresent(const WindowPicture& p) {
    if (wl.lost || !wl.configured) return false;
    if (!wl.whole && p.changed_count == 0) return false;
    bool whole = wl.whole;
    Buffer* b = Pick(&whole);
    if (b == nullptr) return false;  // the areas wait in the caller's list
    PixelRect rects[kWindowMaxChanged];
    const PixelRect place = PlacePicture(p.width, p.height, b->w, b->h, !wl.fit);
    const int n = DrawPicture(p, place, whole, Top(*b), b->w, b->h, Stride(*b), rects);
    wl_surface_attach(wl.surface, b->buffer, 0, 0);
    for (int i = 0; i < n; ++i) {
        const PixelRect& r = rects[i];
        // At buffer scale 1 the surface's coordinates are the buffer's, but for the turn.
        const int buffer_y = wl.flipped ? b->h - r.y - r.h : r.y;
        if (wl.compositor_version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(wl.surface, r.x, buffer_y, r.w, r.h);
        else wl_surface_damage(wl.surface, r.x, r.y, r.w, r.h);
    }
    wl_surface_commit(wl.surface);
    b->busy = true;
    for (Buffer& other : wl.buffers)
        if (&other != b) LagAdd(other.lag, rects, n);
    wl.whole = false;
    // What the socket cannot take now goes out with the next take-in's flush.
    StillConnected(wl_display_flush(wl.display));
    return true;
}

void WaylandTakeIn() {
    if (wl.display == nullptr || wl.lost) return;
    while (wl_display_prepare_read(wl.display) != 0)
        if (!StillConnected(wl_display_dispatch_pending(wl.display) < 0 ? -1 : 0)) return;
    if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(wl.display);
        Lose();
        return;
    }
    pollfd fd = {wl_display_get_fd(wl.display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) {
        if (wl_display_read_events(wl.display) < 0) {
            Lose();
            return;
        }
    } else {
        wl_display_cancel_read(wl.display);
    }
    if (wl_display_dispatch_pending(wl.display) < 0) Lose();
}

bool WaylandEventsQueued() {
    if (wl.display == nullptr || wl.lost) return false;
    // Preparing to read fails exactly when the queue still holds events to dispatch.
    if (wl_display_prepare_read(wl.display) != 0) return true;
    wl_display_cancel_read(wl.display);
    return false;
}

int WaylandFd() { return wl.display != nullptr && !wl.lost ? wl_display_get_fd(wl.display) : -1; }

bool WaylandLost() { return wl.lost || (wl.display != nullptr && wl_display_get_error(wl.display) != 0); }

void WaylandDisconnect() {
    if (wl.display == nullptr) return;
    for (Buffer& b : wl.buffers) Release(b);
    if (wl.toplevel != nullptr) xdg_toplevel_destroy(wl.toplevel);
    if (wl.xdg != nullptr) xdg_surface_destroy(wl.xdg);
    if (wl.surface != nullptr) wl_surface_destroy(wl.surface);
    if (wl.keyboard != nullptr) wl_keyboard_destroy(wl.keyboard);
    if (wl.pointer != nullptr) wl_pointer_destroy(wl.pointer);
    if (wl.seat != nullptr) wl_seat_destroy(wl.seat);
    if (wl.output != nullptr) wl_output_destroy(wl.output);
    if (wl.wm != nullptr) xdg_wm_base_destroy(wl.wm);
    if (wl.shm != nullptr) wl_shm_destroy(wl.shm);
    if (wl.compositor != nullptr) wl_compositor_destroy(wl.compositor);
    if (wl.registry != nullptr) wl_registry_destroy(wl.registry);
    if (wl.keys != nullptr) xkb_state_unref(wl.keys);
    if (wl.keymap != nullptr) xkb_keymap_unref(wl.keymap);
    if (wl.xkb != nullptr) xkb_context_unref(wl.xkb);
    if (!wl.lost) wl_display_flush(wl.display);
    wl_display_disconnect(wl.display);
    wl = {};
    wl.shown = -1;
}
