#include "game/controls/Keyboard.h"

#include <cctype>

#include "engine/Display.h"

namespace kb::keyboard {

namespace {

/// The lower-case text of a key as the handlers compare it.
std::string keyText(int code) {
    std::string t = numToChar(code);
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
}

}  // namespace

std::string numToChar(int code) {
    // Codes read as the characters of the same number: the digit and letter
    // keys, and 97 to 122 as lower-case letters (which keypad 1 to 9 and F1
    // to F11 share, so keypad 4, F4 and F8 act as D, S and W).
    const bool digit = code >= '0' && code <= '9', upper = code >= 'A' && code <= 'Z',
               lower = code >= 'a' && code <= 'z';
    if (digit || upper || lower) return std::string(1, static_cast<char>(code));
    return std::to_string(code);
}

std::optional<Control> controlOf(int keyCode) {
    switch (keyCode) {
        case keys::Up:
            return Control::Up;
        case keys::Down:
            return Control::Down;
        case keys::Left:
            return Control::Left;
        case keys::Right:
            return Control::Right;
        default:
            break;
    }
    const std::string key = keyText(keyCode);
    if (key == "w") return Control::Raise;
    if (key == "s") return Control::Lower;
    return std::nullopt;
}

bool firesOnRelease(int keyCode) { return keyText(keyCode) == "d"; }

void keyDown(ControlFlags& flags, int keyCode) {
    if (auto control = controlOf(keyCode)) flags.setControl(*control, true);
}

bool keyUp(ControlFlags& flags, int keyCode) {
    if (auto control = controlOf(keyCode)) flags.setControl(*control, false);
    return firesOnRelease(keyCode);
}

}  // namespace kb::keyboard
