#include "platform/sdl/SdlKeys.h"

#include "engine/Display.h"

namespace kb {

int virtualKeyCode(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    switch (key) {
        case SDLK_LEFT:
            return keys::Left;
        case SDLK_UP:
            return keys::Up;
        case SDLK_RIGHT:
            return keys::Right;
        case SDLK_DOWN:
            return keys::Down;
        case SDLK_KP_0:
            return 96;
        case SDLK_SPACE:
            return 32;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 17;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return keys::Back;
        default:
            return 0;
    }
}

}  // namespace kb
