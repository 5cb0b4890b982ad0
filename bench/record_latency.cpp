// What the tap adds between the controller and the display: one byte at a time at the 9600-baud
// pace is written into a pseudo-terminal and timed until it arrives at a reader, three ways:
//   pseudo-terminal alone   the reader on that terminal (what the kernel's terminal costs)
//   minimal relay           a second terminal behind the first, bytes passed on by the least a
//                           forwarder can do (poll, read, write): what any tap must cost
//   uego-log record         record in the relay's place, recording into a file meanwhile
// What record adds is its figure minus the relay's: both pass every byte through the same two
// terminals and wake the same way. The three run in turn, round after round, so that a busier
// spell of the machine falls on all of them; each round is printed, then the median of rounds.
// Also the CPU of the relay and of record (from /proc/PID/schedstat, in nanoseconds).
//   bench/record_latency [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: the directory above, 10, 3)
// The reader is this program again (--probe): it reads UEGO_COM1 and writes the arrival time of
// each byte to its standard output. --relay is the minimal relay, run as record is run.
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

// Opens UEGO_COM1 raw, makes a terminal for the program behind it and passes every byte on.
int Relay(char** program) {
    const char* path = getenv("UEGO_COM1");
    const int in = path != nullptr ? open(path, O_RDONLY | O_NOCTTY) : -1;
    if (in < 0 || program[0] == nullptr) return 1;
    termios t;
    tcgetattr(in, &t);
    cfmakeraw(&t);
    tcsetattr(in, TCSANOW, &t);
    const int out = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out < 0 || grantpt(out) != 0 || unlockpt(out) != 0) return 1;
    setenv("UEGO_COM1", ptsname(out), 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program[0], nullptr, nullptr, program, environ) != 0) return 1;
    uint8_t buf[4096];
    for (;;) {
        pollfd pf = {in, POLLIN, 0};
        if (poll(&pf, 1, -1) < 0) continue;
        const ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) break;
        if (write(out, buf, static_cast<size_t>(n)) < 0) break;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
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
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);  // record's own lines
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
    double cpu_percent = -1;  // of the process watched, if any
};

// Arrival times from the probe, as many as have come: whole 8-byte stamps into at.
struct Arrivals {
    std::vector<int64_t> at;
    uint8_t part[8] = {};
    size_t part_n = 0;
};

bool TakeArrivals(int fd, Arrivals& a, const timespec* wait) {
    pollfd pf = {fd, POLLIN, 0};
    if (ppoll(&pf, 1, wait, nullptr) <= 0) return true;
    uint8_t buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
        a.part[a.part_n++] = buf[i];
        if (a.part_n < sizeof a.part) continue;
        int64_t t;
        std::memcpy(&t, a.part, sizeof t);
        a.at.push_back(t);
        a.part_n = 0;
    }
    return true;
}

timespec Span(int64_t ns) { return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)}; }

// Bytes at the line's pace into pty, whatever their arrival: each timed from its write to its
// arrival at the probe (bytes arrive in order and none is lost at this pace).
Run Measure(Pty& pty, int from_probe, double seconds, pid_t watched) {
    Run r;
    int64_t t;
    if (!ReadTime(from_probe, t)) return r;  // the probe is ready
    const int64_t cpu0 = watched > 0 ? CpuNs(watched) : 0;
    const int64_t start = NowNs();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    std::vector<int64_t> sent;
    Arrivals arrived;
    for (uint8_t b = 0;; ++b) {
        const int64_t next = start + static_cast<int64_t>(sent.size()) * kByteNs;
        if (next >= end) break;
        for (int64_t now = NowNs(); now < next; now = NowNs()) {
            const timespec wait = Span(next - now);
            if (!TakeArrivals(from_probe, arrived, &wait)) return r;
        }
        sent.push_back(NowNs());
        if (write(pty.master, &b, 1) != 1) return r;
    }
    const int64_t cpu1 = watched > 0 ? CpuNs(watched) : 0;
    const int64_t stop = NowNs();
    const int64_t give_up = stop + 2000000000LL;
    while (arrived.at.size() < sent.size() && NowNs() < give_up) {
        const timespec wait = Span(100000000);
        if (!TakeArrivals(from_probe, arrived, &wait)) break;
    }
    if (arrived.at.size() != sent.size()) return r;  // a byte lost: no figures from this run
    for (size_t i = 0; i < sent.size(); ++i) r.latency_ns.push_back(arrived.at[i] - sent[i]);
    if (watched > 0) r.cpu_percent = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(stop - start);
    return r;
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0;  // microseconds
};

