#include "platform/linux/keymap.h"

#include <cstring>

namespace {

struct Modifiers {
    bool shift, ctrl, alt, caps, num;
};

KeyAction Character(PcKey& key, uint8_t c) {
    key.bytes[0] = c;
    key.length = 1;
    return KeyAction::Key;
}

// A scan code of 0 means the combination gives nothing on a PC either.
KeyAction Extended(PcKey& key, uint8_t scan) {
    if (scan == 0) return KeyAction::None;
    key.bytes[0] = 0;
    key.bytes[1] = scan;
    key.length = 2;
    return KeyAction::Key;
}

// The gray cursor block: scan code alone and with Ctrl (0: Ctrl gives nothing).
// Shift does not change them; Alt gives nothing.
struct CursorKey {
    SDL_Keycode sym;
    uint8_t scan, ctrl_scan;
};
constexpr CursorKey kCursorKeys[] = {
    {SDLK_HOME, 71, 119},  {SDLK_UP, 72, 0},       {SDLK_PAGEUP, 73, 132},
    {SDLK_LEFT, 75, 115},  {SDLK_RIGHT, 77, 116},  {SDLK_END, 79, 117},
    {SDLK_DOWN, 80, 0},    {SDLK_PAGEDOWN, 81, 118}, {SDLK_INSERT, 82, 0},
    {SDLK_DELETE, 83, 0},
};

// The keypad's number keys double as the cursor block when NumLock is off; the 5 has no
// cursor role and gives nothing then.
struct PadKey {
    SDL_Keycode sym;
    char digit;
    SDL_Keycode cursor;
};
constexpr PadKey kPadKeys[] = {
    {SDLK_KP_7, '7', SDLK_HOME}, {SDLK_KP_8, '8', SDLK_UP},      {SDLK_KP_9, '9', SDLK_PAGEUP},
    {SDLK_KP_4, '4', SDLK_LEFT}, {SDLK_KP_5, '5', SDLK_UNKNOWN}, {SDLK_KP_6, '6', SDLK_RIGHT},
    {SDLK_KP_1, '1', SDLK_END},  {SDLK_KP_2, '2', SDLK_DOWN},    {SDLK_KP_3, '3', SDLK_PAGEDOWN},
    {SDLK_KP_0, '0', SDLK_INSERT}, {SDLK_KP_PERIOD, '.', SDLK_DELETE},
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
    {'2', 3, true}, {'6', 30, false}, {'-', 31, false},
    {'[', 27, false}, {'\\', 28, false}, {']', 29, false},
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
    if (m.alt) return KeyAction::None;
    return Extended(key, m.ctrl ? c.ctrl_scan : c.scan);
}

const CursorKey* FindCursorKey(SDL_Keycode sym) {
    for (const CursorKey& c : kCursorKeys) {
        if (c.sym == sym) return &c;
    }
    return nullptr;
}

// Alt with the keypad composes a character code on a PC, which needs the Alt release this
// mapping never sees, so it gives nothing.
KeyAction PadKeyPress(const PadKey& p, const Modifiers& m, PcKey& key) {
    if (m.alt) return KeyAction::None;
    const CursorKey* cursor = FindCursorKey(p.cursor);
    if (m.ctrl) return cursor != nullptr ? Extended(key, cursor->ctrl_scan) : KeyAction::None;
    // Shift swaps the keypad's NumLock state for as long as it is held.
    if (m.num != m.shift) return Character(key, static_cast<uint8_t>(p.digit));
    return cursor != nullptr ? Extended(key, cursor->scan) : KeyAction::None;
}

KeyAction LetterKey(char letter, const Modifiers& m, PcKey& key) {
    if (m.alt) return Extended(key, LetterScan(letter));
    if (m.ctrl) return Character(key, static_cast<uint8_t>(letter - 'a' + 1));
    const bool upper = m.shift != m.caps;
    return Character(key, static_cast<uint8_t>(upper ? letter - 'a' + 'A' : letter));
}

KeyAction SymbolKey(char sym, const Modifiers& m, PcKey& key) {
    const char* at = std::strchr(kUnshifted, sym);
    if (at == nullptr) return KeyAction::None;
    if (m.alt) {
        const char* alt = std::strchr(kAltRow, sym);
        return alt != nullptr ? Extended(key, static_cast<uint8_t>(120 + (alt - kAltRow)))
                              : KeyAction::None;
    }
    if (m.ctrl) {
        for (const CtrlSymbol& c : kCtrlSymbols) {
            if (c.sym == sym) return c.extended ? Extended(key, c.code) : Character(key, c.code);
        }
        return KeyAction::None;
    }
    return Character(key, static_cast<uint8_t>(m.shift ? kShifted[at - kUnshifted] : sym));
}

}  // namespace

KeyAction MapKeyDown(SDL_Keycode sym, SDL_Keymod mod, PcKey& key) {
    key = PcKey{{0, 0}, 0};
    const Modifiers m{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                      (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};

    // The break request wins over every other modifier: it must always get through.
    if (m.ctrl && (sym == SDLK_PAUSE || sym == SDLK_c)) return KeyAction::Break;

    static_assert(SDLK_F12 - SDLK_F1 == 11, "F1..F12 are consecutive keycodes");
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return FunctionKey(sym - SDLK_F1, m, key);
    if (const CursorKey* c = FindCursorKey(sym)) return CursorKeyPress(*c, m, key);
    for (const PadKey& p : kPadKeys) {
        if (p.sym == sym) return PadKeyPress(p, m, key);
    }

    const bool plain = !m.ctrl && !m.alt;
    switch (sym) {
        case SDLK_KP_DIVIDE: return plain ? Character(key, '/') : KeyAction::None;
        case SDLK_KP_MULTIPLY: return plain ? Character(key, '*') : KeyAction::None;
        case SDLK_KP_MINUS: return plain ? Character(key, '-') : KeyAction::None;
        case SDLK_KP_PLUS: return plain ? Character(key, '+') : KeyAction::None;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (m.alt) return KeyAction::None;
            return Character(key, m.ctrl ? 10 : 13);
        case SDLK_ESCAPE: return m.alt ? KeyAction::None : Character(key, 27);
        case SDLK_BACKSPACE:
            if (m.alt) return KeyAction::None;
            return Character(key, m.ctrl ? 127 : 8);
        case SDLK_TAB:
            if (!plain) return KeyAction::None;
            return m.shift ? Extended(key, 15) : Character(key, 9);
        case SDLK_SPACE: return Character(key, ' ');
        default: break;
    }

    if (sym >= SDLK_a && sym <= SDLK_z) return LetterKey(static_cast<char>(sym), m, key);
    if (sym > ' ' && sym < 0x7F) return SymbolKey(static_cast<char>(sym), m, key);
    return KeyAction::None;
}
