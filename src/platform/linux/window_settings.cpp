// The window's settings: see window_settings.h.
#include "platform/linux/window_settings.h"

#include <strings.h>

#include "window/window.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::string Setting(const char* name, const char* text) { return std::string(name) + "=" + text; }

}  // namespace

int ChooseScale(const char* text, int fitting, int screen_w, int screen_h, std::string* warning) {
    if (text == nullptr || *text == '\0') return fitting;
    if (strcasecmp(text, "fit") == 0) return kWindowScaleFit;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Digits only: strtol would also take leading blanks and a sign.
    const bool digits = *text >= '0' && *text <= '9';
    if (!digits || *end != '\0' || n < 1) {
        *warning = "uego-display: ignoring " + Setting("UEGO_SCALE", text) + " (a whole number from 1 up, or fit)\n";
        return fitting;
    }
    if (errno == ERANGE || n > fitting) {
        *warning = "uego-display: " + Setting("UEGO_SCALE", text) + " does not fit the screen (" +
                   std::to_string(screen_w) + " x " + std::to_string(screen_h) + "); using " + std::to_string(fitting) +
                   "\n";
        return fitting;
    }
    return static_cast<int>(n);
}

bool ChooseSwitch(const char* name, const char* text, bool by_default, std::string* warning) {
    if (text == nullptr || *text == '\0') return by_default;
    for (const char* on : {"1", "yes", "true", "on"})
        if (strcasecmp(text, on) == 0) return true;
    for (const char* off : {"0", "no", "false", "off"})
        if (strcasecmp(text, off) == 0) return false;
    *warning = "uego-display: ignoring " + Setting(name, text) + " (1 or 0, yes or no, true or false, on or off)\n";
    return by_default;
}
