// Keys into the shared control flags; releasing "d" fires the cannon.
#include <cctype>

#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {

/// The lower-case text of a key as the handlers compare it.
std::string keyText(int code) {
    std::string t = Main::numToChar(code);
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
}

}  // namespace

std::string Main::numToChar(int code) {
    if (code >= 48 && code <= 57) return std::string(1, static_cast<char>('0' + (code - 48)));
    if (code >= 65 && code <= 90) return std::string(1, static_cast<char>('A' + (code - 65)));
    if (code >= 97 && code <= 122) return std::string(1, static_cast<char>('a' + (code - 97)));
    return std::to_string(code);
}

void Main::keyPressed_handler(int keyCode) {
    const std::string key = keyText(keyCode);
    if (keyCode == keys::Up) isUp = true;
    if (keyCode == keys::Down) isDown = true;
    if (keyCode == keys::Left) isLeft = true;
    if (keyCode == keys::Right) isRight = true;
    if (key == "w") wPress = true;
    if (key == "s") sPress = true;
}

void Main::keyReleased_handler(int keyCode) {
    const std::string key = keyText(keyCode);
    if (keyCode == keys::Up) isUp = false;
    if (keyCode == keys::Down) isDown = false;
    if (keyCode == keys::Left) isLeft = false;
    if (keyCode == keys::Right) isRight = false;
    if (key == "w") wPress = false;
    if (key == "s") sPress = false;
    // The cannon fires on release, once per release.
    if (key == "d" && masina) masina->shoot();
}

void Main::resetKeys() {
    isUp = false;
    isDown = false;
    isLeft = false;
    isRight = false;
}

}  // namespace kb
