// The appliance unit's command line run as systemd would run it, read from the unit the package
// installs: its User (the test user stands in for uego), its Environment and EnvironmentFile
// (the installed settings file, with UEGO_COM1 set as a user sets it), its WorkingDirectory,
// its state and runtime directories, under cage's headless backend, the simulator as the
// controller. systemd is not PID 1 here, so the test supervises as Restart=always would: each
// time cage ends, whatever its status, the runtime directory is removed and made again, and the
// command starts again after RestartSec. The display is ended with 1, with 255 (SIGINT), with 0
// (SIGTERM, as Esc) and by SIGKILL; each time the gauge comes back with the picture, and every
// drive in the state directory decodes and is readable by every user. TTYPath (the console)
// and the seat are not played: the headless backend needs no seat.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/compositors.h"
#include "e2e/unit_file.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kComeBackSeconds = 15;
constexpr double kEndSeconds = 10;
constexpr int kExitOne = -1;  // the display made to call _exit(1), as a failure ends it

// systemd's PATH for system services (Debian 12).
constexpr char kServicePath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

struct Ending {
    const char* what;
    int how;  // a signal, or kExitOne
};

// The pid of parent's child whose command name is comm, -1 when there is none.
pid_t ChildNamed(pid_t parent, const std::string& comm) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm && state != 'Z')
            return std::atoi(stat.c_str());
    }
    return -1;
}

class ApplianceTest : public RealProgramTest {
protected:
    ServiceUnit unit_;
    std::vector<std::string> command_, env_;
    std::vector<std::string> prefix_;  // setpriv ... as the test user; empty when not root
    std::string runtime_, state_;
    uid_t uid_ = getuid();
    gid_t gid_ = getgid();
    double restart_sec_ = 0;

    // A directory of the service's user, as systemd makes the state and runtime directories.
    void MakeUserDir(const std::string& path, mode_t mode) {
        ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
        ASSERT_EQ(chown(path.c_str(), uid_, gid_), 0) << path;
    }

    // A path of the machine's layout, where the test keeps it.
    std::string Mapped(const std::string& word, const std::string& bin) const {
        const std::string state = "/var/lib/" + unit_.state_directory;
        if (word == state || word.starts_with(state + "/")) return state_ + word.substr(state.size());
        if (word.starts_with("/usr/bin/uego-")) return bin + word.substr(std::string("/usr/bin").size());
        return word;
    }

    void Prepare(const std::string& com1) {
        ASSERT_EQ(chmod(Path("").c_str(), 0711), 0);
        std::string home = Path("");
        if (geteuid() == 0) {
            const passwd* pw = getpwnam(kTestUser);
            ASSERT_NE(pw, nullptr) << "no user " << kTestUser << " (scripts/setup test makes it)";
            uid_ = pw->pw_uid, gid_ = pw->pw_gid, home = pw->pw_dir;
            prefix_ = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                       "--clear-groups"};
        }
        const std::string run = Path("run");
        ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
        const std::string read = ReadServiceUnit(ReadWholeFile(UEGO_UNIT_FILE), run, &unit_);
        ASSERT_EQ(read, "") << UEGO_UNIT_FILE;
        ASSERT_EQ(unit_.restart, "always") << "the test supervises as Restart=always does";
        ASSERT_FALSE(unit_.user.empty() || unit_.state_directory.empty() || unit_.runtime_directory.empty());
        ASSERT_EQ(unit_.environment_file, "/etc/default/uego-display") << "the settings file the package installs";
        restart_sec_ = std::atof(unit_.restart_sec.c_str());
        runtime_ = run + "/" + unit_.runtime_directory;
        state_ = Path("state");
        MakeUserDir(state_, unit_.state_mode);

        // The programs as installed: copies the test user can run, wherever the build tree lies.
        const std::string bin = Path("bin");
        MakeUserDir(bin, 0755);
        for (const char* program : {"uego-log", "uego-display"}) {
            std::error_code ec;
            std::filesystem::copy_file(Binary(program), bin + "/" + program, ec);
            ASSERT_FALSE(ec) << program << ": " << ec.message();
        }

