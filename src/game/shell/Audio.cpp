// Music and the two engine loops; effect sounds play through playEffect.
#include "game/shell/Main.h"

namespace kb {

namespace {
constexpr int kLoopForever = 99999;
}

void Main::playMusic() {
    if (soundisplaying || !soundOn) return;
    musicChannel = platform_.sound().play("Music", pauseMusicPosition, 1, 0.4);
    if (!musicChannel) return;
    soundisplaying = true;
    musicCompleteConnection_ = musicChannel->onComplete.connect([this] { soundComplete(); });
}

void Main::soundComplete() {
    if (musicChannel) musicChannel->onComplete.disconnect(musicCompleteConnection_);
    musicChannel = platform_.sound().play("Music", 0, 1, 0.4);
    if (!musicChannel) {
        soundisplaying = false;
        return;
    }
    musicCompleteConnection_ = musicChannel->onComplete.connect([this] { soundComplete(); });
}

void Main::stopMusic() {
    if (musicChannel) {
        pauseMusicPosition = musicChannel->position();
        musicChannel->onComplete.disconnect(musicCompleteConnection_);
        musicChannel->stop();
    }
    musicCompleteConnection_ = 0;
    soundisplaying = false;
}

void Main::stopAllSounds() { platform_.sound().stopAll(); }

void Main::startIdleLoop(double offsetMs, double volume) {
    idleChannel = platform_.sound().play("idleSound", offsetMs, kLoopForever, volume);
}

void Main::startAccLoop(double offsetMs, double volume) {
    accChannel = platform_.sound().play("acc", offsetMs, kLoopForever, volume);
}

void Main::engineSoundSwitch() {
    if ((isUp || isDown) && !accIsPlaying) {
        accIsPlaying = true;
        startAccLoop(1, 0.15);
        if (idleSndIsPlaying && idleChannel) idleChannel->setVolume(0.01);
    } else if (!isUp && !isDown && accIsPlaying) {
        accIsPlaying = false;
        if (accChannel) accChannel->stop();
        if (idleSndIsPlaying && idleChannel) idleChannel->setVolume(0.7);
    }
}

void Main::stopEngineLoops() {
    if (idleSndIsPlaying) {
        idleSndIsPlaying = false;
        if (idleChannel) idleChannel->stop();
    }
    if (accIsPlaying) {
        accIsPlaying = false;
        if (accChannel) accChannel->stop();
    }
}

void Main::processSound(DisplayObject& button) {
    if (auto* clip = dynamic_cast<Clip*>(&button)) clip->gotoAndStop(soundOn ? 2 : 1);
    if (!soundOn) {
        soundOn = true;
        playMusic();
        idleSndIsPlaying = true;
        startIdleLoop(10, 0.7);
        if (accIsPlaying) {
            startAccLoop(1, 0.15);
            if (idleChannel) idleChannel->setVolume(0.01);
        }
    } else {
        soundOn = false;
        stopMusic();
        stopAllSounds();
    }
}

std::shared_ptr<SoundChannel> Main::playEffect(const std::string& soundName, double volume) {
    if (!soundOn) return nullptr;
    return platform_.sound().play(soundName, 0, 1, volume);
}

}  // namespace kb
