// The display on the compositors and display servers it meets: cage (the kiosk compositor, with
// the pixman renderer, run by an ordinary user as cage demands), weston with its kiosk shell and
// its desktop shell, and X11 itself with and without a window manager. cage and weston run on
// their X11 backends inside the test's X server, so that xdotool can type into them.
//
// cage runs on its headless backend too, the way a kiosk without a panel (a remote view) runs
// it: there cage 0.1.4 hands a buffer of exactly its output's size straight to the output, and a
// screenshot then showed a stale frame unless the window keeps it from doing so (see
// wayland_window.cpp and x11_window.cpp). Its headless output has no input device: keys reach
// only X clients there, through Xwayland's XTEST.
//
//   Desk                     which of them, and whether the program speaks X11 to it (Xvfb or
//                            Xwayland) or Wayland
//   DeskName(desk)           for test names and messages
//   CompositorTest           fixture: StartDesk(desk) brings one up, StartOnDesk(com1, full)
//                            starts the program on it, as the test user where the desk runs as
//                            one
//   DeskShot(path, shot)     a screenshot of the desk's whole output (grim under cage, import of
//                            weston's output window or of the X screen)
//   OutputPicture(raster, w, h, full)   what an output of w x h must show: the picture placed
//                            and scaled by the window's own rule, black around it
//   AreasOnFullOutput(areas, w, h)   areas of the picture on an output it fills
//   WaitForDesk(p, raster, except, full, name)   screenshots until the output shows the picture
//                            (anywhere at scale 1 when windowed, exactly placed when full); the
//                            seconds it took, or -1 with the last screenshot and the expected
//                            picture kept
//   TypeKey(chord)           an xdotool chord typed into the desk (false when it could not be)
//   KillDesk(sig)            the compositor or X server signalled, as a crash or a logout
//   TestUserRunning()        the program and cage run as the test user (as root, uego-test)
#pragma once

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/real_program.h"
#include "platform/pc_machine.h"
#include "window/scale.h"

enum class Desk {
    kX11,
    kX11Manager,
    kCageXwayland,
    kCageWayland,
    kCageHeadlessXwayland,
    kCageHeadlessWayland,
    kWestonKiosk,
    kWestonDesktop
};

inline std::string DeskName(Desk desk) {
    switch (desk) {
        case Desk::kX11: return "X11";
        case Desk::kX11Manager: return "X11WithWindowManager";
        case Desk::kCageXwayland: return "CageXwayland";
        case Desk::kCageWayland: return "CageWayland";
        case Desk::kCageHeadlessXwayland: return "CageHeadlessXwayland";
        case Desk::kCageHeadlessWayland: return "CageHeadlessWayland";
        case Desk::kWestonKiosk: return "WestonKiosk";
        case Desk::kWestonDesktop: return "WestonDesktop";
    }
    return "?";
}

inline constexpr char kTestUser[] = "uego-test";

// The outputs: cage's X11 output is 1024 x 768 (1.6x full screen); weston's are chosen to give
// other scales (1.25x on a 1024 x 600 panel, and 4:3), X11's a 1024 x 600 screen.
inline constexpr int kCageWidth = 1024, kCageHeight = 768;
inline constexpr int kHeadlessWidth = 1280, kHeadlessHeight = 720;  // cage's headless output (1.5x)

inline bool IsCage(Desk desk) {
    return desk == Desk::kCageXwayland || desk == Desk::kCageWayland || desk == Desk::kCageHeadlessXwayland ||
           desk == Desk::kCageHeadlessWayland;
}
inline bool IsHeadless(Desk desk) { return desk == Desk::kCageHeadlessXwayland || desk == Desk::kCageHeadlessWayland; }
inline bool IsNativeWayland(Desk desk) { return desk == Desk::kCageWayland || desk == Desk::kCageHeadlessWayland; }
inline constexpr int kKioskWidth = 1024, kKioskHeight = 600;
inline constexpr int kDesktopWidth = 800, kDesktopHeight = 600;
inline constexpr int kXWidth = 1024, kXHeight = 600;

