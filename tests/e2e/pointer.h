// The mouse pointer as the X server shows it, through the XFixes extension.
//
//   PointerShownAt(display, x, y, why)  moves the pointer to (x, y) of the screen and tells
//                                       whether the cursor image there has any visible pixel;
//                                       why says what went wrong when it cannot tell
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <string>

inline bool PointerShownAt(const std::string& display, int x, int y, std::string* why) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        *why = "cannot connect to " + display;
        return true;
    }
    int event_base, error_base;
    bool shown = true;
    if (!XFixesQueryExtension(d, &event_base, &error_base)) {
        *why = "the X server has no XFixes";
    } else {
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XSync(d, False);
        XFixesCursorImage* image = XFixesGetCursorImage(d);
        if (image == nullptr) {
            *why = "no cursor image";
        } else {
            shown = false;
            for (int i = 0; i < image->width * image->height; ++i) shown = shown || (image->pixels[i] >> 24) != 0;
            XFree(image);
        }
    }
    XCloseDisplay(d);
    return shown;
}
