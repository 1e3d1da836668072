#pragma once
// What the game needs from the device: screen, clock, frame pacing, random
// numbers, sound, a persistent store, HTTP, links, ads and the app lifecycle.
// The desktop build implements it with SDL2 (platform/sdl), tests and tools
// with the headless platform (platform/headless), both on what platform/host
// gives them. The game never includes SDL.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "engine/Signal.h"

namespace kb {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

/// One playing sound. Positions are milliseconds into the sound.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    virtual void setVolume(double volume) = 0;  ///< 0..1
    virtual double volume() const = 0;
    virtual double position() const = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    /// Places the sound between the speakers: -1 left, 0 both, +1 right.
    virtual void setPan(double pan) { pan_ = pan < -1 ? -1 : pan > 1 ? 1 : pan; }
    double pan() const { return pan_; }
    /// Emitted on the game thread when the sound ends by itself (not on stop).
    Signal<> onComplete;

protected:
    double pan_ = 0;
};

/// What was started, for the trace: name, volume and start offset.
struct SoundStart {
    std::string name;
    double volume = 1;
    double offsetMs = 0;
    int loops = 1;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    /// Starts a catalogue sound `offsetMs` into it, played `loops` times
    /// (1 = once), at `volume`. Returns nullptr when no channel is free or the
    /// sound is unknown.
    virtual std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) = 0;
    /// Stops every sound playing now (no completion events).
    virtual void stopAll() = 0;
    /// Sounds started since the last call (drained by the trace writer).
    virtual std::vector<SoundStart> takeStarted() = 0;
};

/// A sound player for a second game run beside this one (a ghost truck's):
/// it plays nothing, but starts, keeps and ends channels as a headless run of
/// this device's sounds does, since whether a sound could start changes what
/// a game does.
class QuietSoundPlayer : public SoundPlayer {
public:
    /// Emits onComplete for every sound that has ended by itself since the
    /// last poll; once per tick of the game it serves.
    virtual void poll() = 0;
};

/// A persistent store of named numeric values, one per store name. Writes
/// reach the disk atomically on flush (a crash mid-write loses nothing).
class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<double> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, double value) = 0;
    /// Writes the store to the device now; false if it could not be written.
    virtual bool flush() = 0;
    /// What was read held values the game could not take as they were (out of
    /// range, or not numbers) and has repaired in memory: a store kept in a
    /// file keeps a copy of it as it was and says so in one line naming them.
    virtual void keepCopy(const std::string& what) { (void)what; }
};

/// Small text files kept beside the progress stores (the ghost runs), each
/// read and written whole. A write is atomic, as the store's is. Problems are
/// reported by the files themselves, one line each (on standard error on
/// the desktop), and never stop the game.
class KeptFiles {
public:
    virtual ~KeptFiles() = default;
    /// The text of `name`; nullopt when there is none, or when it cannot be
    /// read or is larger than `maxBytes` (reported; a file too large is set
    /// aside as a damaged one is).
    virtual std::optional<std::string> read(const std::string& name, std::size_t maxBytes) = 0;
    /// Replaces `name` with `text`; false (reported) when it could not be written.
    virtual bool write(const std::string& name, const std::string& text) = 0;
    /// Moves a damaged `name` out of the way, never over an earlier copy, and
    /// reports `why` with where it went.
    virtual void setAside(const std::string& name, const std::string& why) = 0;
};

struct HttpResponse {
    bool ok = false;  ///< transport succeeded and status is 2xx
    int status = 0;
    std::string body;  ///< text or raw bytes
    std::string error;
};

class Http {
public:
    virtual ~Http() = default;
    /// Starts a GET; `done` runs later on the game thread (from poll()),
    /// never inside this call. A reply larger than the client's size cap is
    /// a failure.
    virtual void get(const std::string& url, std::function<void(const HttpResponse&)> done) = 0;
    /// Requests started since the last call (for the trace).
    virtual std::vector<std::string> takeRequests() = 0;
};

/// The ad network's client: a bottom banner and interstitials. Its
/// notifications arrive on the game thread, between frames.
class AdClient {
public:
    virtual ~AdClient() = default;
    /// Whether the device runs the ad network; the same answer for the whole run.
    virtual bool supported() const = 0;
    /// The device family's two ad-unit identifiers: the banner unit first,
    /// the interstitial unit second. Given once, before any other call.
    virtual void setKeys(const std::string& first, const std::string& second) = 0;
    /// Shows the network's full-width banner at the bottom centre, over the game.
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    /// An interstitial has been loaded and not shown yet.
    virtual bool interstitialReady() const = 0;
    /// Starts loading one in the background; onInterstitialReceived tells of
    /// its arrival. A load that fails is not reported.
    virtual void loadInterstitial() = 0;
    /// Shows the loaded interstitial full-screen over the game.
    virtual void showInterstitial() = 0;
    /// Frees the client; it ignores every later call and reports nothing more.
    virtual void release() = 0;

    Signal<> onInterstitialReceived;
    Signal<> onInterstitialPresented;  ///< on screen
    Signal<> onInterstitialDismissed;
    Signal<> onLeaveApplication;  ///< the user left the application from the interstitial
};

/// Android's immersive full-screen facility.
class ImmersiveMode {
public:
    virtual ~ImmersiveMode() = default;
    virtual bool supported() const = 0;
    virtual void enter() = 0;
    virtual ScreenSize size() const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    /// The full-screen size of the device in pixels.
    virtual ScreenSize screenSize() const = 0;
    /// nullptr where the device has no immersive facility.
    virtual ImmersiveMode* immersive() { return nullptr; }

    /// Frame events per second; 0 stops them (the app is in the background).
    virtual void setFrameRate(double fps) = 0;
    virtual double frameRate() const = 0;
    /// Milliseconds since start.
    virtual int64_t millis() const = 0;
    /// Uniform in [0, 1), from the seeded source.
    virtual double random() = 0;

    virtual void keepAwake(bool on) = 0;
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;

    virtual SoundPlayer& sound() = 0;
    /// A quiet player with this device's sounds, on `clock` (milliseconds);
    /// nullptr where the platform has none.
    virtual std::unique_ptr<QuietSoundPlayer> quietSoundPlayer(std::function<int64_t()> clock) {
        (void)clock;
        return nullptr;
    }
    /// The store of that name (opened on first use).
    virtual Store& store(const std::string& storeName) = 0;
    /// The files kept beside the stores.
    virtual KeptFiles& keptFiles() = 0;
    virtual Http& http() = 0;
    /// Opens an address in the browser or the app store. Only http, https,
    /// market and itms-apps addresses open (see isOpenableLink); others are
    /// dropped.
    virtual void openUrl(const std::string& url) = 0;
    /// The text that identifies the running application (its security
    /// domain), as web pages opened from the game are told of it.
    virtual std::string applicationDomain() const { return "krellbound"; }
    virtual std::vector<std::string> takeOpenedUrls() = 0;
    virtual AdClient& ads() = 0;
    /// Decodes PNG or JPEG bytes of at most 2048 x 2048 and 4 megapixels
    /// (see decodeImageBytes); nullptr for anything else.
    virtual std::shared_ptr<Image> decodeImage(const std::string& bytes) = 0;
    /// Decodes as decodeImage does, off the game thread: `done` runs later on
    /// the game thread, between frames, never inside this call. Pictures
    /// handed over are delivered in the order given.
    virtual void decodeImageLater(std::string bytes, std::function<void(std::shared_ptr<Image>)> done) = 0;
    /// Switches multitouch input to separate touch points with ids.
    virtual void setTouchPointMode() {}
};

}  // namespace kb
