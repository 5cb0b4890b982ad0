// The window on X11 beside SDL: see x11_window.h.
#include "platform/linux/x11_window.h"

#include <sys/ioctl.h>

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

#include <cstdint>

namespace {

struct X11 {
    Display* display;
    Window window;
    GC gc;
    int depth;
    unsigned long red, green, blue;  // the visual's channel masks
    bool refused;
    // An image over the surface's own pixels, made again only when the surface changes: nothing
    // is allocated, nothing copied but by Xlib.
    XImage image;
    bool image_ready;
};

X11 x11 = {};

// Beyond this much a pass (a whole repaint, a change of units at a large scale), pushing the
// pixels through the socket costs more than SDL's shared memory and its wait for the reply.
constexpr int64_t kLargestSendBytes = 1 << 20;

// The window's visual in 32-bit pixels of 8-bit channels, the layout SDL gives its surface there.
// SDL takes a DirectColor visual where there is one (for gamma ramps) and loads it with a straight
// ramp: its pixels are laid out as TrueColor's, and the bytes sent are SDL's own either way.
bool WholeWordPixels(Display* d, const XWindowAttributes& a) {
    const Visual* v = a.visual;
    if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) || (a.depth != 24 && a.depth != 32)) return false;
    bool whole_words = false;
    int n = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(d, &n)) {
        for (int i = 0; i < n; ++i)
            if (formats[i].depth == a.depth) whole_words = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad == 32;
        XFree(formats);
    }
    const unsigned long masks = v->red_mask | v->green_mask | v->blue_mask;
    return whole_words && masks == 0xffffff && (v->red_mask == 0xff0000 || v->red_mask == 0xff);
}

}  // namespace

bool X11PresentStart(Display* display, Window window) {
    XWindowAttributes a;
    if (display == nullptr || XGetWindowAttributes(display, window, &a) == 0 || !WholeWordPixels(display, a)) return false;
    x11.display = display;
    x11.window = window;
    x11.depth = a.depth;
    x11.red = a.visual->red_mask;
    x11.green = a.visual->green_mask;
    x11.blue = a.visual->blue_mask;
    x11.refused = false;
    x11.image_ready = false;
    x11.gc = XCreateGC(display, window, 0, nullptr);
    return x11.gc != nullptr;
}

bool X11PresentShow(const SDL_Surface* s, const SDL_Rect* rects, int n) {
    if (x11.gc == nullptr || x11.refused || s == nullptr) return false;
    const SDL_PixelFormat* f = s->format;
    if (f->BytesPerPixel != 4 || f->Rmask != x11.red || f->Gmask != x11.green || f->Bmask != x11.blue) return false;
    XImage& image = x11.image;
    if (!x11.image_ready || image.data != s->pixels || image.width != s->w || image.height != s->h || image.bytes_per_line != s->pitch) {
        image = {};
        image.width = s->w;
        image.height = s->h;
        image.format = ZPixmap;
        image.data = static_cast<char*>(s->pixels);
        image.byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = x11.depth;
        image.bytes_per_line = s->pitch;
        image.bits_per_pixel = 32;
        image.red_mask = x11.red;
        image.green_mask = x11.green;
        image.blue_mask = x11.blue;
        x11.image_ready = XInitImage(&image) != 0;
        if (!x11.image_ready) return false;
    }
    const SDL_Rect all = {0, 0, s->w, s->h};
    const SDL_Rect* list = n < 0 ? &all : rects;
    const int count = n < 0 ? 1 : n;
    int64_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += int64_t{list[i].w} * list[i].h * 4;
    if (bytes > kLargestSendBytes) return false;
    // Xlib splits an area larger than the server takes in one request into several.
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = list[i];
        XPutImage(x11.display, x11.window, x11.gc, &image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    }
    // XFlush goes on to read the connection and poll for replies at every call, though nothing
    // is awaited; a plain send leaves what the server sends to the waits, which watch the
    // descriptor. But writing reads in whatever has already arrived, into xcb's own queue, out
    // of the waits' sight and of Xlib's count; XFlush moves it into Xlib's queue, where the
    // next wait finds it. So the plain send only when nothing is there to be read. (Bytes that
    // come in the moment between the two are taken in by the next pump, a second later at most.)
    int waiting = 0;
    if (ioctl(ConnectionNumber(x11.display), FIONREAD, &waiting) == 0 && waiting == 0) {
        LockDisplay(x11.display);
        _XSend(x11.display, nullptr, 0);
        UnlockDisplay(x11.display);
    } else {
        XFlush(x11.display);
    }
    return true;
}

bool X11PresentRefused(const XErrorEvent& e) {
    // A window that is gone is not a refusal: it is the window's end, handled as such.
    if (x11.gc == nullptr || e.error_code == BadWindow || e.error_code == BadDrawable) return false;
    const bool ours = e.request_code == X_PutImage || (e.request_code == X_CreateGC && e.resourceid == XGContextFromGC(x11.gc));
    // Only the first: SDL's own sends, should the server refuse those as well, start no repaints.
    if (!ours || x11.refused) return false;
    x11.refused = true;
    return true;
}

void X11PresentStop() {
    if (x11.gc != nullptr) XFreeGC(x11.display, x11.gc);
    x11 = {};
}
