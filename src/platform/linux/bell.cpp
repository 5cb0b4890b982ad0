// The bell: the BEL character on standard output (a terminal beeps), and a short tone through
// ALSA's default device (which a sound server takes over where there is one) where one can be
// opened; UEGO_BELL_TONE=0 (or no, false, off) keeps it to the BEL, and a value it cannot use
// is said once on stderr, at the start, with the other settings. Neither may stop the program or clutter stderr: a BEL
// that standard output cannot take at once (a full pipe nobody reads, a terminal held by Ctrl+S) is dropped, the tone
// is written without waiting, and ALSA's own complaints about a missing sound card go nowhere.
#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_out.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/window_settings.h"
#include "platform/platform.h"

namespace {

constexpr unsigned kRate = 22050;
constexpr int kToneHz = 880;
constexpr int kToneMs = 120;
// Room for the whole tone, so that it is written at once without waiting.
constexpr unsigned kLatencyUs = 250000;

snd_pcm_t* pcm = nullptr;
bool tried = false;
bool setting_read = false;
bool tone_wanted = true;
std::vector<int16_t> tone;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

void OpenSound() {
    tried = true;
    if (!setting_read) LinuxBellStart();  // a bell before the start: the setting still counts
    if (!tone_wanted) return;
    snd_lib_error_set_handler(Quiet);
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm = nullptr;
        return;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        pcm = nullptr;
        return;
    }
    const int n = static_cast<int>(kRate) * kToneMs / 1000;
    tone.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double fade = std::fmin(1.0, std::fmin(i, n - i) / (kRate * 0.005));  // no clicks
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * fade * std::sin(2 * M_PI * kToneHz * i / kRate));
    }
}

}  // namespace

// The setting is read at the start, so that a value that cannot be used is said then and not
// only at a first bell that may come hours later; the sound device waits for that bell.
void LinuxBellStart() {
    setting_read = true;
    std::string warning;
    tone_wanted = ChooseSwitch("UEGO_BELL_TONE", std::getenv("UEGO_BELL_TONE"), true, &warning);
    if (!warning.empty()) ConsoleWrite(2, warning.data(), warning.size());
}

void ConsoleBell() {
    ConsoleWrite(1, "\a", 1);
    if (!tried) OpenSound();
    if (pcm == nullptr) return;
    // A tone still playing gives way to the new one; a stream that ran dry is made ready again.
    snd_pcm_drop(pcm);
    snd_pcm_prepare(pcm);
    snd_pcm_writei(pcm, tone.data(), tone.size());
}
