// Window keys mapped to the codes a PC keyboard gives: characters, scan codes, the break.
#include "platform/linux/keymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>
#include <string>

namespace {

struct Want {
    KeyAction action;
    int length;
    uint8_t bytes[2];
};

Want Char(uint8_t c) { return {KeyAction::kKey, 1, {c, 0}}; }
Want Scan(uint8_t s) { return {KeyAction::kKey, 2, {0, s}}; }
const Want kNothing{KeyAction::kNone, 0, {0, 0}};
const Want kBreak{KeyAction::kBreak, 0, {0, 0}};

struct Case {
    const char* what;
    uint32_t sym;
    unsigned mod;
    Want want;
};

// The key must be written whole, whatever it held before.
void ExpectMapping(uint32_t sym, unsigned mod, const Want& want) {
    PcKey key{{0xEE, 0xEE}, 7};
    const KeyAction action = MapKeyDown(sym, mod, key);
    EXPECT_EQ(action, want.action);
    ASSERT_EQ(key.length, want.length);
    for (int i = 0; i < want.length; ++i) EXPECT_EQ(key.bytes[i], want.bytes[i]) << "byte " << i;
}

constexpr unsigned kShift = kModShift;
constexpr unsigned kCtrl = kModCtrl;
constexpr unsigned kAlt = kModAlt;
constexpr unsigned kCaps = kModCaps;
constexpr unsigned kNum = kModNum;

const Case kCases[] = {
    // Letters and their case.
    {"a", XKB_KEY_a, 0, Char('a')},
    {"Shift+a", XKB_KEY_a, kShift, Char('A')},
    {"a key whose first level is a capital", XKB_KEY_A, 0, Char('a')},
    {"CapsLock a", XKB_KEY_a, kCaps, Char('A')},
    {"Shift+CapsLock a", XKB_KEY_a, kShift | kCaps, Char('a')},
    {"l", XKB_KEY_l, 0, Char('l')},
    {"Shift+l", XKB_KEY_l, kShift, Char('L')},
    {"p", XKB_KEY_p, 0, Char('p')},
    {"Shift+p", XKB_KEY_p, kShift, Char('P')},
    {"NumLock does not touch letters", XKB_KEY_p, kNum, Char('p')},
    {"z", XKB_KEY_z, 0, Char('z')},

    // Ctrl+letter, and the break request.
    {"Ctrl+a", XKB_KEY_a, kCtrl, Char(1)},
    {"Ctrl+Shift+l", XKB_KEY_l, kCtrl | kShift, Char(12)},
    {"Ctrl+z", XKB_KEY_z, kCtrl, Char(26)},
    {"Ctrl+c", XKB_KEY_c, kCtrl, kBreak},
    {"Ctrl+Shift+c", XKB_KEY_c, kCtrl | kShift, kBreak},
    {"Ctrl+Break", XKB_KEY_Break, kCtrl, kBreak},
    {"Ctrl+Alt+c still breaks", XKB_KEY_c, kCtrl | kAlt, kBreak},
    {"Ctrl+Pause", XKB_KEY_Pause, kCtrl, kBreak},
    {"Pause alone", XKB_KEY_Pause, 0, kNothing},
    {"c alone", XKB_KEY_c, 0, Char('c')},

    // Digits and symbols, US shifting.
    {"1", XKB_KEY_1, 0, Char('1')},
    {"0", XKB_KEY_0, 0, Char('0')},
    {"CapsLock leaves digits", XKB_KEY_1, kCaps, Char('1')},
    {"Shift+1", XKB_KEY_1, kShift, Char('!')},
    {"Shift+2", XKB_KEY_2, kShift, Char('@')},
    {"Shift+3", XKB_KEY_3, kShift, Char('#')},
    {"Shift+6", XKB_KEY_6, kShift, Char('^')},
    {"Shift+8", XKB_KEY_8, kShift, Char('*')},
    {"Shift+9", XKB_KEY_9, kShift, Char('(')},
    {"Shift+0", XKB_KEY_0, kShift, Char(')')},
    {"-", XKB_KEY_minus, 0, Char('-')},
    {"Shift+-", XKB_KEY_minus, kShift, Char('_')},
    {"Shift+=", XKB_KEY_equal, kShift, Char('+')},
    {"Shift+[", XKB_KEY_bracketleft, kShift, Char('{')},
    {"Shift+]", XKB_KEY_bracketright, kShift, Char('}')},
    {"Shift+\\", XKB_KEY_backslash, kShift, Char('|')},
    {"Shift+;", XKB_KEY_semicolon, kShift, Char(':')},
    {"Shift+'", XKB_KEY_apostrophe, kShift, Char('"')},
    {"Shift+,", XKB_KEY_comma, kShift, Char('<')},
    {"Shift+.", XKB_KEY_period, kShift, Char('>')},
    {"Shift+/", XKB_KEY_slash, kShift, Char('?')},
    {"`", XKB_KEY_grave, 0, Char('`')},
    {"Shift+`", XKB_KEY_grave, kShift, Char('~')},

    // Ctrl on symbols: only the control characters a PC has.
    {"Ctrl+2 is NUL", XKB_KEY_2, kCtrl, Scan(3)},
    {"Ctrl+6", XKB_KEY_6, kCtrl, Char(30)},
    {"Ctrl+-", XKB_KEY_minus, kCtrl, Char(31)},
    {"Ctrl+[", XKB_KEY_bracketleft, kCtrl, Char(27)},
    {"Ctrl+\\", XKB_KEY_backslash, kCtrl, Char(28)},
    {"Ctrl+]", XKB_KEY_bracketright, kCtrl, Char(29)},
    {"Ctrl+1", XKB_KEY_1, kCtrl, kNothing},
    {"Ctrl+.", XKB_KEY_period, kCtrl, kNothing},

    // Control keys.
    {"Esc", XKB_KEY_Escape, 0, Char(27)},
    {"Shift+Esc", XKB_KEY_Escape, kShift, Char(27)},
    {"Enter", XKB_KEY_Return, 0, Char(13)},
    {"keypad Enter", XKB_KEY_KP_Enter, 0, Char(13)},
    {"keypad Enter, NumLock", XKB_KEY_KP_Enter, kNum, Char(13)},
    {"Ctrl+Enter", XKB_KEY_Return, kCtrl, Char(10)},
    {"Backspace", XKB_KEY_BackSpace, 0, Char(8)},
    {"Ctrl+Backspace", XKB_KEY_BackSpace, kCtrl, Char(127)},
    {"Tab", XKB_KEY_Tab, 0, Char(9)},
    {"Shift+Tab", XKB_KEY_Tab, kShift, Scan(15)},
    {"Shift+Tab as its own symbol", XKB_KEY_ISO_Left_Tab, kShift, Scan(15)},
    {"Space", XKB_KEY_space, 0, Char(32)},
    {"Shift+Space", XKB_KEY_space, kShift, Char(32)},

    // Keypad with NumLock on: characters.
    {"keypad 7, NumLock", XKB_KEY_KP_Home, kNum, Char('7')},
    {"keypad 5, NumLock", XKB_KEY_KP_Begin, kNum, Char('5')},
    {"keypad 0, NumLock", XKB_KEY_KP_Insert, kNum, Char('0')},
    {"keypad ., NumLock", XKB_KEY_KP_Delete, kNum, Char('.')},
    {"keypad /", XKB_KEY_KP_Divide, 0, Char('/')},
    {"keypad *", XKB_KEY_KP_Multiply, kNum, Char('*')},
    {"keypad -", XKB_KEY_KP_Subtract, 0, Char('-')},
    {"keypad +", XKB_KEY_KP_Add, kNum, Char('+')},

    // Keypad with NumLock off: the cursor block.
    {"keypad 7 Home", XKB_KEY_KP_Home, 0, Scan(71)},
    {"keypad 8 Up", XKB_KEY_KP_Up, 0, Scan(72)},
    {"keypad 9 PgUp", XKB_KEY_KP_Prior, 0, Scan(73)},
    {"keypad 4 Left", XKB_KEY_KP_Left, 0, Scan(75)},
    {"keypad 5", XKB_KEY_KP_Begin, 0, kNothing},
    {"keypad 6 Right", XKB_KEY_KP_Right, 0, Scan(77)},
    {"keypad 1 End", XKB_KEY_KP_End, 0, Scan(79)},
    {"keypad 2 Down", XKB_KEY_KP_Down, 0, Scan(80)},
    {"keypad 3 PgDn", XKB_KEY_KP_Next, 0, Scan(81)},
    {"keypad 0 Ins", XKB_KEY_KP_Insert, 0, Scan(82)},
    {"keypad . Del", XKB_KEY_KP_Delete, 0, Scan(83)},
    {"keypad 7 by its digit symbol", XKB_KEY_KP_7, 0, Scan(71)},
    {"keypad 7 by its digit symbol, NumLock", XKB_KEY_KP_7, kNum, Char('7')},
    {"keypad . by its digit symbol, NumLock", XKB_KEY_KP_Decimal, kNum, Char('.')},
    {"Shift swaps NumLock off to digits", XKB_KEY_KP_Up, kShift, Char('8')},
    {"Shift swaps NumLock on to cursor", XKB_KEY_KP_Up, kShift | kNum, Scan(72)},
    {"Ctrl+keypad 7, NumLock", XKB_KEY_KP_Home, kCtrl | kNum, Scan(119)},
    {"Ctrl+keypad 3", XKB_KEY_KP_Next, kCtrl, Scan(118)},

    // The gray cursor block, whatever NumLock says.
    {"Home", XKB_KEY_Home, 0, Scan(71)},
    {"Up", XKB_KEY_Up, 0, Scan(72)},
    {"PgUp", XKB_KEY_Prior, 0, Scan(73)},
    {"Left", XKB_KEY_Left, 0, Scan(75)},
    {"Right", XKB_KEY_Right, 0, Scan(77)},
    {"End", XKB_KEY_End, 0, Scan(79)},
    {"Down", XKB_KEY_Down, 0, Scan(80)},
    {"Down, NumLock", XKB_KEY_Down, kNum, Scan(80)},
    {"Shift+Up", XKB_KEY_Up, kShift, Scan(72)},
    {"PgDn", XKB_KEY_Next, 0, Scan(81)},
    {"Ins", XKB_KEY_Insert, 0, Scan(82)},
    {"Del", XKB_KEY_Delete, 0, Scan(83)},
    {"Ctrl+Left", XKB_KEY_Left, kCtrl, Scan(115)},
    {"Ctrl+Right", XKB_KEY_Right, kCtrl, Scan(116)},
    {"Ctrl+End", XKB_KEY_End, kCtrl, Scan(117)},
    {"Ctrl+PgDn", XKB_KEY_Next, kCtrl, Scan(118)},
    {"Ctrl+Home", XKB_KEY_Home, kCtrl, Scan(119)},
    {"Ctrl+PgUp", XKB_KEY_Prior, kCtrl, Scan(132)},
    {"Alt+Home", XKB_KEY_Home, kAlt, kNothing},

    // Function keys and their Shift, Ctrl and Alt variants.
    {"F1", XKB_KEY_F1, 0, Scan(59)},
    {"F7", XKB_KEY_F7, 0, Scan(65)},
    {"F10", XKB_KEY_F10, 0, Scan(68)},
    {"F11", XKB_KEY_F11, 0, Scan(133)},
    {"F12", XKB_KEY_F12, 0, Scan(134)},
    {"Shift+F1", XKB_KEY_F1, kShift, Scan(84)},
    {"Shift+F10", XKB_KEY_F10, kShift, Scan(93)},
    {"Ctrl+F1", XKB_KEY_F1, kCtrl, Scan(94)},
    {"Ctrl+F10", XKB_KEY_F10, kCtrl, Scan(103)},
    {"Alt+F1", XKB_KEY_F1, kAlt, Scan(104)},
    {"Alt+F5", XKB_KEY_F5, kAlt, Scan(108)},
    {"Alt+F10", XKB_KEY_F10, kAlt, Scan(113)},
    {"Shift+F11", XKB_KEY_F11, kShift, Scan(135)},
    {"Shift+F12", XKB_KEY_F12, kShift, Scan(136)},
    {"Ctrl+F11", XKB_KEY_F11, kCtrl, Scan(137)},
    {"Ctrl+F12", XKB_KEY_F12, kCtrl, Scan(138)},
    {"Alt+F11", XKB_KEY_F11, kAlt, Scan(139)},
    {"Alt+F12", XKB_KEY_F12, kAlt, Scan(140)},
    {"Alt wins over Ctrl and Shift", XKB_KEY_F2, kAlt | kCtrl | kShift, Scan(105)},
    {"Ctrl wins over Shift", XKB_KEY_F2, kCtrl | kShift, Scan(95)},

    // Alt with letters and the top row.
    {"Alt+q", XKB_KEY_q, kAlt, Scan(16)},
    {"Alt+p", XKB_KEY_p, kAlt, Scan(25)},
    {"Alt+a", XKB_KEY_a, kAlt, Scan(30)},
    {"Alt+l", XKB_KEY_l, kAlt, Scan(38)},
    {"Alt+Shift+l", XKB_KEY_l, kAlt | kShift, Scan(38)},
    {"Alt+z", XKB_KEY_z, kAlt, Scan(44)},
    {"Alt+m", XKB_KEY_m, kAlt, Scan(50)},
    {"Alt+Ctrl+a", XKB_KEY_a, kAlt | kCtrl, Scan(30)},
    {"Alt+1", XKB_KEY_1, kAlt, Scan(120)},
    {"Alt+9", XKB_KEY_9, kAlt, Scan(128)},
    {"Alt+0", XKB_KEY_0, kAlt, Scan(129)},
    {"Alt+-", XKB_KEY_minus, kAlt, Scan(130)},
    {"Alt+=", XKB_KEY_equal, kAlt, Scan(131)},
    {"Alt+[", XKB_KEY_bracketleft, kAlt, kNothing},
    {"Alt+keypad 7", XKB_KEY_KP_Home, kAlt | kNum, kNothing},

    // Keys that give nothing.
    {"Shift alone", XKB_KEY_Shift_L, kShift, kNothing},
    {"right Shift alone", XKB_KEY_Shift_R, kShift, kNothing},
    {"Ctrl alone", XKB_KEY_Control_L, kCtrl, kNothing},
    {"right Ctrl alone", XKB_KEY_Control_R, kCtrl, kNothing},
    {"Alt alone", XKB_KEY_Alt_L, kAlt, kNothing},
    {"AltGr alone", XKB_KEY_ISO_Level3_Shift, kAlt, kNothing},
    {"Windows key", XKB_KEY_Super_L, 0, kNothing},
    {"CapsLock", XKB_KEY_Caps_Lock, kCaps, kNothing},
    {"NumLock", XKB_KEY_Num_Lock, kNum, kNothing},
    {"ScrollLock", XKB_KEY_Scroll_Lock, 0, kNothing},
    {"PrintScreen", XKB_KEY_Print, 0, kNothing},
    {"F13", XKB_KEY_F13, 0, kNothing},
    {"a letter beyond ASCII", 0xE9, 0, kNothing},
    {"unknown key", XKB_KEY_NoSymbol, 0, kNothing},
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
        const uint32_t sym = XKB_KEY_a + static_cast<uint32_t>(i);
        ExpectMapping(sym, 0, Char(static_cast<uint8_t>(letter)));
        ExpectMapping(sym, kShift, Char(upper));
        ExpectMapping(sym, kCaps, Char(upper));
        ExpectMapping(sym, kShift | kCaps, Char(static_cast<uint8_t>(letter)));
        ExpectMapping(sym, kCtrl, letter == 'c' ? kBreak : Char(static_cast<uint8_t>(i + 1)));
        ExpectMapping(sym, kAlt, Scan(kAltScan[i]));
    }
}

}  // namespace
