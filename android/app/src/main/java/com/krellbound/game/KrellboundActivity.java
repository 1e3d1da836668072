package com.krellbound.game;

import android.content.BroadcastReceiver;
import android.content.Context;
import android.content.Intent;
import android.content.IntentFilter;
import android.os.Build;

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
        return new String[] {"SDL2", "SDL2_mixer", "SDL2_ttf", "main"};
    }

    /**
     * SDL 2.26's controller code (HIDDeviceManager, given this activity as its
     * context) registers its USB receiver without saying whether other apps
     * may reach it, which Android 14 and later refuse for an app that targets
     * them: the call throws when SDL opens its controllers. Such
     * registrations are made exported here, as SDL's later
     * releases do themselves; the receiver acts only on USB attach, detach
     * and permission results, the first two sent by the system alone.
     */
    @Override
    public Intent registerReceiver(BroadcastReceiver receiver, IntentFilter filter) {
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.TIRAMISU) {
            return super.registerReceiver(receiver, filter, Context.RECEIVER_EXPORTED);
        }
        return super.registerReceiver(receiver, filter);
    }
}
