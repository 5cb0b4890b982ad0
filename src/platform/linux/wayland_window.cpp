// The window on Wayland beside SDL: see wayland_window.h. Everything of ours on the connection
// (the registry, the shared memory, the buffers) lives on an event queue of its own, so that
// SDL's event pump only reads our events in and never runs our code; we take them at a present.
#include "platform/linux/wayland_window.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kBuffers = 2;
constexpr int kMaxBehind = 16;  // rectangles a buffer may lag behind before it is copied whole

struct Buffer {
    wl_buffer* buffer;
    void* pixels;
    size_t size;
    SDL_Surface* surface;  // over pixels, for the screen's drawing
    bool busy;             // with the compositor until it gives it back
    // What the other buffer was given since this one was last handed over: n < 0 all of it.
    SDL_Rect behind[kMaxBehind];
    int behind_count;
};

struct Wayland {
    wl_display* display;
    wl_surface* surface;
    wl_event_queue* queue;
    wl_display* wrapper;  // the display on our queue, for the registry
    wl_registry* registry;
    wl_shm* shm;
    Buffer buffers[kBuffers];
    int drawing;  // the buffer WaylandBuffer gave out
    int shown;    // the buffer handed over last: it holds the current picture
};

Wayland wayland = {};

void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {OnRelease};

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (wayland.shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
        wayland.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void Release(Buffer& b) {
    if (b.surface != nullptr) SDL_FreeSurface(b.surface);
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.size);
    b = {};
}

// A buffer of w x h pixels in a file of shared memory that the compositor maps as well.
bool Make(Buffer& b, int w, int h) {
    const int64_t stride = int64_t{w} * 4, size = stride * h;
    if (w <= 0 || h <= 0 || size > INT32_MAX) return false;
    const int fd = memfd_create("uego-display", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = ftruncate(fd, size) == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(wayland.shm, fd, static_cast<int32_t>(size));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory; the descriptor is no longer needed
    close(fd);
    b.pixels = pixels;
    b.size = static_cast<size_t>(size);
    b.surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, static_cast<int>(stride), SDL_PIXELFORMAT_RGB888);
    if (b.buffer == nullptr || b.surface == nullptr) {
        Release(b);
        return false;
    }
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return true;
}

void CopyRect(const SDL_Surface* from, SDL_Surface* to, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(static_cast<uint8_t*>(to->pixels) + y * to->pitch + r.x * 4,
                    static_cast<const uint8_t*>(from->pixels) + y * from->pitch + r.x * 4, static_cast<size_t>(r.w) * 4);
}

// Brings a buffer up to the picture in the one shown last; false when it cannot be (sizes differ).
bool CatchUp(Buffer& b) {
    if (wayland.shown < 0 || &b == &wayland.buffers[wayland.shown]) return b.behind_count == 0;
    const SDL_Surface* current = wayland.buffers[wayland.shown].surface;
    if (current->w != b.surface->w || current->h != b.surface->h) return false;
    if (b.behind_count < 0) {
        CopyRect(current, b.surface, {0, 0, current->w, current->h});
    } else {
        for (int i = 0; i < b.behind_count; ++i) CopyRect(current, b.surface, b.behind[i]);
    }
    b.behind_count = 0;
    return true;
}

void MarkBehind(Buffer& b, const SDL_Rect* rects, int n) {
    if (b.behind_count < 0) return;
    if (n < 0 || b.behind_count + n > kMaxBehind) {
        b.behind_count = -1;
        return;
    }
    for (int i = 0; i < n; ++i) b.behind[b.behind_count++] = rects[i];
}

}  // namespace

int WaylandWatch(wl_display* display, wl_surface* surface) {
    wayland.display = display;
    wayland.surface = surface;
    wayland.drawing = wayland.shown = -1;
    return display != nullptr ? wl_display_get_fd(display) : -1;
}

bool WaylandConnectionFailed() { return wayland.display != nullptr && wl_display_get_error(wayland.display) != 0; }

bool WaylandEventsQueued() {
    // Preparing to read fails exactly when SDL's queue still holds events to dispatch.
    if (wl_display_prepare_read(wayland.display) != 0) return true;
    wl_display_cancel_read(wayland.display);
    return false;
}

bool WaylandBuffersStart() {
    wayland.queue = wl_display_create_queue(wayland.display);
    wayland.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland.display));
    if (wayland.queue == nullptr || wayland.wrapper == nullptr) {
        WaylandStop();
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wayland.wrapper), wayland.queue);
    wayland.registry = wl_display_get_registry(wayland.wrapper);
    wl_registry_add_listener(wayland.registry, &kRegistryListener, nullptr);
    if (wl_display_roundtrip_queue(wayland.display, wayland.queue) < 0 || wayland.shm == nullptr) {
        WaylandStop();
        return false;
    }
    return true;
}

SDL_Surface* WaylandBuffer(int w, int h, bool* fresh) {
    wl_display_dispatch_queue_pending(wayland.display, wayland.queue);
    // The buffer shown last, when the compositor has given it back, needs nothing copied.
    int pick = -1;
    for (int i = 0; i < kBuffers; ++i)
        if (!wayland.buffers[i].busy && (pick < 0 || i == wayland.shown)) pick = i;
    if (pick < 0) return nullptr;
    Buffer& b = wayland.buffers[pick];
    *fresh = b.surface == nullptr || b.surface->w != w || b.surface->h != h;
    if (*fresh) {
        Release(b);
        if (!Make(b, w, h)) return nullptr;
    } else if (!CatchUp(b)) {
        *fresh = true;
    }
    b.behind_count = 0;
    wayland.drawing = pick;
    return b.surface;
}

void WaylandShow(const SDL_Rect* rects, int n) {
    Buffer& b = wayland.buffers[wayland.drawing];
    wl_surface_attach(wayland.surface, b.buffer, 0, 0);
    const bool in_buffer_pixels = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(wayland.surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    const SDL_Rect all = {0, 0, b.surface->w, b.surface->h};
    for (int i = 0; i < (n < 0 ? 1 : n); ++i) {
        const SDL_Rect& r = n < 0 ? all : rects[i];
        // Without a buffer scale of its own, SDL's surface has buffer pixels as its coordinates.
        if (in_buffer_pixels) wl_surface_damage_buffer(wayland.surface, r.x, r.y, r.w, r.h);
        else wl_surface_damage(wayland.surface, r.x, r.y, r.w, r.h);
    }
    wl_surface_commit(wayland.surface);
    b.busy = true;
    for (int i = 0; i < kBuffers; ++i)
        if (i != wayland.drawing) MarkBehind(wayland.buffers[i], rects, n);
    wayland.shown = wayland.drawing;
    // What the socket cannot take now goes out with SDL's next flush.
    wl_display_flush(wayland.display);
}

void WaylandStop() {
    for (Buffer& b : wayland.buffers) Release(b);
    if (wayland.shm != nullptr) wl_shm_destroy(wayland.shm);
    if (wayland.registry != nullptr) wl_registry_destroy(wayland.registry);
    if (wayland.wrapper != nullptr) wl_proxy_wrapper_destroy(wayland.wrapper);
    if (wayland.queue != nullptr) wl_event_queue_destroy(wayland.queue);
    wl_display* display = wayland.display;
    wl_surface* surface = wayland.surface;
    if (display != nullptr) wl_display_flush(display);
    // The connection itself stays watched: it is SDL's.
    wayland = {};
    WaylandWatch(display, surface);
}
