// What the real program says on stderr: the devices it uses, once; each change of its serial
// line's state, once, however often it tries the device again; why a report did not print;
// and that there is no display server to show a window on, in one line of its own.
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/real_program.h"

namespace {

constexpr double kStateSeconds = 5;
// Long enough for several of the display's attempts to open the device again.
constexpr useconds_t kRetriesUs = 1500 * 1000;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class MessagesTest : public RealProgramTest {
protected:
    // Until the program's stderr holds words, or seconds have passed.
    bool WaitForWords(const Program& p, const std::string& words, double seconds) {
        const Clock::time_point start = Clock::now();
        do {
            if (ReadWholeFile(p.err_path).find(words) != std::string::npos) return true;
            usleep(20000);
        } while (SecondsSince(start) < seconds);
        ADD_FAILURE() << "stderr never said \"" << words << "\": " << ReadWholeFile(p.err_path);
        return false;
    }

    // The lines said about path, with the program's name and the path taken off.
    std::vector<std::string> LinesAbout(const Program& p, const std::string& path) {
        const std::string said = ReadWholeFile(p.err_path);
        const std::string start = "uego-display: " + path + ": ";
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = said.substr(at, end - at);
            if (line.rfind(start, 0) == 0) lines.push_back(line.substr(start.size()));
        }
        return lines;
    }

    void ExpectStartLine(const Program& p, const std::string& com1, const std::string& lpt1,
                         const std::string& why = "UEGO_COM1") {
        const std::string line =
            "uego-display: serial line " + com1 + " (" + why + "), printer " + lpt1 + " (UEGO_LPT1)\n";
        EXPECT_EQ(Count(ReadWholeFile(p.err_path), line), 1) << ReadWholeFile(p.err_path);
    }

    // Each line about path begins with the words given for it, in this order, and there are no
    // others.
    // silences: also count the lines of a line falling silent and receiving again; a test about
    // something else leaves them out, since a loaded machine may hold the simulator up past the
    // offline time-out now and then, and the display then rightly says so.
    void ExpectLines(const Program& p, const std::string& path, const std::vector<std::string>& words,
                     bool silences = true) {
        std::vector<std::string> lines = LinesAbout(p, path);
        if (!silences)
            std::erase_if(lines, [](const std::string& l) {
                return l.rfind("silent", 0) == 0 || l.rfind("receiving again", 0) == 0;
            });
        ASSERT_EQ(lines.size(), words.size()) << ReadWholeFile(p.err_path);
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_NE(lines[i].find(words[i]), std::string::npos) << "\"" << words[i] << "\" in: " << lines[i];
    }
};

TEST_F(MessagesTest, ALineThatCannotBeOpenedIsSaidOnceWithItsReasonAndFix) {
    std::ofstream(Path("frames.bin")) << "\x22\x93\x8a\xc8";
    mkdir(Path("dir").c_str(), 0755);
    // A terminal only its group may open, as serial ports come on Debian, looked at by a user
    // outside that group (only root can arrange that).
    const bool as_other_user = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
    int master = -1, slave = -1;
    char pts[256] = "";
    ASSERT_EQ(openpty(&master, &slave, pts, nullptr, nullptr), 0);
    if (as_other_user) {
        ASSERT_EQ(chown(pts, 0, 20), 0);
        ASSERT_EQ(chmod(pts, 0660), 0);
    }
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> words;
        bool other_user;
    } cases[] = {
        {"a missing path",
         Path("no-such-device"),
         {"cannot open: no such device - plug the adapter in and check UEGO_COM1", "/dev/serial/by-id/"},
         false},
        {"a directory", Path("dir"), {"not a serial device (a directory)", "UEGO_COM1 must name one"}, false},
        {"a regular file", Path("frames.bin"), {"not a serial device (a regular file)"}, false},
        {"a terminal this user may not open",
         pts,
         {"cannot open: Permission denied", "group dialout: sudo usermod -aG dialout $USER, then log in again"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_user && !as_other_user) {
            std::printf("[ skipped  ] %s: needs root and setpriv\n", c.what);
            continue;
        }
        Launch launch;
        if (c.other_user) launch.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        Program p = StartProgram(c.path, Path("lpt1"), launch);
        ASSERT_FALSE(p.window.empty());
        usleep(kRetriesUs);
        ExpectStartLine(p, c.path, Path("lpt1"));
        const std::vector<std::string> lines = LinesAbout(p, c.path);
        ASSERT_EQ(lines.size(), 1u) << "said once, not at every retry: " << ReadWholeFile(p.err_path);
        for (const std::string& w : c.words) EXPECT_NE(lines[0].find(w), std::string::npos) << w << " in: " << lines[0];
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    }
    close(slave);
    close(master);
}

TEST_F(MessagesTest, TheDeviceOnTheCommandLineIsTakenOverUegoCom1AndSaidSo) {
    const Sim sim = StartSim({"steady"});
    ASSERT_FALSE(sim.device.empty());
    Launch launch;
    launch.args = {sim.device};
    Program p = StartProgram(Path("not-this-one"), Path("lpt1"), launch);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(WaitForWords(p, "opened", kStateSeconds));
    ExpectStartLine(p, sim.device, Path("lpt1"), "the command line");
    ExpectLines(p, sim.device, {"opened, reading at 9600 8N1"});
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
}

