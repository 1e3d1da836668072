#include "platform/sdl/SdlSoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/host/Playback.h"
#include "platform/host/SharedLibrary.h"

namespace kb {
namespace {

// The SDL_mixer functions used here: on the desktop from the library opened
// with the audio device (on its own thread, off the start), on phones linked in.
// (clang-format does not settle on one layout for this list.)
// clang-format off
#define KB_MIXER_FUNCTIONS(X)                                                          \
    X(Mix_, OpenAudio) X(Mix_, QuerySpec) X(Mix_, AllocateChannels)                    \
    X(Mix_, ChannelFinished) X(Mix_, CloseAudio) X(Mix_, LoadWAV) X(Mix_, QuickLoad_RAW) \
    X(Mix_, FreeChunk) X(Mix_, PlayChannel) X(Mix_, Playing) X(Mix_, Volume)           \
    X(Mix_, HaltChannel) X(Mix_, SetPanning)
// clang-format on

struct MixerApi {
    KB_MIXER_FUNCTIONS(KB_FUNCTION_SLOT)
    std::string error;  ///< why there is no mixer
};

const MixerApi& mixer() {
    static const MixerApi loaded = loadFunctions<MixerApi>(
        {"libSDL2_mixer-2.0.so.0"},
        [](MixerApi& api, [[maybe_unused]] void* library) { KB_MIXER_FUNCTIONS(KB_FUNCTION_LOAD) });
    return loaded;
}

// Mix_ChannelFinished takes a bare function without a user pointer, and the
// mixer is one per process anyway: this is the player that callback reaches.
std::atomic<SdlSoundPlayer*> openPlayer{nullptr};

}  // namespace

class SdlSoundPlayer::Channel : public SoundChannel {
public:
    Channel(int mixerChannel, Mix_Chunk* ownChunk, double offsetMs, double playedMs, int loops, double volume)
        : channel_(mixerChannel), ownChunk_(ownChunk), playback_(now(), offsetMs, playedMs, loops), volume_(volume) {}
    ~Channel() override { release(); }

    void setVolume(double v) override {
        volume_ = std::clamp(v, 0.0, 1.0);
        if (playing() && channel_ >= 0) mixer().Volume(channel_, mixerVolume(volume_));
    }
    double volume() const override { return volume_; }
    double position() const override { return playback_.position(now()); }
    void setPan(double pan) override {
        SoundChannel::setPan(pan);
        if (!playing() || channel_ < 0) return;
        // The far side fades, the near one stays full: the centre keeps its level.
        const auto side = [](double v) { return static_cast<Uint8>(std::lround(255 * std::clamp(v, 0.0, 1.0))); };
        mixer().SetPanning(channel_, side(1 - pan_), side(1 + pan_));
    }
    void stop() override {
        if (!playback_.stop(now())) return;
        if (channel_ >= 0) mixer().HaltChannel(channel_);  // synchronous: the chunk is free after it
        release();
    }
    bool playing() const override { return playback_.playing(); }

    int mixerChannel() const { return channel_; }
    /// The sound ended by itself.
    void end() {
        playback_.end();
        release();
    }
    /// The player is going away: no more mixer calls.
    void detach() {
        playback_.stop(now());
        channel_ = -1;
        release();
    }
    /// The mixer sums every channel and clips the sum: a shot, a blast, the
    /// engine and the music at once reached -0.3 dBFS in a capture of level
    /// 4's replay. Every channel leaves 3 dB of headroom for that.
    static constexpr double kHeadroom = 0.7;
    static int mixerVolume(double v) { return static_cast<int>(std::lround(v * kHeadroom * MIX_MAX_VOLUME)); }

private:
    static int64_t now() { return static_cast<int64_t>(SDL_GetTicks64()); }
    void release() {
        // A chunk made by Mix_QuickLoad_RAW frees only itself, not the samples it points into.
        if (ownChunk_) mixer().FreeChunk(ownChunk_);
        ownChunk_ = nullptr;
    }

