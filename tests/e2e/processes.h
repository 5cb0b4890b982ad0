// Child processes of the end-to-end tests: an explicit environment, output into files or a
// pipe, and every wait bounded by a deadline.
//
//   Spawn(argv, env, out_fd, err_fd, pass_fd)  fork and execvpe; stdin is /dev/null, stdout and
//                                   stderr go to the given descriptors, pass_fd (if >= 0) is
//                                   handed on as descriptor 3; the child dies with the test.
//                                   -1 when it cannot be started
//   Reap(pid, seconds, status)      true once pid has ended (status filled) within seconds
//   KillAndReap(pid)                SIGKILL, then reaped
//   RunTool(argv, env, seconds, output)  a short command run to its end, stdout and stderr
//                                   in output; its exit code, or -1 (killed when over time)
//   ReadWholeFile(path)             the file's bytes, "" when it cannot be read
//   Visible(bytes)                  the bytes with control characters escaped, for messages
//   ExitText(status)                "exit code N" or "killed by signal N"
//   Clock / SecondsSince(start)     the steady clock
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
                   int err_fd, int pass_fd = -1) {
    // Everything is prepared before fork: the child only moves descriptors and execs.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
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

inline bool Reap(pid_t pid, double seconds, int* status) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 || SecondsSince(start) > seconds) return false;
        usleep(5000);
    }
}

inline void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

inline int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env, double seconds,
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

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Visible(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '\n') s += "\\n\n";
        else if (c == '\r') s += "\\r";
        else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else s += static_cast<char>(c);
    }
    return s;
}

inline std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}
