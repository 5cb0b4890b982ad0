// The real uego-display in an X server of its own (Xvfb), fed by uego-sim, driven with xdotool
// and watched through screenshots taken with ImageMagick's import.
//
//   RealProgramTest         fixture: a temporary directory and an X server per test. TearDown
//                           kills and reaps every process the test started (the X server last),
//                           checks that every descriptor the test opened is closed, and removes
//                           the directory, which a failed test keeps and names.
//   Path(leaf)              a file in the test's directory
//   StartSim(args)          uego-sim with args; device: a link to its terminal (--link), in the
//                           test directory unless args name one
//   StopSim(sim)            SIGTERM, as a user ends it; it removes its link and closes the line
//   StartProgram(com1, lpt1, on_display)   uego-display with only the environment it needs
//                           (no DISPLAY when on_display is false); waits for its window
//   StartProgram(com1, lpt1, launch)   the same, with more environment (replacing a default
//                           of the same name), another standard output, run through a command
//                           first (setpriv, as another user) or behind a tap (uego-log record),
//                           with arguments of its own, and the window waited for only when it
//                           is an X window
//   StartXServer(screen)    the test's X server again (after StopXServer), of that size
//   StartWindowManager()    openbox on the test's X server, until it manages windows
//   StartWayland(size, shell)   weston on the test's X server (its X11 backend, an output
//                           window of that size; the desktop shell unless another is named):
//                           the environment a Wayland client needs, empty when weston did not
//                           come up; each call a weston of its own
//   KeyIntoWayland(chord)   an xdotool chord typed into weston's output window (which holds the
//                           X focus from its start, the pointer in its bottom right corner)
//   WestonWindow()          the X window of weston's output
//   SignalWayland(sig)      the signal to the weston started last (reaped at the test's end)
//   XDisplayName()          the test's X display, ":N"
//   SignalXServer(sig)      the signal to the test's X server (SIGSTOP: one that stops answering)
//   ScreenshotRoot(path)    the whole X screen into a PNG (true when taken)
//   Key(program, chord)     an xdotool key chord ("l", "shift+a", "ctrl+c") typed into its window
//   Keys(program, chords)   many chords typed quickly, one after another
//   AskToClose(program)     its window asked to close, as a desktop's close button does
//   DestroyWindow(program)  its window destroyed from outside (xdotool windowclose)
//   ScreenCheck             what a screenshot must show: the expected picture within some
//                           areas, leaving others out (see screen_check.h for the areas)
//   WaitForScreen(program, check, seconds)   screenshots until the check holds: the seconds
//                           it took, or -1 with the first wrong pixel; the last screenshot, its
//                           difference picture and the expected picture kept in the directory
//   WaitForFile(path, bytes, seconds)        until the file holds exactly bytes
//   ExitCode(program, seconds)  how it ended (128 + N for signal N), -1 when still running
//   ExitCodeNow(program)    the same without waiting: -1 while it runs
//   Report(name, seconds)   prints a measured time and records it in the test's XML output
//   kLostLine               what the program says, once, when its display server goes away
//   SetEnv(env, entry)      a NAME=value entry added, replacing any earlier one of that name
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e/screen_check.h"
#include "e2e/window_close.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/process.h"

inline constexpr char kLostLine[] = "uego-display: lost the connection to the display server\n";

inline void SetEnv(std::vector<std::string>* env, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(*env, [&](const std::string& e) { return e.starts_with(name); });
    env->push_back(entry);
}

struct Sim {
    pid_t pid = -1;
    std::string device;  // empty when it did not start
};

struct Launch {
    std::vector<std::string> env;     // NAME=value, replacing the default of the same name
    int out_fd = -1;                  // standard output; -1: the program's .out file
    int err_fd = -1;                  // standard error; -1: the program's .err file
    bool x_window = true;             // waits for an X window (no DISPLAY when false)
    std::vector<std::string> prefix;  // a command that runs the program (setpriv ...)
    std::vector<std::string> tap;     // a program to run the display behind, up to its --exec
    std::vector<std::string> args;    // the display's own arguments
    std::string binary;               // another copy of uego-display (one another user can read)
};

struct Program {
    pid_t pid = -1;
    std::string window;  // X window id; empty when no window appeared
    std::string out_path, err_path;
    bool ended = false;
    int status = 0;
};

