// A window manager of the least kind, for the tests of a window that is not shown at once.
//
//   StartForgetfulManager(display, n)  a child process that takes the showing of windows over
//                                      on that X display and shows a window only at its nth
//                                      request (never when n is 0), as a window manager that
//                                      is itself starting may miss a request; its pid once it
//                                      has taken over, -1 when it could not
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

inline pid_t StartForgetfulManager(const std::string& display, int shows_at) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(ready[0]);
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) _exit(1);
        XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(d, False);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        int requests = 0;
        for (;;) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapRequest && shows_at > 0 && ++requests >= shows_at) {
                XMapWindow(d, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges c = {r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &c);
            }
            XFlush(d);
        }
    }
    close(ready[1]);
    pollfd p = {ready[0], POLLIN, 0};
    char b = 0;
    const bool up = poll(&p, 1, 5000) == 1 && read(ready[0], &b, 1) == 1;
    close(ready[0]);
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}
