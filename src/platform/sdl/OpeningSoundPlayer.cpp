#include "platform/sdl/OpeningSoundPlayer.h"

#include <SDL.h>

#include <chrono>
#include <iostream>

#include "platform/host/RecordingSoundPlayer.h"

namespace kb {

std::future<OpenedAudio> openAudioDevice() {
    return std::async(std::launch::async, [] {
        OpenedAudio opened;
        opened.player = SdlSoundPlayer::open(&opened.error);
        // SDL keeps per-thread state (its error text) that only it frees, and
        // only for threads it made itself.
        SDL_TLSCleanup();
        return opened;
    });
}

HostSoundPlayer* OpeningSoundPlayer::ready(bool wait) {
    if (player_) return player_.get();
    if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
    OpenedAudio opened = opening_.get();
    if (opened.player) {
        player_ = std::move(opened.player);
    } else {
        // The game runs on without sound, its sounds timed as if they played.
        std::cerr << "krellbound: no audio device (" << opened.error << "); playing without sound\n";
        player_ = std::make_unique<RecordingSoundPlayer>(clock_);
    }
    if (!library_.empty()) player_->setLibrary(library_);
    library_.clear();
    return player_.get();
}

}  // namespace kb