    int channel_;
    Mix_Chunk* ownChunk_;
    Playback playback_;
    double volume_;
};

std::unique_ptr<SdlSoundPlayer> SdlSoundPlayer::open(std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<SdlSoundPlayer> {
        if (error) *error = what;
        return nullptr;
    };
    if (openPlayer.load()) return fail("the audio device is already in use");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
    if (!mixer().error.empty()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(mixer().error);
    }
    if (mixer().OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    mixer().QuerySpec(&frequency, &format, &channels);
    mixer().AllocateChannels(kChannels);
    const int bytesPerFrame = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    std::unique_ptr<SdlSoundPlayer> player(new SdlSoundPlayer(frequency, bytesPerFrame));
    openPlayer.store(player.get());
    mixer().ChannelFinished(&SdlSoundPlayer::channelFinished);
    return player;
}

SdlSoundPlayer::SdlSoundPlayer(int frequency, int bytesPerFrame)
    : frequency_(frequency), bytesPerFrame_(bytesPerFrame), byChannel_(kChannels) {}

SdlSoundPlayer::~SdlSoundPlayer() {
    // Once the callback is unset (under the mixer's lock) no audio thread call can be running.
    mixer().ChannelFinished(nullptr);
    openPlayer.store(nullptr);
    mixer().HaltChannel(-1);
    for (auto& c : byChannel_)
        if (c) c->detach();
    for (auto& c : endedUnseen_) c->detach();
    for (auto& [name, sound] : sounds_) mixer().FreeChunk(sound.chunk);
    mixer().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundPlayer::channelFinished(int channel) {
    if (SdlSoundPlayer* player = openPlayer.load()) player->finished(channel);
}

void SdlSoundPlayer::finished(int channel) {
    std::lock_guard lock(finishedMutex_);
    finishedQueue_.push_back(channel);
}

void SdlSoundPlayer::setLibrary(const std::map<std::string, std::string>& files) {
    for (const auto& [name, path] : files) {
        Mix_Chunk* chunk = mixer().LoadWAV(path.c_str());
        if (!chunk) continue;  // left out: play() answers nullptr for it
        if (auto old = sounds_.find(name); old != sounds_.end()) mixer().FreeChunk(old->second.chunk);
        const double frames = static_cast<double>(chunk->alen / static_cast<Uint32>(bytesPerFrame_));
        sounds_[name] = Sound{chunk, frames * 1000.0 / frequency_};
    }
}

std::shared_ptr<SoundChannel> SdlSoundPlayer::play(const std::string& name, double offsetMs, int loops, double volume) {
    auto it = sounds_.find(name);
    if (it == sounds_.end()) return nullptr;
    const Sound& sound = it->second;
    loops = std::max(loops, 1);
    volume = std::clamp(volume, 0.0, 1.0);
    offsetMs = std::clamp(offsetMs, 0.0, sound.lengthMs);

    const Uint32 totalFrames = sound.chunk->alen / static_cast<Uint32>(bytesPerFrame_);
    const auto skipFrames =
        std::min<Uint32>(totalFrames, static_cast<Uint32>(std::floor(offsetMs * frequency_ / 1000.0)));
    const double playedMs = static_cast<double>(totalFrames - skipFrames) * 1000.0 / frequency_;

    std::shared_ptr<Channel> channel;
    if (skipFrames == totalFrames) {
        // Nothing left to play: it ends at once, reported by the next poll.
        channel = std::make_shared<Channel>(-1, nullptr, offsetMs, 0, loops, volume);
        endedUnseen_.push_back(channel);
    } else {
        int free = -1;
        for (int ch = 0; ch < kChannels && free < 0; ++ch)
            if (!mixer().Playing(ch)) free = ch;
        if (free < 0) return nullptr;

        Mix_Chunk* own = nullptr;
        Mix_Chunk* chunk = sound.chunk;
        if (skipFrames > 0) {
            own = mixer().QuickLoad_RAW(sound.chunk->abuf + static_cast<size_t>(skipFrames) * bytesPerFrame_,
                                        (totalFrames - skipFrames) * static_cast<Uint32>(bytesPerFrame_));
            if (!own) return nullptr;
            chunk = own;
        }
        mixer().Volume(free, Channel::mixerVolume(volume));
        mixer().SetPanning(free, 255, 255);  // a reused channel starts in the middle again
        if (mixer().PlayChannel(free, chunk, loops - 1) < 0) {
            if (own) mixer().FreeChunk(own);
            return nullptr;
        }
        // A sound that ended by itself since the last poll still gets its notification.
        if (auto& previous = byChannel_[static_cast<size_t>(free)]; previous && previous->playing())
            endedUnseen_.push_back(previous);
        channel = std::make_shared<Channel>(free, own, offsetMs, playedMs, loops, volume);
        byChannel_[static_cast<size_t>(free)] = channel;
    }
    started_.push_back(SoundStart{name, volume, offsetMs, loops});
    return channel;
}

void SdlSoundPlayer::stopAll() {
    for (auto& c : byChannel_)
        if (c) c->stop();
    for (auto& c : endedUnseen_) c->stop();
    endedUnseen_.clear();
    mixer().HaltChannel(-1);
}

void SdlSoundPlayer::poll() {
    std::vector<int> queue;
    {
        std::lock_guard lock(finishedMutex_);
        queue.swap(finishedQueue_);
    }
    std::vector<std::shared_ptr<Channel>> ended = std::exchange(endedUnseen_, {});
    for (int ch : queue) {
        if (ch < 0 || ch >= kChannels) continue;
        auto& c = byChannel_[static_cast<size_t>(ch)];
        // A stopped sound is not playing any more; a notification that
        // belongs to an earlier sound finds the channel busy with a new one.
        if (c && c->playing() && !mixer().Playing(ch)) {
            ended.push_back(c);
            c.reset();
        }
    }
    for (auto& c : ended) {
        if (!c->playing()) continue;  // stopped by an earlier end handler
        c->end();
        c->onComplete.emit();
    }
}

}  // namespace kb
