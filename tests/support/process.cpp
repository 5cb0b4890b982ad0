// Child processes of the tests: see process.h.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/clock.h"

namespace {

// Milliseconds left of a time limit, for poll().
int MsLeft(Clock::time_point start, double seconds) {
    const double left = seconds - SecondsSince(start);
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

// What fd gives until the input ends or the time runs out, or up to a newline (left out). A
// line is read a byte at a time, so nothing after it is taken from the descriptor.
std::string ReadWithin(int fd, double seconds, bool one_line) {
    std::string text;
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, MsLeft(start, seconds)) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, one_line ? 1 : sizeof buf);
        if (n <= 0 || (one_line && buf[0] == '\n')) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// The ELF class and machine of a program file (bytes 4 and 18..19 of its header, at the same
// place for 32 and 64 bits), "" when it is no ELF file. Only a build for another machine asks.
[[maybe_unused]] std::string ElfMachine(const std::string& path) {
    char head[20];
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head,
                                                              "\x7f"
                                                              "ELF",
                                                              4) != 0)
        return "";
    return std::string{head[4], head[18], head[19]};
}

}  // namespace

std::vector<std::string> Runnable(const std::vector<std::string>& argv) {
#ifdef UEGO_EMULATOR
    // Under user-mode emulation an exec of a program for the emulated machine fails (no
    // binfmt handler is assumed): this process's own machine says which programs need it.
    static const std::string own = ElfMachine("/proc/self/exe");
    if (!argv.empty() && !own.empty() && ElfMachine(argv[0]) == own) {
        std::vector<std::string> emulated = {UEGO_EMULATOR};
        emulated.insert(emulated.end(), argv.begin(), argv.end());
        return emulated;
    }
#endif
    return argv;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd, int err_fd,
            int pass_fd) {
    // Everything is prepared before fork: the child only moves descriptors and execs.
    const std::vector<std::string> command = Runnable(argv);
    std::vector<char*> args, envp;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test killed from outside (a ctest time-out) must not leave its children behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (pass_fd == 3) fcntl(3, F_SETFD, 0);
        else if (pass_fd >= 0) dup2(pass_fd, 3);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in_fd);
    return pid;
}

bool Reap(pid_t pid, double seconds, int* status) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 || SecondsSince(start) > seconds) return false;
        usleep(5000);
    }
}

void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env, double seconds,
            std::string* output) {
    output->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Spawn(argv, env, fds[1], fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    // Read while it runs, so a talkative tool never blocks on a full pipe.
    const Clock::time_point start = Clock::now();
    bool killed = false;
    for (;;) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                output->append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) break;
        }
        if (!killed && SecondsSince(start) > seconds) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string ReadLineWithin(int fd, double seconds) { return ReadWithin(fd, seconds, true); }

std::string ReadRestWithin(int fd, double seconds) { return ReadWithin(fd, seconds, false); }

std::string SearchPathEnv() {
    const char* path = std::getenv("PATH");
    return std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

pid_t StartDisplayServer(const std::string& screen, const std::string& err_path, std::string* display) {
    display->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = -1;
    if (err >= 0) {
        pid = Spawn({std::string(UEGO_SOURCE_DIR) + "/scripts/display-server", "--screen", screen}, {SearchPathEnv()},
                    fds[1], err);
        close(err);
    }
    close(fds[1]);
    // The server needs a few seconds at most, even on a busy machine.
    const std::string line = pid > 0 ? ReadLineWithin(fds[0], 10) : "";
    close(fds[0]);
    if (pid > 0 && (line.size() < 2 || line[0] != ':')) {
        kill(pid, SIGTERM);
        int status;
        if (!Reap(pid, 5, &status)) KillAndReap(pid);
        return -1;
    }
    *display = line;
    return pid;
}