        // What systemd gives a service of a User=, then the unit's own settings, then the file's.
        env_ = {kServicePath,
                "HOME=" + home,
                "USER=" + std::string(kTestUser),
                "LOGNAME=" + std::string(kTestUser),
                "SHELL=/usr/sbin/nologin",
                "STATE_DIRECTORY=" + state_,
                "RUNTIME_DIRECTORY=" + runtime_};
        for (const std::string& e : unit_.environment) SetEnv(&env_, Mapped(e, bin));
        std::vector<std::string> settings;
        const std::string file = ReadWholeFile(UEGO_DEFAULT_FILE) + "UEGO_COM1=" + com1 + "\n";
        ASSERT_EQ(ReadEnvironmentFile(file, &settings), "") << UEGO_DEFAULT_FILE;
        for (const std::string& e : settings) SetEnv(&env_, e);
        for (const char* e : {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"})
            SetEnv(&env_, e);

        std::vector<std::string> argv;
        ASSERT_EQ(ExpandCommand(unit_.exec_start, env_, &argv), "");
        command_ = prefix_;
        command_.insert(command_.end(),
                        {"env", "-C", Mapped(unit_.working_directory.empty() ? "/" : unit_.working_directory, bin)});
        // systemd-cat gives each program's lines their own name in the journal, which this
        // machine does not run: the program runs without it, as systemd-cat would run it.
        for (size_t i = 0; i < argv.size(); ++i) {
            if (argv[i] == "/usr/bin/systemd-cat" && i + 1 < argv.size() && argv[i + 1].starts_with("--identifier=")) {
                ++i;
                continue;
            }
            command_.push_back(Mapped(argv[i], bin));
        }
    }

    // One start of the unit: a fresh runtime directory, then its command.
    pid_t Start() {
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
        MakeUserDir(runtime_, unit_.runtime_mode);
        if (HasFatalFailure()) return -1;
        const mode_t mask = umask(unit_.umask);
        const pid_t pid = SpawnLogged(command_, env_, "unit" + std::to_string(++starts_));
        umask(mask);
        return pid;
    }

    bool Shot(Screenshot* shot) {
        std::string output;
        const std::string path = Path("output.png");
        return RunTool({"grim", path}, {SearchPathEnv(), "XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=wayland-0"},
                       10, &output) == 0 &&
               ReadScreenshotPng(path, shot);
    }

    // Screenshots until cage's output shows the picture full screen: the display's pid then.
    pid_t WaitForGauge(pid_t cage, const Screenshot& want, const std::vector<Area>& skip, const std::string& when) {
        std::string last = "no screenshot was taken";
        Screenshot shot;
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kComeBackSeconds) {
            int status;
            if (waitpid(cage, &status, WNOHANG) == cage) {
                Forget(cage);
                ADD_FAILURE() << when << ": cage ended (" << ExitText(status)
                              << "): " << ReadWholeFile(Path(Log(".err")));
                return -1;
            }
            if (Shot(&shot)) {
                last = ShotDifference(shot, want, skip);
                recorder_ = ChildNamed(cage, "uego-log");
                const pid_t display = ChildNamed(recorder_, "uego-display");
                if (last.empty() && display > 0) {
                    Report("the gauge on screen from the start, " + when, SecondsSince(start));
                    return display;
                }
            }
            usleep(100000);
        }
        WriteScreenshotPng(want, Path("output.expected.png"));
        ADD_FAILURE() << when << ": the gauge did not come back within " << kComeBackSeconds << " s: " << last
                      << "\n  screenshot " << Path("output.png") << ", expected " << Path("output.expected.png")
                      << "\n  the unit's stderr: " << ReadWholeFile(Path(Log(".err")));
        return -1;
    }

