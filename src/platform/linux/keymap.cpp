// Window keys as a PC keyboard reports them: see keymap.h.
#include "platform/linux/keymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>

#include "window/window.h"

namespace {

struct Modifiers {
    bool shift, ctrl, alt, caps, num;
};

KeyAction Character(PcKey& key, uint8_t c) {
    key.bytes[0] = c;
    key.length = 1;
    return KeyAction::kKey;
}

// A scan code of 0 means the combination gives nothing on a PC either.
KeyAction Extended(PcKey& key, uint8_t scan) {
    if (scan == 0) return KeyAction::kNone;
    key.bytes[0] = 0;
    key.bytes[1] = scan;
    key.length = 2;
    return KeyAction::kKey;
}

// The gray cursor block: scan code alone and with Ctrl (0: Ctrl gives nothing).
// Shift does not change them; Alt gives nothing.
struct CursorKey {
    uint32_t sym;
    uint8_t scan, ctrl_scan;
};
constexpr CursorKey kCursorKeys[] = {
    {XKB_KEY_Home, 71, 119},  {XKB_KEY_Up, 72, 0},     {XKB_KEY_Prior, 73, 132}, {XKB_KEY_Left, 75, 115},
    {XKB_KEY_Right, 77, 116}, {XKB_KEY_End, 79, 117},  {XKB_KEY_Down, 80, 0},    {XKB_KEY_Next, 81, 118},
    {XKB_KEY_Insert, 82, 0},  {XKB_KEY_Delete, 83, 0},
};

// The keypad's number keys double as the cursor block when NumLock is off; the 5 has no
// cursor role and gives nothing then. A key's first level is its cursor symbol (KP_Home), the
// second its digit (KP_7): either names the key, and NumLock decides.
struct PadKey {
    uint32_t sym, digit_sym;
    char digit;
    uint32_t cursor;
};
constexpr PadKey kPadKeys[] = {
    {XKB_KEY_KP_Home, XKB_KEY_KP_7, '7', XKB_KEY_Home},
    {XKB_KEY_KP_Up, XKB_KEY_KP_8, '8', XKB_KEY_Up},
    {XKB_KEY_KP_Prior, XKB_KEY_KP_9, '9', XKB_KEY_Prior},
    {XKB_KEY_KP_Left, XKB_KEY_KP_4, '4', XKB_KEY_Left},
    {XKB_KEY_KP_Begin, XKB_KEY_KP_5, '5', XKB_KEY_NoSymbol},
    {XKB_KEY_KP_Right, XKB_KEY_KP_6, '6', XKB_KEY_Right},
    {XKB_KEY_KP_End, XKB_KEY_KP_1, '1', XKB_KEY_End},
    {XKB_KEY_KP_Down, XKB_KEY_KP_2, '2', XKB_KEY_Down},
    {XKB_KEY_KP_Next, XKB_KEY_KP_3, '3', XKB_KEY_Next},
    {XKB_KEY_KP_Insert, XKB_KEY_KP_0, '0', XKB_KEY_Insert},
    {XKB_KEY_KP_Delete, XKB_KEY_KP_Decimal, '.', XKB_KEY_Delete},
};

// US shifting, position by position.
constexpr char kUnshifted[] = "1234567890-=[]\\;',./`";
constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
static_assert(sizeof kUnshifted == sizeof kShifted);

// Alt on the top row gives 120 onwards, in this order.
constexpr char kAltRow[] = "1234567890-=";

// The few symbol keys that give a control character with Ctrl. Ctrl+2 is NUL, which a PC
// reports as 0 then 3, like a key without a character.
struct CtrlSymbol {
    char sym;
    uint8_t code;
    bool extended;
};
constexpr CtrlSymbol kCtrlSymbols[] = {
    {'2', 3, true}, {'6', 30, false}, {'-', 31, false}, {'[', 27, false}, {'\\', 28, false}, {']', 29, false},
};

// Letter scan codes run along the keyboard rows.
uint8_t LetterScan(char letter) {
    struct Row {
        const char* letters;
        uint8_t first_scan;
    };
    static constexpr Row kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
    for (const Row& row : kRows) {
        const char* at = std::strchr(row.letters, letter);
        if (at != nullptr) return static_cast<uint8_t>(row.first_scan + (at - row.letters));
    }
    return 0;
}

KeyAction FunctionKey(int index, const Modifiers& m, PcKey& key) {
    if (index < 10) {
        const int first = m.alt ? 104 : m.ctrl ? 94 : m.shift ? 84 : 59;
        return Extended(key, static_cast<uint8_t>(first + index));
    }
    const int first = m.alt ? 139 : m.ctrl ? 137 : m.shift ? 135 : 133;
    return Extended(key, static_cast<uint8_t>(first + index - 10));
}

KeyAction CursorKeyPress(const CursorKey& c, const Modifiers& m, PcKey& key) {
    if (m.alt) return KeyAction::kNone;
    return Extended(key, m.ctrl ? c.ctrl_scan : c.scan);
}

const CursorKey* FindCursorKey(uint32_t sym) {
    for (const CursorKey& c : kCursorKeys) {
        if (c.sym == sym) return &c;
    }
    return nullptr;
}

// Alt with the keypad composes a character code on a PC, which needs the Alt release this
// mapping never sees, so it gives nothing.
KeyAction PadKeyPress(const PadKey& p, const Modifiers& m, PcKey& key) {
    if (m.alt) return KeyAction::kNone;
    const CursorKey* cursor = FindCursorKey(p.cursor);
    if (m.ctrl) return cursor != nullptr ? Extended(key, cursor->ctrl_scan) : KeyAction::kNone;
    // Shift swaps the keypad's NumLock state for as long as it is held.
    if (m.num != m.shift) return Character(key, static_cast<uint8_t>(p.digit));
    return cursor != nullptr ? Extended(key, cursor->scan) : KeyAction::kNone;
}

KeyAction LetterKey(char letter, const Modifiers& m, PcKey& key) {
    if (m.alt) return Extended(key, LetterScan(letter));
    if (m.ctrl) return Character(key, static_cast<uint8_t>(letter - 'a' + 1));
    const bool upper = m.shift != m.caps;
    return Character(key, static_cast<uint8_t>(upper ? letter - 'a' + 'A' : letter));
}

KeyAction SymbolKey(char sym, const Modifiers& m, PcKey& key) {
    const char* at = std::strchr(kUnshifted, sym);
    if (at == nullptr) return KeyAction::kNone;
    if (m.alt) {
        const char* alt = std::strchr(kAltRow, sym);
        return alt != nullptr ? Extended(key, static_cast<uint8_t>(120 + (alt - kAltRow))) : KeyAction::kNone;
    }
    if (m.ctrl) {
        for (const CtrlSymbol& c : kCtrlSymbols) {
            if (c.sym == sym) return c.extended ? Extended(key, c.code) : Character(key, c.code);
        }
        return KeyAction::kNone;
    }
    return Character(key, static_cast<uint8_t>(m.shift ? kShifted[at - kUnshifted] : sym));
}

}  // namespace

