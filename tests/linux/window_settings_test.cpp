// The window's settings as the user writes them: what each value gives, and the one line said
// about a value that cannot be used.
#include "platform/linux/window_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowSettingsTest, ScaleIsTakenWhenItFitsAndWarnedOfOtherwise) {
    // A 1920 x 1080 desktop, where scale 2 is the largest that fits.
    const struct {
        const char* text;
        int scale;
        const char* warning;  // "" for none
    } cases[] = {
        {nullptr, 2, ""},
        {"", 2, ""},
        {"1", 1, ""},
        {"2", 2, ""},
        {"fit", 0, ""},
        {"FIT", 0, ""},
        {"fit ", 2, "uego-display: ignoring UEGO_SCALE=fit  (a whole number from 1 up, or fit)\n"},
        {"3", 2, "uego-display: UEGO_SCALE=3 does not fit the screen (1920 x 1080); using 2\n"},
        {"16", 2, "uego-display: UEGO_SCALE=16 does not fit the screen (1920 x 1080); using 2\n"},
        {"99999999999999999999", 2,
         "uego-display: UEGO_SCALE=99999999999999999999 does not fit the screen (1920 x 1080); using 2\n"},
        {"0", 2, "uego-display: ignoring UEGO_SCALE=0 (a whole number from 1 up, or fit)\n"},
        {"-1", 2, "uego-display: ignoring UEGO_SCALE=-1 (a whole number from 1 up, or fit)\n"},
        {"+1", 2, "uego-display: ignoring UEGO_SCALE=+1 (a whole number from 1 up, or fit)\n"},
        {" 1", 2, "uego-display: ignoring UEGO_SCALE= 1 (a whole number from 1 up, or fit)\n"},
        {"1.5", 2, "uego-display: ignoring UEGO_SCALE=1.5 (a whole number from 1 up, or fit)\n"},
        {"two", 2, "uego-display: ignoring UEGO_SCALE=two (a whole number from 1 up, or fit)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        std::string warning;
        EXPECT_EQ(ChooseScale(c.text, 2, 1920, 1080, &warning), c.scale);
        EXPECT_EQ(warning, c.warning);
    }
}

// A switch takes the usual words in any case; anything else is its default, said under its name.
TEST(WindowSettingsTest, SwitchesTakeTheUsualWordsInAnyCase) {
    constexpr const char* kFull = "UEGO_FULLSCREEN";
    constexpr const char* kTone = "UEGO_BELL_TONE";
    const struct {
        const char* name;
        bool by_default;
        const char* text;
        bool on;
        bool warned;
    } cases[] = {
        {kFull, false, nullptr, false, false}, {kFull, false, "", false, false},
        {kFull, false, "1", true, false},      {kFull, false, "0", false, false},
        {kFull, false, "yes", true, false},    {kFull, false, "YES", true, false},
        {kFull, false, "no", false, false},    {kFull, false, "True", true, false},
        {kFull, false, "false", false, false}, {kFull, false, "on", true, false},
        {kFull, false, "OFF", false, false},   {kFull, false, "maybe", false, true},
        {kFull, false, "2", false, true},      {kFull, false, "yes ", false, true},
        {kFull, false, "y", false, true},      {kTone, true, nullptr, true, false},
        {kTone, true, "", true, false},        {kTone, true, "Off", false, false},
        {kTone, true, "1", true, false},       {kTone, true, "nope", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.text == nullptr ? "(unset)" : c.text));
        std::string warning;
        EXPECT_EQ(ChooseSwitch(c.name, c.text, c.by_default, &warning), c.on);
        if (c.warned) {
            EXPECT_EQ(warning, "uego-display: ignoring " + std::string(c.name) + "=" + c.text +
                                   " (1 or 0, yes or no, true or false, on or off)\n");
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

}  // namespace
