// The bridge's delay: from the last byte of a frame written on the controller's line to the
// slcan text that carries its reading, read on the adapter's pseudo-terminal. Frames of two
// alternating readings are written at random moments against the bridge's 10 ms schedule, so
// the figures take in where in its period a reading falls; p50, p99 and the maximum, and the
// frames a second the adapter got meanwhile.
//   bench/bridge_latency [BUILD_DIR] [SAMPLES]     (defaults: the directory above, 500)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Pty {
    int master = -1, slave = -1;
    std::string path;
};

Pty OpenPty() {
    Pty p;
    char name[256];
    if (openpty(&p.master, &p.slave, name, nullptr, nullptr) != 0) return p;
    termios t;
    tcgetattr(p.slave, &t);
    cfmakeraw(&t);
    tcsetattr(p.slave, TCSANOW, &t);
    p.path = name;
    return p;
}

// The four bytes of a frame of air-fuel byte afr, and the lambda x 10000 the bridge sends for it.
std::vector<uint8_t> Frame(uint8_t afr) {
    const uint8_t supply = 200;
    return {0x22, afr, supply, static_cast<uint8_t>(0xFF - (0x22 + afr + supply) % 256)};
}
int LambdaE4(uint8_t afr) { return static_cast<int>(std::lround(afr / 14.7 * 1000)); }

}  // namespace

int main(int argc, char** argv) {
    const std::string build = argc > 1 ? argv[1] : "..";
    const int samples = argc > 2 ? std::atoi(argv[2]) : 500;
    Pty line = OpenPty(), adapter = OpenPty();
    if (line.path.empty() || adapter.path.empty()) return 1;
    const std::string program = build + "/uego-log";
    std::vector<std::string> args = {program, "bridge", "--device", line.path, "--can", "slcan:" + adapter.path};
    std::vector<char*> a;
    for (std::string& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, a.data(), environ) != 0) return 1;
    fcntl(adapter.master, F_SETFL, O_NONBLOCK);

    std::string text;
    long frames = 0;
    int64_t first_frame = 0, last_frame = 0;
    // Reads what came until deadline; the time a frame with lambda want arrived, or 0.
    auto pump = [&](int64_t deadline, int want) -> int64_t {
        for (;;) {
            const int64_t left = deadline - NowNs();
            if (left <= 0) return 0;
            pollfd p = {adapter.master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left / 1000000) + 1) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(adapter.master, buf, sizeof buf);
            const int64_t at = NowNs();
            if (n <= 0) continue;
            text.append(buf, static_cast<size_t>(n));
            int64_t seen = 0;
            size_t cr;
            while ((cr = text.find('\r')) != std::string::npos) {
                const std::string l = text.substr(0, cr);
                text.erase(0, cr + 1);
                if (l.size() != 26 || l[0] != 'T') {
                    if (write(adapter.master, "\r", 1) != 1) return 0;
                    continue;
                }
                ++frames;
                if (first_frame == 0) first_frame = at;
                last_frame = at;
                if (std::stoi(l.substr(10, 4), nullptr, 16) == want && seen == 0) seen = at;
            }
            if (seen != 0) return seen;
        }
    };
    pump(NowNs() + 300000000, -1);  // the bridge up, the adapter set up
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> phase(0, 10000);
    std::vector<double> delays_ms;
    for (int i = 0; i < samples; ++i) {
        const uint8_t afr = i % 2 == 0 ? 140 : 150;
        pump(NowNs() + phase(rng) * 1000LL, -1);
        const std::vector<uint8_t> f = Frame(afr);
        if (write(line.master, f.data(), f.size()) != static_cast<ssize_t>(f.size())) break;
        const int64_t sent = NowNs();
        const int64_t got = pump(sent + 1000000000, LambdaE4(afr));
        if (got == 0) {
            std::fprintf(stderr, "bridge_latency: sample %d never arrived\n", i);
            break;
        }
        delays_ms.push_back((got - sent) / 1e6);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (delays_ms.empty()) return 1;
    std::sort(delays_ms.begin(), delays_ms.end());
    auto at = [&](double q) { return delays_ms[static_cast<size_t>(q * (delays_ms.size() - 1))]; };
    const double seconds = (last_frame - first_frame) / 1e9;
    std::printf("samples %zu: delay p50 %.2f ms, p99 %.2f ms, max %.2f ms; %.1f frames a second\n", delays_ms.size(),
                at(0.5), at(0.99), delays_ms.back(), seconds > 0 ? (frames - 1) / seconds : 0.0);
    return 0;
}