class RealProgramTest : public ::testing::Test {
protected:
    static constexpr double kWindowSeconds = 10;
    static constexpr double kToolSeconds = 10;

    void SetUp() override {
        descriptors_ = OpenDescriptors();
        dir_ = MakeTempDir();
        ASSERT_NE(dir_, "") << "cannot make a temporary directory";
        StartXServer();
    }

    void TearDown() override {
        for (auto it = running_.rbegin(); it != running_.rend(); ++it) KillAndReap(*it);
        running_.clear();
        StopXServer();
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors the test left open";
        if (HasFailure()) {
            std::printf("the test's files (screenshots, outputs) are kept in %s\n", dir_.c_str());
        } else {
            RemoveTree(dir_);
        }
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    Sim StartSim(const std::vector<std::string>& args) {
        Sim sim;
        const std::string name = "sim" + std::to_string(++sims_started_);
        std::vector<std::string> argv = {Binary("uego-sim")};
        argv.insert(argv.end(), args.begin(), args.end());
        // The display is given a name that goes away with this simulator, never the bare
        // /dev/pts/N: that number is soon reused, and a display left retrying it could take
        // some other program's terminal.
        std::string link;
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--link") link = args[i + 1];
        if (link.empty()) {
            link = Path(name + ".com1");
            argv.push_back("--link");
            argv.push_back(link);
        }
        sim.pid = SpawnLogged(argv, ToolEnv(false), name);
        if (sim.pid < 0) return sim;
        const std::string out = Path(name + ".out");
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kToolSeconds) {
            const std::string text = ReadWholeFile(out);
            const size_t end = text.find('\n');
            if (end != std::string::npos) {
                sim.device = link;
                return sim;
            }
            int status;
            if (waitpid(sim.pid, &status, WNOHANG) == sim.pid) {
                Forget(sim.pid);
                ADD_FAILURE() << "uego-sim ended (" << ExitText(status)
                              << ") before printing its device: " << ReadWholeFile(Path(name + ".err"));
                return sim;
            }
            usleep(10000);
        }
        ADD_FAILURE() << "uego-sim printed no device path within " << kToolSeconds << " s";
        return sim;
    }

    void StopSim(Sim& sim) {
        kill(sim.pid, SIGTERM);
        int status;
        if (!Reap(sim.pid, 5, &status)) ADD_FAILURE() << "uego-sim did not end on SIGTERM";
        else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "uego-sim: " << ExitText(status);
        Forget(sim.pid);
        sim.pid = -1;
    }

    Program StartProgram(const std::string& com1, const std::string& lpt1, bool on_display = true) {
        Launch launch;
        launch.x_window = on_display;
        return StartProgram(com1, lpt1, launch);
    }

