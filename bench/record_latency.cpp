// What the tap adds between the controller and the display: one byte at a time at the 9600-baud
// pace is written into a pseudo-terminal that `uego-log record` reads, and timed until it
// arrives at a reader of the terminal record gives its program; the same again with the reader
// on the first terminal directly (the floor: what the kernel's terminals cost alone). Also the
// CPU that record used meanwhile (from /proc/PID/schedstat, in nanoseconds).
//   bench/record_latency [BUILD_DIR] [SECONDS]     (defaults: the directory above, 10)
// The reader is this program again (--probe): it reads UEGO_COM1 and writes the arrival time of
// each byte to its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int64_t kByteNs = 1000000000LL / 960;  // one byte time at 9600 8N1

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int Probe() {
    const char* path = getenv("UEGO_COM1");
    const int fd = path != nullptr ? open(path, O_RDONLY | O_NOCTTY) : -1;
    if (fd < 0) return 1;
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    int64_t ready = 0;
    if (write(1, &ready, sizeof ready) != sizeof ready) return 1;
    uint8_t buf[64];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        const int64_t at = NowNs();
        for (ssize_t i = 0; i < n; ++i) {
            if (write(1, &at, sizeof at) != sizeof at) return 0;
        }
    }
}

struct Pty {
    int master = -1;
    std::string slave;
};

Pty MakePty() {
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(p.master);
    unlockpt(p.master);
    p.slave = ptsname(p.master);
    const int s = open(p.slave.c_str(), O_RDWR | O_NOCTTY);  // made raw once, kept by the reader
    termios t;
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    close(s);
    return p;
}

pid_t Start(const std::vector<std::string>& argv, const std::string& com1, int out) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    setenv("UEGO_COM1", com1.c_str(), 1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool ReadTime(int fd, int64_t& t) {
    size_t got = 0;
    auto* p = reinterpret_cast<uint8_t*>(&t);
    while (got < sizeof t) {
        pollfd pf = {fd, POLLIN, 0};
        if (poll(&pf, 1, 2000) <= 0) return false;
        const ssize_t n = read(fd, p + got, sizeof t - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int64_t CpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = -1;
    in >> ns;
    return ns;
}

struct Run {
    std::vector<int64_t> latency_ns;
    double record_cpu_percent = -1;
};

// Bytes at the line's pace into pty, each timed to its arrival at the probe.
Run Measure(Pty& pty, int from_probe, double seconds, pid_t record) {
    Run r;
    int64_t t;
    if (!ReadTime(from_probe, t)) return r;  // the probe is ready
    const int64_t cpu0 = record > 0 ? CpuNs(record) : 0;
    const int64_t start = NowNs();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    int64_t next = start;
    for (uint8_t b = 0; NowNs() < end; ++b) {
        const timespec at = {static_cast<time_t>(next / 1000000000LL), static_cast<long>(next % 1000000000LL)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const int64_t sent = NowNs();
        if (write(pty.master, &b, 1) != 1 || !ReadTime(from_probe, t)) break;
        r.latency_ns.push_back(t - sent);
        next += kByteNs;
    }
    if (record > 0) r.record_cpu_percent = 100.0 * static_cast<double>(CpuNs(record) - cpu0) / static_cast<double>(NowNs() - start);
    return r;
}

void Print(const char* what, std::vector<int64_t> v) {
    if (v.empty()) {
        std::printf("  %-28s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return static_cast<double>(v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]) / 1000.0; };
    std::printf("  %-28s p50 %7.1f us   p99 %7.1f us   max %8.1f us   (%zu bytes)\n", what, at(0.5), at(0.99),
                static_cast<double>(v.back()) / 1000.0, v.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return Probe();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    const std::string bench_dir = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string build = argc > 1 ? argv[1] : bench_dir + "/..";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    signal(SIGPIPE, SIG_IGN);

    char dir[] = "/tmp/uego-latency-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string capture = std::string(dir) + "/bench.ucap";

    Run floor, tap;
    {
        Pty pty = MakePty();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return 1;
        const pid_t probe = Start({self, "--probe"}, pty.slave, out[1]);
        close(out[1]);
        floor = Measure(pty, out[0], seconds, -1);
        kill(probe, SIGTERM);
        waitpid(probe, nullptr, 0);
        close(out[0]);
        close(pty.master);
    }
    {
        Pty pty = MakePty();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return 1;
        const pid_t record = Start({build + "/uego-log", "record", "-o", capture, "--exec", self, "--probe"},
                                   pty.slave, out[1]);
        close(out[1]);
        tap = Measure(pty, out[0], seconds, record);
        kill(record, SIGTERM);
        waitpid(record, nullptr, 0);
        close(out[0]);
        close(pty.master);
    }
    unlink(capture.c_str());
    rmdir(dir);

    std::printf("one byte every %.2f ms for %.0f s, write to arrival at the reader:\n", kByteNs / 1e6, seconds);
    Print("pseudo-terminal alone", floor.latency_ns);
    Print("through uego-log record", tap.latency_ns);
    if (!floor.latency_ns.empty() && !tap.latency_ns.empty()) {
        std::vector<int64_t> a = floor.latency_ns, b = tap.latency_ns;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const auto p99 = [](const std::vector<int64_t>& v) { return v[(v.size() - 1) * 99 / 100]; };
        std::printf("  added by the tap at p99:     %.1f us   (target < 1000 us)\n",
                    static_cast<double>(p99(b) - p99(a)) / 1000.0);
    }
    std::printf("uego-log record's CPU meanwhile: %.3f %% of one core   (target <= 0.2 %%)\n", tap.record_cpu_percent);
    return tap.latency_ns.empty() ? 1 : 0;
}
