#pragma once
// Desktop keys as the game's virtual-key codes.
#include <SDL.h>

namespace kb {

/// The virtual-key code for an SDL key: arrows 37-40, letters 65-90 (upper
/// case whatever the shift), digits 48-57, keypad digits 96-105, F1-F12
/// 112-123, space 32, enter 13, shift 16, ctrl 17; Escape and the Android
/// back key become keys::Back. 0 for a key the game has no code for.
int virtualKeyCode(SDL_Keycode key);

}  // namespace kb
