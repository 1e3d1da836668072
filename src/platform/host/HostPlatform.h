#pragma once
// What the headless and the desktop platforms share, and the side of a
// platform that the runner drives: the tick that the clock follows, the
// per-tick pump of device events, rendering and pacing.
//
// The clock reads floor(tick x 1000 / 30) on every platform, so a run
// recorded in a window replays headless with the same game times.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/InputEvent.h"
#include "platform/Platform.h"
#include "platform/host/FileKeptFiles.h"
#include "platform/host/FileStore.h"
#include "platform/host/HostSound.h"
#include "platform/host/HttpClients.h"
#include "platform/host/PictureDecoder.h"
#include "platform/host/SimulatedAds.h"

namespace kb {

/// Start-up settings of a platform, from the command line and the config file.
struct PlatformOptions {
    ScreenSize screen{1280, 720};
    uint64_t seed = 1;
    /// The display is a desktop window (see HostPlatform::resizeWindow), not
    /// a phone's screen.
    bool window = false;
    /// Folder of the progress stores; empty keeps them in memory.
    std::string dataDir;
    /// A folder whose Lato-Black.ttf and Lato-Bold.ttf the renderer prefers
    /// to the system's (the phones carry their fonts with their assets).
    std::string fontsDir;
    /// The --config file's contents ("ads" is read here).
    nlohmann::json config = nlohmann::json::object();
    /// Headless: every tick first waits for the HTTP requests in flight to
    /// end, so a reply always lands on the tick after its request and a run
    /// with a server repeats itself. A window keeps real time whatever this says.
    bool settleHttp = true;
};

class HostPlatform : public Platform {
public:
    /// Ticks per second of the runner's loop and of the clock.
    static constexpr int kTickRate = 30;

    HostPlatform(PlatformOptions options, std::unique_ptr<PollingHttp> http);
    ~HostPlatform() override;

    // --- Platform ------------------------------------------------------------
    /// The device's screen; in a desktop window the part of the window the
    /// landscape stage can use (see resizeWindow).
    ScreenSize screenSize() const override;
    void setFrameRate(double fps) override { frameRate_ = fps; }
    double frameRate() const override { return frameRate_; }
    int64_t millis() const override { return tick_ * 1000 / kTickRate; }
    double random() override;
    void keepAwake(bool on) override;
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    SoundPlayer& sound() override { return soundPlayer(); }
    Store& store(const std::string& storeName) override;
    KeptFiles& keptFiles() override { return keptFiles_; }
    Http& http() override { return *http_; }
    void openUrl(const std::string& url) override;
    std::vector<std::string> takeOpenedUrls() override { return std::exchange(openedUrls_, {}); }
    AdClient& ads() override { return ads_; }
    std::shared_ptr<Image> decodeImage(const std::string& bytes) override;
    void decodeImageLater(std::string bytes, std::function<void(std::shared_ptr<Image>)> done) override;

    // --- the runner's side -----------------------------------------------------
    /// The display is a desktop window, now `size` pixels: the screen the
    /// game sees is the window, but never narrower than the 4:3 design stage,
    /// since a window is never turned to landscape the way a phone's screen
    /// is: a portrait window shows the whole stage across its width.
    void resizeWindow(ScreenSize size);
    bool windowed() const { return windowed_; }
    /// The display's whole size in pixels: the device's screen, or the window.
    ScreenSize displaySize() const { return screen_; }
    /// Sets the loop's tick counter, which the clock follows.
    void setTick(int64_t tick) { tick_ = tick; }
    int64_t tick() const { return tick_; }
    /// Runs what is due this tick on the game thread: HTTP replies, sound
    /// ends, ad events; returns the input events that came from the device
    /// (none headless), for the runner to deliver and record.
    virtual std::vector<InputEvent> pump();
    /// Whether the display is drawn on every tick (a window) or only for screenshots.
    virtual bool rendersEveryTick() const { return false; }
    /// Whether each tick waits for the pictures being decoded (headless, so
    /// that a run gives the same trace every time) or takes only those done.
    virtual bool waitsForPictures() const { return true; }
    /// Draws the stage to the device's display.
    virtual void present(Stage&) {}
    /// Waits until the next tick is due (a window paces; headless does not).
    virtual void pace() {}
    /// The size in pixels of a screenshot of the display.
    virtual ScreenSize outputSize() const { return displaySize(); }
    /// The sound files, by catalogue sound name.
    void setSoundLibrary(const std::map<std::string, std::string>& files) {
        soundLibrary_ = files;
        soundPlayer().setLibrary(files);
    }
    /// A recording player with the same sound library.
    std::unique_ptr<QuietSoundPlayer> quietSoundPlayer(std::function<int64_t()> clock) override;

    // --- what tests read ---------------------------------------------------------
    bool keptAwake() const { return keepAwake_; }
    SimulatedAdClient& simulatedAds() { return ads_; }
    virtual HostSoundPlayer& soundPlayer() = 0;
    const PlatformOptions& options() const { return options_; }
    /// Another running game holds the data folder: progress is read from it
    /// and kept in memory, never written.
    bool dataFolderShared() const { return !options_.dataDir.empty() && !dataLock_; }

protected:
    PollingHttp& pollingHttp() { return *http_; }
    virtual void applyKeepAwake(bool) {}
    /// Hands an address that passed isOpenableLink to the device.
    virtual void applyOpenUrl(const std::string&) {}

private:
    PlatformOptions options_;
    ScreenSize screen_;
    bool windowed_;
    int64_t tick_ = 0;
    double frameRate_ = kTickRate;
    std::mt19937_64 random_;
    bool keepAwake_ = false;
    bool quit_ = false;
    std::unique_ptr<PollingHttp> http_;
    SimulatedAdClient ads_;
    PictureDecoder pictures_;
    std::unique_ptr<DataFolderLock> dataLock_;
    std::map<std::string, std::unique_ptr<FileStore>> stores_;
    FileKeptFiles keptFiles_;
    std::map<std::string, std::string> soundLibrary_;
    std::vector<std::string> openedUrls_;
};

/// The config file's switch at `path` (e.g. {"ads", "simulate"}) when it is
/// exactly true.
bool configFlag(const nlohmann::json& config, std::initializer_list<const char*> path);

}  // namespace kb
