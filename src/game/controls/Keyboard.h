#pragma once
// The keyboard's part of the controls: the arrows drive and tilt, W and S
// turn the barrel, and releasing D fires the cannon, once per release.
#include <optional>
#include <string>

#include "game/state/ControlFlags.h"

namespace kb::keyboard {

/// The text of a key code as the handlers compare it: digits and letters
/// as themselves, any other code in decimal.
std::string numToChar(int code);

/// The control flag a key holds, if any. Codes 119 and 115 count as W and S.
std::optional<Control> controlOf(int keyCode);

/// Whether releasing the key fires the cannon (D, and code 100).
bool firesOnRelease(int keyCode);

/// A key went down: holds its flag (auto-repeat only holds it again).
void keyDown(ControlFlags& flags, int keyCode);

/// A key came up: lets go of its flag; true when the release fires.
bool keyUp(ControlFlags& flags, int keyCode);

}  // namespace kb::keyboard
