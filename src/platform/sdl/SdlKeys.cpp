/*
 * Maps an SDL key symbol to a game key code, keeping no state: consecutive symbols by their offset
 * in the run, the rest one by one.
 */
#include "platform/sdl/SdlKeys.h"

#include "engine/Display.h"

namespace kb {

int virtualKeyCode(SDL_Keycode key) {
    // SDL's letter symbols are lower-case characters: c is 99, so 99 - 97 gives keys::A + 2.
    if (key >= SDLK_a && key <= SDLK_z) return keys::A + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return keys::Digit0 + (key - SDLK_0);
    // SDL numbers the keypad 1 to 9, then 0.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return keys::Numpad0 + 1 + (key - SDLK_KP_1);
    if (key >= SDLK_F1 && key <= SDLK_F12) return keys::F1 + (key - SDLK_F1);
    switch (key) {
        case SDLK_LEFT:
            return keys::Left;
        case SDLK_UP:
            return keys::Up;
        case SDLK_RIGHT:
            return keys::Right;
        case SDLK_DOWN:
            return keys::Down;
        // SDL puts this after keypad 9, so the offset sum above would give Numpad0 + 10.
        case SDLK_KP_0:
            return keys::Numpad0;
        case SDLK_SPACE:
            return keys::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return keys::Enter;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return keys::Shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return keys::Ctrl;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return keys::Back;
        default:
            // SdlPlatform::translate makes no event for 0.
            return 0;
    }
}

}  // namespace kb
