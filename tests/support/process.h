// Child processes of the tests: an explicit environment, output into descriptors, and every
// wait bounded by a time limit.
//
//   Runnable(argv)                  argv as this machine can run it: in a build for another
//                                   machine, a program built for that machine (one of ours)
//                                   goes through the emulator the tests run under
//   Spawn(argv, env, out_fd, err_fd, pass_fd)  fork and execvpe of Runnable(argv); stdin is /dev/null, stdout and
//                                   stderr go to the given descriptors, pass_fd (if >= 0) is
//                                   handed on as descriptor 3; the child dies with the test.
//                                   -1 when it cannot be started
//   Reap(pid, seconds, status)      true once pid has ended (status filled) within seconds
//   KillAndReap(pid)                SIGKILL, then reaped
//   RunTool(argv, env, seconds, output)  a short command run to its end, stdout and stderr
//                                   in output; its exit code, or -1 (killed when over time)
//   ExitText(status)                "exit code N" or "killed by signal N"
//   ReadLineWithin(fd, seconds)     one line from fd without its newline: what came before the
//                                   time ran out or the input ended
//   ReadRestWithin(fd, seconds)     everything until the input ends or the time runs out
//   StartDisplayServer(screen, err_path, display)  scripts/display-server with a screen
//                                   size ("1024x768"); its pid (-1 when it did not come up,
//                                   reaped), display set to ":N". SIGTERM ends it and the server
//   SearchPathEnv()                 "PATH=..." of this process, for an explicit environment
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

std::vector<std::string> Runnable(const std::vector<std::string>& argv);
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd, int err_fd,
            int pass_fd = -1);
bool Reap(pid_t pid, double seconds, int* status);
void KillAndReap(pid_t pid);
int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env, double seconds,
            std::string* output);
std::string ExitText(int status);
std::string ReadLineWithin(int fd, double seconds);
std::string ReadRestWithin(int fd, double seconds);
pid_t StartDisplayServer(const std::string& screen, const std::string& err_path, std::string* display);
std::string SearchPathEnv();