Figures Of(std::vector<int64_t> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    const auto at = [&](size_t i) { return static_cast<double>(v[i]) / 1000.0; };
    f.p50 = at((v.size() - 1) / 2);
    f.p99 = at((v.size() - 1) * 99 / 100);
    f.max = at(v.size() - 1);
    return f;
}

void Print(const char* what, const Figures& f, double cpu) {
    std::printf("  %-26s %9.1f %9.1f %9.1f", what, f.p50, f.p99, f.max);
    if (cpu >= 0) std::printf("   %.3f %%", cpu);
    std::printf("\n");
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One run: the bytes written to a fresh terminal whose device is given to argv (its reader is
// the probe, directly or behind argv).
Run Once(const std::vector<std::string>& argv, double seconds, bool watch_cpu) {
    Pty pty = MakePty();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Run{};
    const pid_t pid = Start(argv, pty.slave, out[1]);
    close(out[1]);
    Run r = Measure(pty, out[0], seconds, watch_cpu ? pid : -1);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    close(pty.master);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return Probe();
    if (argc > 2 && std::strcmp(argv[1], "--relay") == 0) return Relay(argv + 2);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    const std::string bench_dir = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string build = argc > 1 ? argv[1] : bench_dir + "/..";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    if (seconds <= 0 || rounds < 1) {
        std::fprintf(stderr, "usage: record_latency [BUILD_DIR] [SECONDS] [ROUNDS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    char dir[] = "/tmp/uego-latency-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string capture = std::string(dir) + "/bench.ucap";

    std::printf("one byte every %.2f ms, %d rounds of %.0f s, write to arrival at the reader, in us:\n", kByteNs / 1e6,
                rounds, seconds);
    std::printf("  %-26s %9s %9s %9s   CPU of one core\n", "", "p50", "p99", "max");
    std::vector<double> add50, add99, addmax, relay_cpu, record_cpu;
    bool ok = true;
    for (int i = 1; i <= rounds; ++i) {
        const Run alone = Once({self, "--probe"}, seconds, false);
        const Run relay = Once({self, "--relay", self, "--probe"}, seconds, true);
        const Run record =
            Once({build + "/uego-log", "record", "-o", capture, "--exec", self, "--probe"}, seconds, true);
        unlink(capture.c_str());
        if (alone.latency_ns.empty() || relay.latency_ns.empty() || record.latency_ns.empty()) {
            ok = false;
            break;
        }
        const Figures a = Of(alone.latency_ns), b = Of(relay.latency_ns), c = Of(record.latency_ns);
        std::printf("round %d\n", i);
        Print("pseudo-terminal alone", a, -1);
        Print("minimal relay", b, relay.cpu_percent);
        Print("uego-log record", c, record.cpu_percent);
        std::printf("  %-26s %+9.1f %+9.1f %+9.1f\n", "record minus relay", c.p50 - b.p50, c.p99 - b.p99,
                    c.max - b.max);
        add50.push_back(c.p50 - b.p50);
        add99.push_back(c.p99 - b.p99);
        addmax.push_back(c.max - b.max);
        relay_cpu.push_back(relay.cpu_percent);
        record_cpu.push_back(record.cpu_percent);
    }
    rmdir(dir);
    if (!ok) {
        std::fprintf(stderr, "record_latency: a reader got no bytes (is %s/uego-log built?)\n", build.c_str());
        return 1;
    }
    std::printf("median of %d rounds:\n", rounds);
    std::printf("  added by uego-log record:  p50 %+.1f us   p99 %+.1f us   max %+.1f us   (target p99 < 1000 us)\n",
                Median(add50), Median(add99), Median(addmax));
    std::printf("  CPU: minimal relay %.3f %%, uego-log record %.3f %% of one core   (target <= 0.2 %%)\n",
                Median(relay_cpu), Median(record_cpu));
    return 0;
}