KeyAction MapKeyDown(uint32_t sym, unsigned mods, PcKey& key) {
    key = PcKey{{0, 0}, 0};
    // A first level in capitals (a keymap of one symbol a key) is still the letter's key.
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) sym += XKB_KEY_a - XKB_KEY_A;
    const Modifiers m{(mods & kModShift) != 0, (mods & kModCtrl) != 0, (mods & kModAlt) != 0, (mods & kModCaps) != 0,
                      (mods & kModNum) != 0};

    // The break request wins over every other modifier: it must always get through.
    if (m.ctrl && (sym == XKB_KEY_Pause || sym == XKB_KEY_Break || sym == XKB_KEY_c)) return KeyAction::kBreak;

    static_assert(XKB_KEY_F12 - XKB_KEY_F1 == 11, "F1..F12 are consecutive keysyms");
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) return FunctionKey(static_cast<int>(sym - XKB_KEY_F1), m, key);
    if (const CursorKey* c = FindCursorKey(sym)) return CursorKeyPress(*c, m, key);
    for (const PadKey& p : kPadKeys) {
        if (p.sym == sym || p.digit_sym == sym) return PadKeyPress(p, m, key);
    }

    const bool plain = !m.ctrl && !m.alt;
    switch (sym) {
        case XKB_KEY_KP_Divide: return plain ? Character(key, '/') : KeyAction::kNone;
        case XKB_KEY_KP_Multiply: return plain ? Character(key, '*') : KeyAction::kNone;
        case XKB_KEY_KP_Subtract: return plain ? Character(key, '-') : KeyAction::kNone;
        case XKB_KEY_KP_Add: return plain ? Character(key, '+') : KeyAction::kNone;
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            if (m.alt) return KeyAction::kNone;
            return Character(key, m.ctrl ? 10 : 13);
        case XKB_KEY_Escape: return m.alt ? KeyAction::kNone : Character(key, 27);
        case XKB_KEY_BackSpace:
            if (m.alt) return KeyAction::kNone;
            return Character(key, m.ctrl ? 127 : 8);
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
            if (!plain) return KeyAction::kNone;
            return m.shift ? Extended(key, 15) : Character(key, 9);
        case XKB_KEY_space: return Character(key, ' ');
        default: break;
    }

    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return LetterKey(static_cast<char>(sym), m, key);
    if (sym > ' ' && sym < 0x7F) return SymbolKey(static_cast<char>(sym), m, key);
    return KeyAction::kNone;
}
