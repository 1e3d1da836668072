// Music and the two engine loops; effect sounds play through playEffect.
//
// The music has two tracks, one for the menus and one for the levels; each
// remembers where it was stopped. A track that starts from its beginning is
// played as one endless loop, so the mixer joins its end to its start without
// a gap; one resumed from the middle plays to its end once and then starts
// over as the loop (soundComplete).
#include "game/shell/Main.h"

namespace kb {

namespace {
constexpr int kLoopForever = 99999;
}

void Main::playMusic() {
    if (soundisplaying || !soundOn) return;
    const int loops = pauseMusicPosition > 0 ? 1 : kLoopForever;
    musicChannel = platform_.sound().play(musicTrack, pauseMusicPosition, loops, 0.4);
    if (!musicChannel) return;
    soundisplaying = true;
    musicCompleteConnection_ = musicChannel->onComplete.connect([this] { soundComplete(); });
}

void Main::soundComplete() {
    if (musicChannel) musicChannel->onComplete.disconnect(musicCompleteConnection_);
    musicChannel = platform_.sound().play(musicTrack, 0, kLoopForever, 0.4);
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

void Main::selectMusic(const std::string& track) {
    if (track == musicTrack) return;
    const bool wasPlaying = soundisplaying;
    if (wasPlaying) stopMusic();
    musicPositions_[musicTrack] = pauseMusicPosition;
    musicTrack = track;
    pauseMusicPosition = musicPositions_[track];
    if (wasPlaying) playMusic();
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

double Main::panAt(double levelX) const {
    if (!levelContainer || STAGEWIDTHScale <= 0) return 0;
    const double atX = levelContainer->localToGlobal({levelX, 0}).x;
    // Never wholly in one speaker: 0.8 at the screen's edges.
    return 0.8 * std::clamp(2 * (atX - STAGEOFFSETTO0) / STAGEWIDTHScale - 1, -1.0, 1.0);
}

}  // namespace kb
