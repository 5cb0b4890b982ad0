// The command run with --exec: see child_program.h.
#include "common/child_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

constexpr char kCom1[] = "UEGO_COM1=";

}  // namespace

bool StartCommand(const std::vector<std::string>& argv, const std::string& com1, pid_t& pid, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::string com1_entry = kCom1 + com1;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, kCom1, sizeof kCom1 - 1) != 0) env.push_back(*e);
    }
    env.push_back(com1_entry.data());
    env.push_back(nullptr);

    // The command gets the signal handling of a fresh program, whatever its parent set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = "cannot run '" + argv[0] + "': " + std::strerror(rc);
        return false;
    }
    return true;
}

bool CommandEnded(pid_t pid, int& exit_code) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) {  // cannot happen while SIGCHLD is not ignored; never wait forever on it
        exit_code = 1;
        return true;
    }
    exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}