inline std::unique_ptr<Screenshot> OutputPicture(const ScreenRaster& raster, int w, int h, bool full) {
    uint32_t palette[16];
    for (int c = 0; c < 16; ++c) palette[c] = PcLookWord(PcShownLook(c, raster.background));
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
    const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, w, h, !full);
    ScalePicture(&raster.pixel[0][0], kScreenWidth, kScreenHeight, kScreenWidth, palette,
                 {0, 0, kScreenWidth, kScreenHeight}, place, out.data(), w, h, w);
    auto shot = std::make_unique<Screenshot>();
    shot->width = w;
    shot->height = h;
    shot->pixels.reserve(out.size());
    for (uint32_t p : out)
        shot->pixels.push_back({static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    return shot;
}

// Areas of the picture where they land on a w x h output filled by it, one pixel more all round
// for the rounding of a fractional scale.
inline std::vector<Area> AreasOnFullOutput(const std::vector<Area>& areas, int w, int h) {
    const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, w, h, false);
    std::vector<Area> out;
    for (const Area& a : areas)
        out.push_back({place.x + a.x1 * place.w / kScreenWidth - 1, place.y + a.y1 * place.h / kScreenHeight - 1,
                       place.x + (a.x2 + 1) * place.w / kScreenWidth, place.y + (a.y2 + 1) * place.h / kScreenHeight});
    return out;
}

class CompositorTest : public RealProgramTest {
protected:
    static constexpr double kDeskSeconds = 10;

    void StartDesk(Desk desk) {
        desk_ = desk;
        switch (desk) {
            case Desk::kX11:
            case Desk::kX11Manager:
                StopXServer();
                StartXServer(std::to_string(kXWidth) + "x" + std::to_string(kXHeight));
                if (desk == Desk::kX11Manager) StartWindowManager();
                out_w_ = kXWidth, out_h_ = kXHeight;
                env_ = {"DISPLAY=" + XDisplayName()};
                return;
            case Desk::kCageXwayland:
            case Desk::kCageWayland:
            case Desk::kCageHeadlessXwayland:
            case Desk::kCageHeadlessWayland: StartCage(); return;
            case Desk::kWestonKiosk:
            case Desk::kWestonDesktop: {
                const bool kiosk = desk == Desk::kWestonKiosk;
                out_w_ = kiosk ? kKioskWidth : kDesktopWidth, out_h_ = kiosk ? kKioskHeight : kDesktopHeight;
                env_ = StartWayland(std::to_string(out_w_), std::to_string(out_h_),
                                    kiosk ? "kiosk-shell.so" : "desktop-shell.so");
                ASSERT_FALSE(env_.empty());
                return;
            }
        }
    }

    Program StartOnDesk(const std::string& com1, bool full) {
        Launch launch;
        launch.env = env_;
        launch.x_window = false;
        if (full) launch.env.push_back("UEGO_FULLSCREEN=1");
        if (!user_prefix_.empty()) {
            launch.prefix = user_prefix_;
            launch.binary = user_binary_;
            if (!com1.starts_with("/nonexistent")) GiveLineToUser(com1);
        }
        return StartProgram(com1, LptPath(), launch);
    }

    // The simulator's terminal is root's when the test runs as root: handed to the test user.
    void GiveLineToUser(const std::string& com1) {
        if (user_prefix_.empty()) return;
        std::error_code ec;
        const std::string device = std::filesystem::canonical(com1, ec).string();
        if (ec || chown(device.c_str(), user_uid_, user_gid_) != 0)
            ADD_FAILURE() << "cannot give " << com1 << " to " << kTestUser;
    }

    std::string LptPath() { return user_dir_.empty() ? Path("lpt1") : user_dir_ + "/lpt1"; }

    bool DeskShot(const std::string& path, Screenshot* shot) {
        std::string output;
        int code;
        if (IsCage(desk_)) {
            code = RunTool({"grim", path}, WaylandToolEnv(), 10, &output);
        } else if (desk_ == Desk::kWestonKiosk || desk_ == Desk::kWestonDesktop) {
            code = RunTool({"import", "-window", WestonWindow(), "png24:" + path}, XEnv(), 10, &output);
        } else {
            code = RunTool({"import", "-window", "root", "png24:" + path}, XEnv(), 10, &output);
        }
        last_shot_error_ = code == 0 ? "" : "the screenshot failed: " + output;
        return code == 0 && ReadScreenshotPng(path, shot);
    }

