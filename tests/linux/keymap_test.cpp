#include "platform/linux/keymap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Want {
    KeyAction action;
    int length;
    uint8_t bytes[2];
};

Want Char(uint8_t c) { return {KeyAction::Key, 1, {c, 0}}; }
Want Scan(uint8_t s) { return {KeyAction::Key, 2, {0, s}}; }
const Want kNothing{KeyAction::None, 0, {0, 0}};
const Want kBreak{KeyAction::Break, 0, {0, 0}};

struct Case {
    const char* what;
    SDL_Keycode sym;
    int mod;
    Want want;
};

// The key must be written whole, whatever it held before.
void ExpectMapping(SDL_Keycode sym, int mod, const Want& want) {
    PcKey key{{0xEE, 0xEE}, 7};
    const KeyAction action = MapKeyDown(sym, static_cast<SDL_Keymod>(mod), key);
    EXPECT_EQ(action, want.action);
    ASSERT_EQ(key.length, want.length);
    for (int i = 0; i < want.length; ++i) EXPECT_EQ(key.bytes[i], want.bytes[i]) << "byte " << i;
}

constexpr int kShift = KMOD_LSHIFT;
constexpr int kCtrl = KMOD_LCTRL;
constexpr int kAlt = KMOD_LALT;
constexpr int kCaps = KMOD_CAPS;
constexpr int kNum = KMOD_NUM;

