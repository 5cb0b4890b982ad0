// A controller line for the whole-process measurement: steady frames (14.7 at 12.5 V) on a
// pseudo-terminal at the 9600-baud pace, written a given number of bytes at a time: 24 as the
// simulator writes them, or 1, as an adapter that passes on each byte as it arrives. After
// the online seconds the line falls silent (the terminal stays open) until SIGTERM or SIGINT.
//   bench/line_feeder BYTES_PER_WRITE ONLINE_SECONDS LINK
// LINK is made a symbolic link to the terminal, and removed at the end.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int64_t kByteNs = 1000000000LL / 960;  // 10 bits at 9600 baud
constexpr uint8_t kFrame[4] = {0x22, 147, 199, static_cast<uint8_t>(0xFF - (0x22 + 147 + 199) % 256)};

volatile sig_atomic_t stop = 0;
void OnStop(int) { stop = 1; }

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const int batch = argc == 4 ? std::atoi(argv[1]) : 0;
    const double online_s = argc == 4 ? std::atof(argv[2]) : -1;
    if (batch < 1 || batch > 4096 || online_s < 0) {
        std::fprintf(stderr, "usage: line_feeder BYTES_PER_WRITE ONLINE_SECONDS LINK\n");
        return 2;
    }
    const char* link = argv[3];
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("line_feeder: pseudo-terminal");
        return 1;
    }
    // Held open, so that the reader closing its end never hangs the line up.
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    unlink(link);
    if (slave < 0 || symlink(ptsname(master), link) != 0) {
        std::perror("line_feeder: link");
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const int64_t start = MonotonicNs();
    const int64_t online_until = start + static_cast<int64_t>(online_s * 1e9);
    uint8_t out[4096];
    uint64_t sent = 0;  // byte slots played, written or not
    while (!stop) {
        const int64_t due = start + static_cast<int64_t>(sent + batch) * kByteNs;
        if (due > online_until) {
            pause();  // silent until told to end
            continue;
        }
        const timespec ts = {static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) continue;
        for (int i = 0; i < batch; ++i) out[i] = kFrame[(sent + static_cast<uint64_t>(i)) % 4];
        // Bytes nobody reads are lost, as on a real line.
        if (write(master, out, static_cast<size_t>(batch)) < 0) {
        }
        sent += static_cast<uint64_t>(batch);
    }
    unlink(link);
    close(slave);
    close(master);
    return 0;
}