TEST_F(MessagesTest, APortTakenByAnotherDisplayNamesIt) {
    const Sim sim = StartSim({"steady"});
    ASSERT_FALSE(sim.device.empty());
    Program first = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(first.window.empty());
    ASSERT_TRUE(WaitForWords(first, "opened", kStateSeconds));
    Program second = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(second.window.empty());
    usleep(kRetriesUs);
    ExpectLines(second, sim.device,
                {"in use by pid " + std::to_string(first.pid) + " (uego-display) - end it, or choose another device"});
    ExpectLines(first, sim.device, {"opened"}, false);

    // The first one gone, the second takes the line.
    ASSERT_TRUE(Key(first, "Escape"));
    EXPECT_EQ(ExitCode(first, kStateSeconds), 0);
    ASSERT_TRUE(WaitForWords(second, "opened", kStateSeconds));
    ExpectLines(second, sim.device, {"in use by", "opened"}, false);
}

TEST_F(MessagesTest, UnpluggedAndPluggedBackIsSaidOnceEach) {
    const std::string link = Path("com1");
    Sim first = StartSim({"steady", "--link", link});
    ASSERT_FALSE(first.device.empty());
    Program p = StartProgram(link, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(WaitForWords(p, "opened", kStateSeconds));
    StopSim(first);  // the device and its name go away
    ASSERT_TRUE(WaitForWords(p, "lost", kStateSeconds));
    usleep(kRetriesUs);  // missing all this while: that is what "lost" said
    const Sim second = StartSim({"steady", "--link", link});
    ASSERT_FALSE(second.device.empty());
    ASSERT_TRUE(WaitForWords(p, "back", kStateSeconds));
    usleep(kRetriesUs);
    ExpectLines(p, link, {"opened, reading at 9600 8N1", "lost (unplugged?)", "back, reading at 9600 8N1"});
}

// The controller switched off and on: the line stays open, only its bytes stop. A kiosk's
// journal gets one line as OFFLINE shows and one as it goes, never one per time-out.
TEST_F(MessagesTest, ASilentLineIsSaidOnceAndItsEndOnce) {
    int master = -1, slave = -1;
    char pts[256] = "";
    ASSERT_EQ(openpty(&master, &slave, pts, nullptr, nullptr), 0);
    Program p = StartProgram(pts, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());
    const auto feed = [master](double seconds) {
        const uint8_t frame[4] = {0x22, 0x93, 0xC8, 0x82};
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < seconds) {
            if (write(master, frame, sizeof frame) < 0) {
            }
            usleep(4000);
        }
    };
    ASSERT_TRUE(WaitForWords(p, "silent", kStateSeconds)) << "a controller that is off from the start";
    usleep(kRetriesUs);  // many time-outs, one line
    feed(1.5);
    ASSERT_TRUE(WaitForWords(p, "receiving again", kStateSeconds));
    usleep(kRetriesUs);  // off again
    feed(1.0);
    const std::string silent = "silent - the display shows OFFLINE; is the controller powered and wired to this port?";
    const std::string again = "receiving again - OFFLINE is over";
    ExpectLines(p, pts, {"opened", silent, again, silent, again});
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    close(slave);
    close(master);
}

TEST_F(MessagesTest, AFailingPrinterSaysWhyOncePerReport) {
    const Sim sim = StartSim({"steady"});
    ASSERT_FALSE(sim.device.empty());
    const std::string lpt1 = Path("no-such-dir/lpt1");  // cannot be created
    Program p = StartProgram(sim.device, lpt1);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(WaitForWords(p, "opened", kStateSeconds));
    for (int report = 1; report <= 2; ++report) {
        ASSERT_TRUE(Key(p, "p"));
        const Clock::time_point start = Clock::now();
        while (static_cast<int>(LinesAbout(p, lpt1).size()) < report && SecondsSince(start) < kStateSeconds)
            usleep(20000);
        usleep(300000);  // and no more lines for the rest of the report
        const std::vector<std::string> lines = LinesAbout(p, lpt1);
        ASSERT_EQ(static_cast<int>(lines.size()), report) << ReadWholeFile(p.err_path);
        EXPECT_EQ(lines.back(), "printer: No such file or directory - the report was not printed; P tries again");
    }
    ExpectStartLine(p, sim.device, lpt1);
}

TEST_F(MessagesTest, WithoutADisplayServerOneLineOfItsOwnAndExitCode1) {
    // An XDG_RUNTIME_DIR that is not there makes the Wayland library complain on stderr.
    Launch launch;
    launch.x_window = false;
    launch.env = {"XDG_RUNTIME_DIR=" + Path("no-such-dir")};
    Program p = StartProgram(Path("no-such-device"), Path("lpt1"), launch);
    EXPECT_EQ(ExitCode(p, kStateSeconds), 1);
    const std::string said = ReadWholeFile(p.err_path);
    EXPECT_EQ(Count(said, "uego-display: no X11 or Wayland display found: set DISPLAY or WAYLAND_DISPLAY\n"), 1)
        << said;
    // Nothing but the display's absence: the window is opened first, so the line never is.
    EXPECT_EQ(Count(said, "\n"), 1) << said;
}

}  // namespace