const Case kCases[] = {
    // Letters and their case.
    {"a", SDLK_a, 0, Char('a')},
    {"Shift+a", SDLK_a, kShift, Char('A')},
    {"right Shift+a", SDLK_a, KMOD_RSHIFT, Char('A')},
    {"CapsLock a", SDLK_a, kCaps, Char('A')},
    {"Shift+CapsLock a", SDLK_a, kShift | kCaps, Char('a')},
    {"l", SDLK_l, 0, Char('l')},
    {"Shift+l", SDLK_l, kShift, Char('L')},
    {"p", SDLK_p, 0, Char('p')},
    {"Shift+p", SDLK_p, kShift, Char('P')},
    {"NumLock does not touch letters", SDLK_p, kNum, Char('p')},
    {"z", SDLK_z, 0, Char('z')},

    // Ctrl+letter, and the break request.
    {"Ctrl+a", SDLK_a, kCtrl, Char(1)},
    {"Ctrl+Shift+l", SDLK_l, kCtrl | kShift, Char(12)},
    {"Ctrl+z", SDLK_z, kCtrl, Char(26)},
    {"Ctrl+c", SDLK_c, kCtrl, kBreak},
    {"right Ctrl+Shift+c", SDLK_c, KMOD_RCTRL | kShift, kBreak},
    {"Ctrl+Alt+c still breaks", SDLK_c, kCtrl | kAlt, kBreak},
    {"Ctrl+Pause", SDLK_PAUSE, kCtrl, kBreak},
    {"Pause alone", SDLK_PAUSE, 0, kNothing},
    {"c alone", SDLK_c, 0, Char('c')},

    // Digits and symbols, US shifting.
    {"1", SDLK_1, 0, Char('1')},
    {"0", SDLK_0, 0, Char('0')},
    {"CapsLock leaves digits", SDLK_1, kCaps, Char('1')},
    {"Shift+1", SDLK_1, kShift, Char('!')},
    {"Shift+2", SDLK_2, kShift, Char('@')},
    {"Shift+3", SDLK_3, kShift, Char('#')},
    {"Shift+6", SDLK_6, kShift, Char('^')},
    {"Shift+8", SDLK_8, kShift, Char('*')},
    {"Shift+9", SDLK_9, kShift, Char('(')},
    {"Shift+0", SDLK_0, kShift, Char(')')},
    {"-", SDLK_MINUS, 0, Char('-')},
    {"Shift+-", SDLK_MINUS, kShift, Char('_')},
    {"Shift+=", SDLK_EQUALS, kShift, Char('+')},
    {"Shift+[", SDLK_LEFTBRACKET, kShift, Char('{')},
    {"Shift+]", SDLK_RIGHTBRACKET, kShift, Char('}')},
    {"Shift+\\", SDLK_BACKSLASH, kShift, Char('|')},
    {"Shift+;", SDLK_SEMICOLON, kShift, Char(':')},
    {"Shift+'", SDLK_QUOTE, kShift, Char('"')},
    {"Shift+,", SDLK_COMMA, kShift, Char('<')},
    {"Shift+.", SDLK_PERIOD, kShift, Char('>')},
    {"Shift+/", SDLK_SLASH, kShift, Char('?')},
    {"`", SDLK_BACKQUOTE, 0, Char('`')},
    {"Shift+`", SDLK_BACKQUOTE, kShift, Char('~')},

    // Ctrl on symbols: only the control characters a PC has.
    {"Ctrl+2 is NUL", SDLK_2, kCtrl, Scan(3)},
    {"Ctrl+6", SDLK_6, kCtrl, Char(30)},
    {"Ctrl+-", SDLK_MINUS, kCtrl, Char(31)},
    {"Ctrl+[", SDLK_LEFTBRACKET, kCtrl, Char(27)},
    {"Ctrl+\\", SDLK_BACKSLASH, kCtrl, Char(28)},
    {"Ctrl+]", SDLK_RIGHTBRACKET, kCtrl, Char(29)},
    {"Ctrl+1", SDLK_1, kCtrl, kNothing},
    {"Ctrl+.", SDLK_PERIOD, kCtrl, kNothing},

    // Control keys.
    {"Esc", SDLK_ESCAPE, 0, Char(27)},
    {"Shift+Esc", SDLK_ESCAPE, kShift, Char(27)},
    {"Enter", SDLK_RETURN, 0, Char(13)},
    {"keypad Enter", SDLK_KP_ENTER, 0, Char(13)},
    {"keypad Enter, NumLock", SDLK_KP_ENTER, kNum, Char(13)},
    {"Ctrl+Enter", SDLK_RETURN, kCtrl, Char(10)},
    {"Backspace", SDLK_BACKSPACE, 0, Char(8)},
    {"Ctrl+Backspace", SDLK_BACKSPACE, kCtrl, Char(127)},
    {"Tab", SDLK_TAB, 0, Char(9)},
    {"Shift+Tab", SDLK_TAB, kShift, Scan(15)},
    {"Space", SDLK_SPACE, 0, Char(32)},
    {"Shift+Space", SDLK_SPACE, kShift, Char(32)},

    // Keypad with NumLock on: characters.
    {"keypad 7, NumLock", SDLK_KP_7, kNum, Char('7')},
    {"keypad 5, NumLock", SDLK_KP_5, kNum, Char('5')},
    {"keypad 0, NumLock", SDLK_KP_0, kNum, Char('0')},
    {"keypad ., NumLock", SDLK_KP_PERIOD, kNum, Char('.')},
    {"keypad /", SDLK_KP_DIVIDE, 0, Char('/')},
    {"keypad *", SDLK_KP_MULTIPLY, kNum, Char('*')},
    {"keypad -", SDLK_KP_MINUS, 0, Char('-')},
    {"keypad +", SDLK_KP_PLUS, kNum, Char('+')},

    // Keypad with NumLock off: the cursor block.
    {"keypad 7 Home", SDLK_KP_7, 0, Scan(71)},
    {"keypad 8 Up", SDLK_KP_8, 0, Scan(72)},
    {"keypad 9 PgUp", SDLK_KP_9, 0, Scan(73)},
    {"keypad 4 Left", SDLK_KP_4, 0, Scan(75)},
    {"keypad 5", SDLK_KP_5, 0, kNothing},
    {"keypad 6 Right", SDLK_KP_6, 0, Scan(77)},
    {"keypad 1 End", SDLK_KP_1, 0, Scan(79)},
    {"keypad 2 Down", SDLK_KP_2, 0, Scan(80)},
    {"keypad 3 PgDn", SDLK_KP_3, 0, Scan(81)},
    {"keypad 0 Ins", SDLK_KP_0, 0, Scan(82)},
    {"keypad . Del", SDLK_KP_PERIOD, 0, Scan(83)},
    {"Shift swaps NumLock off to digits", SDLK_KP_8, kShift, Char('8')},
    {"Shift swaps NumLock on to cursor", SDLK_KP_8, kShift | kNum, Scan(72)},
    {"Ctrl+keypad 7, NumLock", SDLK_KP_7, kCtrl | kNum, Scan(119)},
    {"Ctrl+keypad 3", SDLK_KP_3, kCtrl, Scan(118)},

    // The gray cursor block, whatever NumLock says.
    {"Home", SDLK_HOME, 0, Scan(71)},
    {"Up", SDLK_UP, 0, Scan(72)},
    {"PgUp", SDLK_PAGEUP, 0, Scan(73)},
    {"Left", SDLK_LEFT, 0, Scan(75)},
    {"Right", SDLK_RIGHT, 0, Scan(77)},
    {"End", SDLK_END, 0, Scan(79)},
    {"Down", SDLK_DOWN, 0, Scan(80)},
    {"Down, NumLock", SDLK_DOWN, kNum, Scan(80)},
    {"Shift+Up", SDLK_UP, kShift, Scan(72)},
    {"PgDn", SDLK_PAGEDOWN, 0, Scan(81)},
    {"Ins", SDLK_INSERT, 0, Scan(82)},
    {"Del", SDLK_DELETE, 0, Scan(83)},
    {"Ctrl+Left", SDLK_LEFT, kCtrl, Scan(115)},
    {"Ctrl+Right", SDLK_RIGHT, kCtrl, Scan(116)},
    {"Ctrl+End", SDLK_END, kCtrl, Scan(117)},
    {"Ctrl+PgDn", SDLK_PAGEDOWN, kCtrl, Scan(118)},
    {"Ctrl+Home", SDLK_HOME, kCtrl, Scan(119)},
    {"Ctrl+PgUp", SDLK_PAGEUP, kCtrl, Scan(132)},
    {"Alt+Home", SDLK_HOME, kAlt, kNothing},

    // Function keys and their Shift, Ctrl and Alt variants.
    {"F1", SDLK_F1, 0, Scan(59)},
    {"F7", SDLK_F7, 0, Scan(65)},
    {"F10", SDLK_F10, 0, Scan(68)},
    {"F11", SDLK_F11, 0, Scan(133)},
    {"F12", SDLK_F12, 0, Scan(134)},
    {"Shift+F1", SDLK_F1, kShift, Scan(84)},
    {"Shift+F10", SDLK_F10, kShift, Scan(93)},
    {"Ctrl+F1", SDLK_F1, kCtrl, Scan(94)},
    {"Ctrl+F10", SDLK_F10, kCtrl, Scan(103)},
    {"Alt+F1", SDLK_F1, kAlt, Scan(104)},
    {"Alt+F5", SDLK_F5, kAlt, Scan(108)},
    {"Alt+F10", SDLK_F10, kAlt, Scan(113)},
    {"Shift+F11", SDLK_F11, kShift, Scan(135)},
    {"Shift+F12", SDLK_F12, kShift, Scan(136)},
    {"Ctrl+F11", SDLK_F11, kCtrl, Scan(137)},
    {"Ctrl+F12", SDLK_F12, kCtrl, Scan(138)},
    {"Alt+F11", SDLK_F11, kAlt, Scan(139)},
    {"Alt+F12", SDLK_F12, kAlt, Scan(140)},
    {"Alt wins over Ctrl and Shift", SDLK_F2, kAlt | kCtrl | kShift, Scan(105)},
    {"Ctrl wins over Shift", SDLK_F2, kCtrl | kShift, Scan(95)},

    // Alt with letters and the top row.
    {"Alt+q", SDLK_q, kAlt, Scan(16)},
    {"Alt+p", SDLK_p, kAlt, Scan(25)},
    {"Alt+a", SDLK_a, kAlt, Scan(30)},
    {"Alt+l", SDLK_l, kAlt, Scan(38)},
    {"right Alt+l", SDLK_l, KMOD_RALT, Scan(38)},
    {"Alt+Shift+l", SDLK_l, kAlt | kShift, Scan(38)},
    {"Alt+z", SDLK_z, kAlt, Scan(44)},
    {"Alt+m", SDLK_m, kAlt, Scan(50)},
    {"Alt+Ctrl+a", SDLK_a, kAlt | kCtrl, Scan(30)},
    {"Alt+1", SDLK_1, kAlt, Scan(120)},
    {"Alt+9", SDLK_9, kAlt, Scan(128)},
    {"Alt+0", SDLK_0, kAlt, Scan(129)},
    {"Alt+-", SDLK_MINUS, kAlt, Scan(130)},
    {"Alt+=", SDLK_EQUALS, kAlt, Scan(131)},
    {"Alt+[", SDLK_LEFTBRACKET, kAlt, kNothing},
    {"Alt+keypad 7", SDLK_KP_7, kAlt | kNum, kNothing},

    // Keys that give nothing.
    {"Shift alone", SDLK_LSHIFT, kShift, kNothing},
    {"right Shift alone", SDLK_RSHIFT, KMOD_RSHIFT, kNothing},
    {"Ctrl alone", SDLK_LCTRL, kCtrl, kNothing},
    {"right Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, kNothing},
    {"Alt alone", SDLK_LALT, kAlt, kNothing},
    {"AltGr alone", SDLK_RALT, KMOD_RALT, kNothing},
    {"Windows key", SDLK_LGUI, KMOD_LGUI, kNothing},
    {"CapsLock", SDLK_CAPSLOCK, kCaps, kNothing},
    {"NumLock", SDLK_NUMLOCKCLEAR, kNum, kNothing},
    {"ScrollLock", SDLK_SCROLLLOCK, 0, kNothing},
    {"PrintScreen", SDLK_PRINTSCREEN, 0, kNothing},
    {"F13", SDLK_F13, 0, kNothing},
    {"a letter beyond ASCII", 0xE9, 0, kNothing},
    {"unknown key", SDLK_UNKNOWN, 0, kNothing},
};

TEST(KeyMap, EveryRowOfTheTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ExpectMapping(c.sym, c.mod, c.want);
    }
}

// The whole alphabet, so a slip in one keyboard row cannot hide between the cases above.
TEST(KeyMap, EveryLetterInEveryState) {
    const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    const uint8_t kAltScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        const char letter = kLetters[i];
        const uint8_t upper = static_cast<uint8_t>('A' + i);
        SCOPED_TRACE(std::string(1, letter));
        const SDL_Keycode sym = SDLK_a + i;
        ExpectMapping(sym, 0, Char(static_cast<uint8_t>(letter)));
        ExpectMapping(sym, kShift, Char(upper));
        ExpectMapping(sym, kCaps, Char(upper));
        ExpectMapping(sym, kShift | kCaps, Char(static_cast<uint8_t>(letter)));
        ExpectMapping(sym, kCtrl, letter == 'c' ? kBreak : Char(static_cast<uint8_t>(i + 1)));
        ExpectMapping(sym, kAlt, Scan(kAltScan[i]));
    }
}

}  // namespace
