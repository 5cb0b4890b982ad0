// The bell: the BEL character on standard output (a terminal beeps), and a short tone through
// SDL audio where a sound device can be opened. Neither may stop the program or clutter stderr:
// a BEL that standard output cannot take at once (a full pipe nobody reads, a terminal held by
// Ctrl+S) is dropped.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/linux/console_out.h"
#include "platform/platform.h"

namespace {

constexpr int kRate = 22050;
constexpr int kToneHz = 880;
constexpr int kToneMs = 120;

SDL_AudioDeviceID device = 0;
bool tried = false;
std::vector<int16_t> tone;

// Sound libraries like to report a missing sound card on stderr; the bell has to stay quiet
// about it, so their start-up runs with stderr pointed at /dev/null.
void OpenSound() {
    tried = true;
    fflush(stderr);
    const int saved = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null_fd >= 0) dup2(null_fd, 2);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want = {};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null_fd >= 0) close(null_fd);

    const int n = kRate * kToneMs / 1000;
    tone.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double fade = std::fmin(1.0, std::fmin(i, n - i) / (kRate * 0.005));  // no clicks
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * fade * std::sin(2 * M_PI * kToneHz * i / kRate));
    }
}

}  // namespace

void ConsoleBell() {
    ConsoleWrite(1, "\a", 1);
    if (!tried) OpenSound();
    if (device == 0) return;
    SDL_QueueAudio(device, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(device, 0);
}