    double WaitForDesk(Program& p, const ScreenRaster& raster, const std::vector<Area>& except, bool full,
                       const std::string& name) {
        const std::string stem = Path(DeskName(desk_) + "-" + FileName(name));
        const auto want = OutputPicture(raster, out_w_, out_h_, full);
        const std::vector<Area> skip = SkipOnOutput(except, full);
        Screenshot shot;
        std::string last = "no screenshot was taken";
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kDeskSeconds && ExitCodeNow(p) < 0) {
            if (!DeskShot(stem + ".png", &shot)) {
                last = last_shot_error_.empty() ? "the screenshot cannot be read" : last_shot_error_;
            } else if (full) {
                last = ShotDifference(shot, *want, skip);
                if (last.empty()) return SecondsSince(start);
            } else {
                Placement found;
                if (FindPicture(shot, raster, {{kWholeScreen}, except}, &found)) return SecondsSince(start);
                last = "the picture is nowhere on the output at scale 1";
            }
            usleep(100000);
        }
        WriteScreenshotPng(*want, stem + ".expected.png");
        ADD_FAILURE() << DeskName(desk_) << (full ? " full screen" : " windowed") << ": " << name
                      << " did not appear within " << kDeskSeconds << " s: " << last << "\n  screenshot: " << stem
                      << ".png, expected: " << stem
                      << ".expected.png\n  the program's stderr: " << ReadWholeFile(p.err_path)
                      << (ExitCodeNow(p) >= 0 ? "  (it has ended: exit " + std::to_string(ExitCodeNow(p)) + ")" : "");
        return -1;
    }

    // cage offers no virtual keyboard (wtype is refused) and its headless backend no input
    // device: its X11 backend takes the keys its output window gets in the test's X server, and
    // passes them to Wayland and Xwayland clients alike; so does weston's. On the headless
    // backend, Xwayland's XTEST reaches its own clients, and nothing reaches a Wayland client.
    bool CanType() const { return desk_ != Desk::kCageHeadlessWayland; }

    bool TypeKey(const std::string& chord) {
        std::string output;
        switch (desk_) {
            case Desk::kCageXwayland:
            case Desk::kCageWayland: return RunTool({"xdotool", "key", chord}, XEnv(), 10, &output) == 0;
            case Desk::kCageHeadlessXwayland: {
                std::vector<std::string> argv = user_prefix_;
                argv.insert(argv.end(), {"xdotool", "key", chord});
                return RunTool(argv, {SearchPathEnv(), "DISPLAY=" + xwayland_}, 10, &output) == 0;
            }
            case Desk::kCageHeadlessWayland: return false;
            case Desk::kWestonKiosk:
            case Desk::kWestonDesktop: return KeyIntoWayland(chord);
            case Desk::kX11:
            case Desk::kX11Manager: {
                std::string window;
                if (RunTool({"xdotool", "search", "--name", "^UEGO Display$"}, XEnv(), 10, &window) != 0) return false;
                window = window.substr(0, window.find('\n'));
                return RunTool({"xdotool", "windowfocus", "--sync", window}, XEnv(), 10, &output) == 0 &&
                       RunTool({"xdotool", "key", chord}, XEnv(), 10, &output) == 0;
            }
        }
        return false;
    }

    bool KillDesk(int sig) {
        switch (desk_) {
            case Desk::kCageXwayland:
            case Desk::kCageWayland:
            case Desk::kCageHeadlessXwayland:
            case Desk::kCageHeadlessWayland: return cage_ > 0 && kill(cage_, sig) == 0;
            case Desk::kWestonKiosk:
            case Desk::kWestonDesktop: return SignalWayland(sig);
            case Desk::kX11:
            case Desk::kX11Manager: StopXServer(); return true;
        }
        return false;
    }

    Desk desk_ = Desk::kX11;

