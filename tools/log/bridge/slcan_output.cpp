// A USB-CAN adapter speaking slcan: see slcan_output.h.
#include "log/bridge/slcan_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/bridge/frame_port.h"

namespace {

struct Rate {
    const char* short_text;
    const char* bits;
};

constexpr Rate kRates[] = {{"10k", "10000"},   {"20k", "20000"},   {"50k", "50000"},
                           {"100k", "100000"}, {"125k", "125000"}, {"250k", "250000"},
                           {"500k", "500000"}, {"800k", "800000"}, {"1M", "1000000"}};

}  // namespace

bool ParseSlcanBitrate(const std::string& text, int& code) {
    for (int i = 0; i < static_cast<int>(sizeof kRates / sizeof kRates[0]); ++i) {
        if (text == kRates[i].short_text || text == kRates[i].bits) {
            code = i;
            return true;
        }
    }
    return false;
}

int OpenSlcan(const std::string& path, int code, std::string& error) {
    const int fd = OpenFramePort(path, error);
    if (fd < 0) return -1;
    // C first: a channel left open by an earlier run takes no new bit rate. The three go in one
    // write, which a device just opened takes whole: the bridge's one thread never waits for an
    // adapter that does not (it is tried again a second later).
    const std::string commands = "C\rS" + std::to_string(code) + "\rO\r";
    ssize_t w;
    do w = write(fd, commands.data(), commands.size());
    while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(commands.size())) {
        error = w < 0 && errno != EAGAIN ? std::string("cannot be set up: ") + std::strerror(errno)
                                         : std::string("cannot be set up: it takes no commands");
        close(fd);
        return -1;
    }
    return fd;
}

std::string SlcanText(const CanFrame& frame) {
    char text[40];
    int n = frame.extended ? std::snprintf(text, sizeof text, "T%08X%u", frame.id & 0x1FFFFFFFu, frame.dlc)
                           : std::snprintf(text, sizeof text, "t%03X%u", frame.id & 0x7FFu, frame.dlc);
    for (int i = 0; i < frame.dlc && i < 8; ++i) n += std::snprintf(text + n, sizeof text - n, "%02X", frame.data[i]);
    text[n++] = '\r';
    return std::string(text, static_cast<size_t>(n));
}

bool TakeSlcanAnswers(SlcanAnswers& a, int fd) {
    char buf[256];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r' && buf[i] != '\a') continue;
            if (buf[i] == '\a' && a.answers > 0) ++a.refused;
            ++a.answers;
        }
    }
}

void CloseSlcan(int fd) {
    if (fd < 0) return;
    const char close_channel[] = "C\r";
    if (write(fd, close_channel, 2) < 0) {
        // Gone already: nothing to close on it.
    }
    close(fd);
}