    // Every drive in the state directory decodes (the one being written up to its last sync),
    // and can be read by anyone who copies it off.
    void CheckDrives(size_t at_least, const std::string& when) {
        struct stat st;
        ASSERT_EQ(stat(state_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0005, 0005u) << when << ": the state directory is closed to other users";
        std::vector<std::string> drives;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(state_, ec))
            if (entry.path().extension() == ".ucap") drives.push_back(entry.path().string());
        EXPECT_GE(drives.size(), at_least) << when << ": one drive a start";
        for (const std::string& drive : drives) {
            std::string output;
            EXPECT_EQ(RunTool({Binary("uego-log"), "decode", drive}, {SearchPathEnv()}, 30, &output), 0)
                << when << ": " << drive << ": " << output;
            EXPECT_NE(output.find(",13.5,"), std::string::npos)
                << when << ": " << drive << " holds no reading: " << output;
            ASSERT_EQ(stat(drive.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0004, 0004u) << when << ": " << drive << " is closed to other users";
        }
    }

    // What systemd does once the main process has ended, or on a stop after SIGTERM to it: the
    // rest of the service's processes sent SIGTERM, and waited for.
    void EndTheRest(const std::vector<pid_t>& rest, const std::string& when) {
        for (pid_t pid : rest)
            if (Alive(pid)) kill(pid, SIGTERM);
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kEndSeconds) {
            if (std::none_of(rest.begin(), rest.end(), Alive)) return;
            usleep(20000);
        }
        ADD_FAILURE() << when << ": the recorder or the display still runs " << kEndSeconds << " s after SIGTERM";
    }

    static bool Alive(pid_t pid) {
        const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }

    pid_t recorder_ = -1;

    std::string Log(const std::string& ext) const { return "unit" + std::to_string(starts_) + ext; }

    int starts_ = 0;
};

TEST_F(ApplianceTest, ComesBackWithThePictureWhateverEndsTheDisplayAndEveryDriveDecodes) {
    const auto picture = VirtualPicture(FrameBytes(135, 199), "", 30);
    ASSERT_TRUE(picture);
    Sim sim = StartSim({"steady", "--afr", "13.5", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    Prepare(sim.device);
    ASSERT_FALSE(HasFatalFailure());
    std::error_code ec;
    const std::string line = std::filesystem::canonical(sim.device, ec).string();
    ASSERT_FALSE(ec);
    ASSERT_EQ(chown(line.c_str(), uid_, gid_), 0) << "the simulator's terminal given to the service's user";
    ASSERT_EQ(EnvValue(env_, "UEGO_FULLSCREEN"), "1") << "the unit shows the gauge full screen";

    const auto want = OutputPicture(*picture, kHeadlessWidth, kHeadlessHeight, true);
    // The trace's first segments are the same on every start; beyond them it depends on time.
    const std::vector<Area> skip = AreasOnFullOutput({kChartPastFirstSegments}, kHeadlessWidth, kHeadlessHeight);
    const Ending endings[] = {
        {"exit code 1", kExitOne},
        {"exit code 255 (SIGINT)", SIGINT},
        {"exit code 0 (SIGTERM, as Esc)", SIGTERM},
        {"SIGKILL", SIGKILL},
    };
    pid_t cage = Start();
    ASSERT_GT(cage, 0);
    pid_t display = WaitForGauge(cage, *want, skip, "the first start");
    ASSERT_GT(display, 0);
    for (const Ending& e : endings) {
        if (e.how == kExitOne) {
            std::string output;
            RunTool({"gdb", "-p", std::to_string(display), "-batch", "-nx", "-ex", "call (void)_exit(1)"},
                    {SearchPathEnv()}, 60, &output);
        } else {
            ASSERT_EQ(kill(display, e.how), 0) << e.what;
        }
        int status;
        ASSERT_TRUE(Reap(cage, kEndSeconds, &status)) << e.what << ": cage did not end with the display";
        Forget(cage);
        std::printf("[ ended    ] the display by %s: cage %s\n", e.what, ExitText(status).c_str());
        EndTheRest({recorder_, display}, e.what);
        CheckDrives(starts_, e.what);
        usleep(static_cast<useconds_t>(restart_sec_ * 1e6));
        cage = Start();
        ASSERT_GT(cage, 0);
        display = WaitForGauge(cage, *want, skip, std::string("after ") + e.what);
        ASSERT_GT(display, 0);
    }
    // systemctl stop: SIGTERM to every process of the service.
    kill(cage, SIGTERM);
    EndTheRest({recorder_, display}, "the stop");
    int status;
    EXPECT_TRUE(Reap(cage, kEndSeconds, &status)) << "cage did not end on SIGTERM";
    Forget(cage);
    CheckDrives(starts_, "after the stop");
}

}  // namespace