    Program StartProgram(const std::string& com1, const std::string& lpt1, const Launch& launch) {
        Program p;
        const std::string name = "display" + std::to_string(++programs_started_);
        p.out_path = Path(name + ".out");
        p.err_path = Path(name + ".err");
        std::vector<std::string> env = {"UEGO_COM1=" + com1, "UEGO_LPT1=" + lpt1, "UEGO_SCALE=1",
                                        // The bell's tone goes nowhere: a test run stays silent.
                                        "UEGO_BELL_TONE=0"};
        if (launch.x_window) env.push_back("DISPLAY=" + display_);
        for (const std::string& e : launch.env) SetEnv(&env, e);
        std::vector<std::string> argv = launch.prefix;
        argv.insert(argv.end(), launch.tap.begin(), launch.tap.end());
        argv.push_back(launch.binary.empty() ? Binary("uego-display") : launch.binary);
        argv.insert(argv.end(), launch.args.begin(), launch.args.end());
        p.pid = SpawnLogged(argv, env, name, launch.out_fd, launch.err_fd);
        if (p.pid < 0 || !launch.x_window) return p;
        // Polled rather than with --sync, which looks only every half second.
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kWindowSeconds) {
            std::string found;
            // Behind a tap the window is its child's: the only one on this test's server.
            std::vector<std::string> search = {"xdotool", "search", "--all", "--name", "^UEGO Display$"};
            if (launch.tap.empty()) search.insert(search.begin() + 3, {"--pid", std::to_string(p.pid)});
            const int code = RunTool(search, ToolEnv(true), kToolSeconds, &found);
            if (code == 0 && !found.empty()) {
                p.window = found.substr(0, found.find('\n'));
                return p;
            }
            if (code == 127) {
                ADD_FAILURE() << "xdotool cannot be run (scripts/setup installs it)";
                return p;
            }
            if (Ended(p)) break;
            usleep(20000);
        }
        ADD_FAILURE() << "no window \"UEGO Display\" appeared"
                      << (p.ended ? " (the program ended: " + ExitText(p.status) + ")" : "")
                      << "; its stderr: " << ReadWholeFile(p.err_path);
        return p;
    }

    // Typed as a user types, into the focused window. `xdotool key --window` would decide for
    // each press and release on its own whether to fake the key in the server or send the
    // event to the window: when a key ends the program between the two, the release is sent
    // to a window that is gone, the server holds the key down, and its auto-repeat types into
    // the next program.
    bool Key(Program& p, const std::string& chord) {
        std::string output;
        int code = RunTool({"xdotool", "windowfocus", "--sync", p.window}, ToolEnv(true), kToolSeconds, &output);
        if (code == 0) code = RunTool({"xdotool", "key", chord}, ToolEnv(true), kToolSeconds, &output);
        if (code != 0) ADD_FAILURE() << "xdotool could not type " << chord << ": " << output << Fate(p);
        return code == 0;
    }

    // Many chords typed at xdotool's own pace, about a millisecond each.
    bool Keys(Program& p, const std::vector<std::string>& chords) {
        std::string output;
        int code = RunTool({"xdotool", "windowfocus", "--sync", p.window}, ToolEnv(true), kToolSeconds, &output);
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "1"};
        argv.insert(argv.end(), chords.begin(), chords.end());
        if (code == 0) code = RunTool(argv, ToolEnv(true), kToolSeconds, &output);
        if (code != 0) ADD_FAILURE() << "xdotool could not type " << chords.size() << " keys: " << output << Fate(p);
        return code == 0;
    }

    // xdotool windowclose: the window is destroyed under the program (with no window manager
    // there is nobody to ask it to close).
    bool DestroyWindow(Program& p) {
        std::string output;
        const int code = RunTool({"xdotool", "windowclose", p.window}, ToolEnv(true), kToolSeconds, &output);
        if (code != 0) ADD_FAILURE() << "xdotool windowclose failed: " << output << Fate(p);
        return code == 0;
    }

    // The close button of a desktop: the window manager's request to close.
    bool AskToClose(Program& p) {
        const bool sent = AskWindowToClose(display_, p.window);
        if (!sent) ADD_FAILURE() << "could not send the close request" << Fate(p);
        return sent;
    }

    double WaitForScreen(Program& p, const ScreenCheck& check, double seconds) {
        const std::string stem = Path(FileName(check.what));
        const std::string shot = stem + ".png";
        auto seen = std::make_unique<ScreenRaster>();
        std::string last = "no screenshot was taken";
        const Clock::time_point start = Clock::now();
        do {
            std::string output;
            if (RunTool({"import", "-window", p.window, "png24:" + shot}, ToolEnv(true), kToolSeconds, &output) != 0) {
                last = "import failed: " + output;
            } else if (!ReadRasterPng(shot, seen.get())) {
                last = "the screenshot is not a 640 x 480 picture in the 16 colours";
            } else {
                last = PictureDifference(*seen, *check.expected, {check.within, check.except});
                if (last.empty()) return SecondsSince(start);
            }
            if (Ended(p)) {
                last += " (and the program has ended: " + ExitText(p.status) + ")";
                break;
            }
            usleep(30000);
        } while (SecondsSince(start) < seconds);
        // Compared once more to keep the pictures: only the last screenshot is worth a look.
        if (ReadRasterPng(shot, seen.get()))
            last = PictureDifference(*seen, *check.expected, {check.within, check.except}, stem);
        const std::string expected = stem + ".expected.png";
        WriteRasterPng(*check.expected, expected);
        ADD_FAILURE() << "the screen did not show " << check.what << " within " << seconds << " s: " << last
                      << "\n  expected picture: " << expected;
        return -1;
    }

    bool WaitForFile(const std::string& path, const std::string& bytes, double seconds) {
        const Clock::time_point start = Clock::now();
        std::string seen;
        do {
            seen = ReadWholeFile(path);
            if (seen == bytes) return true;
            usleep(20000);
        } while (SecondsSince(start) < seconds);
        ADD_FAILURE() << path << " did not come to hold the expected bytes within " << seconds << " s.\n  expected:\n"
                      << Visible(bytes) << "\n  seen:\n"
                      << Visible(seen);
        return false;
    }

    int ExitCode(Program& p, double seconds) {
        if (!p.ended && Reap(p.pid, seconds, &p.status)) {
            p.ended = true;
            Forget(p.pid);
        }
        if (!p.ended) {
            ADD_FAILURE() << "the program was still running after " << seconds << " s";
            return -1;
        }
        if (WIFSIGNALED(p.status)) return 128 + WTERMSIG(p.status);
        return WEXITSTATUS(p.status);
    }

    // How it ended, without waiting: -1 while it runs.
    int ExitCodeNow(Program& p) {
        if (!Ended(p)) return -1;
        return WIFSIGNALED(p.status) ? 128 + WTERMSIG(p.status) : WEXITSTATUS(p.status);
    }

    static void Report(const std::string& name, double seconds) {
        std::printf("[ measured ] %s: %.3f s\n", name.c_str(), seconds);
        ::testing::Test::RecordProperty(name, std::to_string(seconds));
    }

    // The display server shared with the benchmarks and the demo picks a free display itself.
    void StartXServer(const std::string& screen = "1024x768") {
        xserver_ = StartDisplayServer(screen, Path("xvfb.err"), &display_);
        ASSERT_GT(xserver_, 0) << "no display server (scripts/setup installs Xvfb): "
                               << ReadWholeFile(Path("xvfb.err"));
    }

    bool XServerRunning() const { return xserver_ > 0; }
    const std::string& XDisplayName() const { return display_; }

    // A window manager in the kiosk's place: until it has claimed the screen, windows that
    // open would meet a bare server.
    void StartWindowManager() {
        const pid_t wm = SpawnLogged({"openbox"}, ToolEnv(true), "openbox");
        ASSERT_GT(wm, 0);
        const Clock::time_point start = Clock::now();
        std::string output;
        while (SecondsSince(start) < kToolSeconds) {
            RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, ToolEnv(true), kToolSeconds, &output);
            if (output.find("window id") != std::string::npos) return;
            usleep(20000);
        }
        FAIL() << "openbox did not come up (scripts/setup installs it): " << output
               << ReadWholeFile(Path("openbox.err"));
    }

    // Wayland clients find weston's socket in their XDG_RUNTIME_DIR, which must be private.
    // Its pixman renderer keeps a client's buffer until the next one comes, so a program that
    // double-buffers draws into both by turns, as under most desktops.
    std::vector<std::string> StartWayland(const std::string& width, const std::string& height,
                                          const std::string& shell = "desktop-shell.so") {
        const std::string runtime = Path("xdg-runtime-" + std::to_string(running_.size()));
        if (mkdir(runtime.c_str(), 0700) != 0) {
            ADD_FAILURE() << "cannot make " << runtime;
            return {};
        }
        std::vector<std::string> env = ToolEnv(true);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        const pid_t weston =
            SpawnLogged({"weston", "--backend=x11-backend.so", "--socket=uego-test", "--width=" + width,
                         "--height=" + height, "--idle-time=0", "--use-pixman", "--shell=" + shell},
                        env, "weston");
        if (weston < 0) return {};
        weston_ = weston;
        const Clock::time_point start = Clock::now();
        struct stat st;
        while (SecondsSince(start) < kToolSeconds) {
            if (stat((runtime + "/uego-test").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                if (!SettleWestonInput(width, height)) return {};
                return {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=uego-test"};
            }
            usleep(20000);
        }
        ADD_FAILURE() << "weston did not come up (scripts/setup installs it): " << ReadWholeFile(Path("weston.err"));
        return {};
    }

    // weston's output window takes the X focus, and the pointer its bottom right corner, before
    // any client comes, and neither moves again: weston's X11 backend holds back a focus-in until
    // the keymap that follows it, and when its window loses and regains the X focus while a
    // client has the keyboard, the client can be left without it (a leave with no enter after
    // it: every key after that goes nowhere). weston draws its own pointer into the output, in
    // the middle until the X pointer moves over it; the corner has no window of the program.
    bool SettleWestonInput(const std::string& width, const std::string& height) {
        std::string window, output;
        const std::vector<std::string> x = ToolEnv(true);
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kToolSeconds) {
            if (RunTool({"xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$"}, x, kToolSeconds,
                        &window) == 0 &&
                !window.empty()) {
                window = window.substr(0, window.find('\n'));
                const int w = std::atoi(width.c_str()), h = std::atoi(height.c_str());
                if (RunTool({"xdotool", "windowfocus", "--sync", window}, x, kToolSeconds, &output) == 0 &&
                    RunTool({"xdotool", "mousemove", "--window", window, std::to_string(w - 1), std::to_string(h - 1)},
                            x, kToolSeconds, &output) == 0) {
                    weston_window_ = window;
                    return true;
                }
            }
            usleep(20000);
        }
        ADD_FAILURE() << "weston's output window could not be given the focus: " << output;
        return false;
    }

    // A key typed into weston's output window, which has the X focus since it came up.
    bool KeyIntoWayland(const std::string& chord) {
        std::string output;
        const bool typed = RunTool({"xdotool", "key", chord}, ToolEnv(true), kToolSeconds, &output) == 0;
        if (!typed) ADD_FAILURE() << "xdotool could not type " << chord << ": " << output;
        return typed;
    }

    const std::string& WestonWindow() const { return weston_window_; }

    bool ScreenshotRoot(const std::string& path) {
        std::string output;
        const int code = RunTool({"import", "-window", "root", "png24:" + path}, ToolEnv(true), kToolSeconds, &output);
        if (code != 0) ADD_FAILURE() << "import of the root window failed: " << output;
        return code == 0;
    }

    // Ends the test's X server, as a logout or a crash of the desktop would.
    bool SignalWayland(int sig) { return weston_ > 0 && kill(weston_, sig) == 0; }

    // A signal to the test's X server itself (scripts/display-server's child): SIGSTOP makes a
    // server that stops answering.
    bool SignalXServer(int sig) {
        if (xserver_ <= 0) return false;
        const std::string task = std::to_string(xserver_);
        const std::string children = ReadWholeFile("/proc/" + task + "/task/" + task + "/children");
        const pid_t xvfb = static_cast<pid_t>(std::atoi(children.c_str()));
        return xvfb > 0 && kill(xvfb, sig) == 0;
    }

    void StopXServer() {
        if (xserver_ <= 0) return;
        SignalXServer(SIGCONT);  // a stopped server hears SIGTERM only once it goes on
        kill(xserver_, SIGTERM);
        int status;
        if (!Reap(xserver_, 5, &status)) KillAndReap(xserver_);
        xserver_ = -1;
    }

private:
    std::string descriptors_;  // open when the test began
    std::string dir_;
    std::string display_;
    pid_t xserver_ = -1;
    pid_t weston_ = -1;           // the weston started last
    std::string weston_window_;   // its output window on the X server
    std::vector<pid_t> running_;  // started and not yet reaped
    int sims_started_ = 0, programs_started_ = 0;

protected:
    static std::string Binary(const std::string& name) { return std::string(UEGO_BINARY_DIR) + "/" + name; }

    static std::string FileName(const std::string& what) {
        std::string s;
        for (char c : what) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        return s;
    }

    std::vector<std::string> ToolEnv(bool with_display) const {
        std::vector<std::string> env = {SearchPathEnv()};
        if (with_display) env.push_back("DISPLAY=" + display_);
        return env;
    }

    void Forget(pid_t pid) { std::erase(running_, pid); }

    bool Ended(Program& p) {
        if (!p.ended && waitpid(p.pid, &p.status, WNOHANG) == p.pid) {
            p.ended = true;
            Forget(p.pid);
        }
        return p.ended;
    }

    // For messages: whether the program is still running, and what it said.
    std::string Fate(Program& p) {
        if (!Ended(p)) return " (the program is still running)";
        return " (the program has ended: " + ExitText(p.status) + "; its stderr: " + ReadWholeFile(p.err_path) + ")";
    }

    pid_t SpawnLogged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& name, int out_fd = -1, int err_fd = -1) {
        const int out = out_fd >= 0 ? fcntl(out_fd, F_DUPFD_CLOEXEC, 0)
                                    : open(Path(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = err_fd >= 0 ? fcntl(err_fd, F_DUPFD_CLOEXEC, 0)
                                    : open(Path(name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_t pid = -1;
        if (out >= 0 && err >= 0) pid = Spawn(argv, env, out, err);
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        if (pid < 0) ADD_FAILURE() << "cannot start " << argv[0];
        else running_.push_back(pid);
        return pid;
    }
};
