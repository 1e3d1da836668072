package com.krellbound.game;

import org.libsdl.app.SDLActivity;

/**
 * SDL's activity runs the game: it loads the native libraries below, calls
 * SDL_main in libmain.so, and turns the lifecycle (pause, resume), the back
 * key, touches and game controllers into SDL events, which the game's SDL
 * platform hands on as its own input.
 */
public class KrellboundActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "SDL2_image", "SDL2_mixer", "SDL2_ttf", "main"};
    }
}