private:
    std::vector<std::string> env_;  // what the program needs to reach the desk
    int out_w_ = 0, out_h_ = 0;
    pid_t cage_ = -1;
    std::string runtime_, xwayland_;        // cage's runtime directory and Xwayland's display
    std::vector<std::string> user_prefix_;  // setpriv ... as the test user; empty when not root
    std::string user_dir_, user_binary_;
    uid_t user_uid_ = 0;
    gid_t user_gid_ = 0;
    std::string last_shot_error_;

    std::vector<std::string> XEnv() const { return {SearchPathEnv(), "DISPLAY=" + XDisplayName()}; }
    std::vector<std::string> WaylandToolEnv() const {
        return {SearchPathEnv(), "XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=wayland-0"};
    }

    // The areas left out of a comparison, from the picture onto the output (one pixel more all
    // round, for the rounding of a fractional scale), and weston's pointer in its corner (see
    // SettleWestonInput).
    std::vector<Area> SkipOnOutput(const std::vector<Area>& except, bool full) const {
        std::vector<Area> skip;
        if (desk_ == Desk::kWestonKiosk || desk_ == Desk::kWestonDesktop)
            skip.push_back({out_w_ - 40, out_h_ - 40, out_w_ - 1, out_h_ - 1});
        if (!full) return skip;
        const std::vector<Area> placed = AreasOnFullOutput(except, out_w_, out_h_);
        skip.insert(skip.end(), placed.begin(), placed.end());
        return skip;
    }

    // As root, cage and the program run as the test user, in a directory of the user's own
    // inside the test's (which only lets it pass), with a copy of the program it can read
    // wherever the build tree lies.
    void PrepareUser() {
        if (geteuid() != 0) {
            runtime_ = Path("runtime");
            ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
            return;
        }
        const passwd* pw = getpwnam(kTestUser);
        ASSERT_NE(pw, nullptr) << "no user " << kTestUser << " (scripts/setup test makes it)";
        user_uid_ = pw->pw_uid;
        user_gid_ = pw->pw_gid;
        user_prefix_ = {"setpriv", "--reuid=" + std::to_string(user_uid_), "--regid=" + std::to_string(user_gid_),
                        "--clear-groups"};
        ASSERT_EQ(chmod(Path("").c_str(), 0711), 0);
        user_dir_ = Path("user");
        runtime_ = user_dir_ + "/runtime";
        ASSERT_EQ(mkdir(user_dir_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        user_binary_ = user_dir_ + "/uego-display";
        std::error_code ec;
        std::filesystem::copy_file(Binary("uego-display"), user_binary_, ec);
        ASSERT_FALSE(ec) << "cannot copy the program for " << kTestUser << ": " << ec.message();
        for (const std::string& path : {user_dir_, runtime_, user_binary_})
            ASSERT_EQ(chown(path.c_str(), user_uid_, user_gid_), 0) << path;
    }

    // cage runs a stand-in client that says where Xwayland is and then waits (killed with
    // cage); the program is started beside it, as the test's own child, so that its exit code
    // is its own. The X pointer goes into cage's output window before the program comes, and
    // stays: the keyboard follows it there, and no focus change meets the program.
    void StartCage() {
        PrepareUser();
        if (HasFatalFailure()) return;
        const bool headless = IsHeadless(desk_);
        out_w_ = headless ? kHeadlessWidth : kCageWidth, out_h_ = headless ? kHeadlessHeight : kCageHeight;
        const std::string said = runtime_ + "/display";
        std::vector<std::string> argv = user_prefix_;
        argv.insert(argv.end(), {"cage", "--", "sh", "-c",
                                 "echo \"$DISPLAY\" >" + said + ".tmp && mv " + said + ".tmp " + said +
                                     " && exec setpriv --pdeathsig KILL sleep infinity"});
        const std::vector<std::string> backend =
            headless ? std::vector<std::string>{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1"}
                     : std::vector<std::string>{"DISPLAY=" + XDisplayName(), "WLR_BACKENDS=x11"};
        std::vector<std::string> env = {SearchPathEnv(), "XDG_RUNTIME_DIR=" + runtime_, "WLR_RENDERER=pixman"};
        env.insert(env.end(), backend.begin(), backend.end());
        cage_ = SpawnLogged(argv, env, "cage");
        ASSERT_GT(cage_, 0);
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kDeskSeconds) {
            const std::string display = ReadWholeFile(said);
            if (!display.empty()) {
                xwayland_ = display.substr(0, display.find('\n'));
                env_ = {"XDG_RUNTIME_DIR=" + runtime_};
                if (IsNativeWayland(desk_)) env_.push_back("WAYLAND_DISPLAY=wayland-0");
                else env_.push_back("DISPLAY=" + xwayland_);
                if (headless) return;
                std::string output;
                ASSERT_EQ(
                    RunTool({"xdotool", "mousemove", std::to_string(kCageWidth / 2), std::to_string(kCageHeight / 2)},
                            XEnv(), 10, &output),
                    0)
                    << output;
                return;
            }
            usleep(20000);
        }
        FAIL() << "cage did not come up (scripts/setup installs it): " << ReadWholeFile(Path("cage.err"));
    }
};
