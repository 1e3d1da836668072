#pragma once
// The desktop platform: an SDL2 window (resizable, F11 for full screen),
// SDL_mixer sound, the keyboard as virtual-key codes, the mouse as touch
// point 1 and the pointer, real fingers as touch points from 1, window focus
// as activate and deactivate, closing the window as quit, and game
// controllers through SDL's game controller API (plugged in before or during
// play, several at once, each a pad id from 1).
#include <SDL.h>

#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/HostPlatform.h"
#include "platform/sdl/TouchIds.h"

namespace kb {

class Renderer;
/// The audio device as its opening thread hands it over.
struct OpenedAudio;

/// Plugs in one of SDL's virtual game controllers with the standard button
/// and axis numbering and opens it (nullptr when SDL refuses).
SDL_Joystick* attachVirtualPad();

class SdlPlatform : public HostPlatform {
public:
    /// Opens the window (options.screen is its first size). With
    /// `useDefaultDataDir` the stores go to the per-user data folder.
    /// nullptr with `error` set when there is no display.
    static std::unique_ptr<SdlPlatform> create(PlatformOptions options, bool useDefaultDataDir, std::string* error);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    HostSoundPlayer& soundPlayer() override { return *sound_; }
    /// Android's immersive full-screen mode; supported() is false elsewhere.
    ImmersiveMode* immersive() override { return &immersive_; }
    /// Whether SDL runs on Android or iOS (decided when SDL is built).
    static bool onPhone();
    std::vector<InputEvent> pump() override;
    bool rendersEveryTick() const override { return true; }
    /// A window never waits for a picture: it is shown on the first tick after it is decoded.
    bool waitsForPictures() const override { return false; }
    void present(Stage& stage) override;
    void pace() override;
    ScreenSize outputSize() const override;

    /// The input events an SDL event stands for (none for most), in stage
    /// coordinates of the current window size.
    std::vector<InputEvent> translate(const SDL_Event& event);

    /// Plays pad events through SDL's virtual joysticks, one per pad id, each
    /// at the start of its tick; they come back from pump() as a real pad's.
    /// For checking controller support without a controller. False with
    /// `error` set when SDL has no controller support.
    bool playOnVirtualPad(std::vector<InputEvent> events, std::string* error);

protected:
    void applyKeepAwake(bool on) override;
    void applyOpenUrl(const std::string& url) override;

private:
    class SdlImmersive : public ImmersiveMode {
    public:
        explicit SdlImmersive(SDL_Window* window) : window_(window) {}
        bool supported() const override;
        void enter() override;
        ScreenSize size() const override;

    private:
        SDL_Window* window_;
    };
    /// The app came to the foreground or left it (window focus, or a phone's lifecycle).
    void setActive(bool active, std::vector<InputEvent>& out);
    SdlPlatform(PlatformOptions options, SDL_Window* window, SDL_Renderer* renderer, std::future<OpenedAudio> audio);
    Point toStage(double windowX, double windowY) const;
    void releaseTouches(std::vector<InputEvent>& out);
    /// A pad's held buttons and moved axes, let go (the window lost focus).
    void releasePads(std::vector<InputEvent>& out);
    void padEvent(const SDL_Event& ev, std::vector<InputEvent>& out);

    struct Pad {
        SDL_GameController* controller = nullptr;
        int id = 0;
        std::set<PadButton> held;
        std::map<kb::PadAxis, int> axes;  ///< axes away from 0
    };

    SDL_Window* window_;
    SDL_Renderer* sdlRenderer_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<HostSoundPlayer> sound_;
    TouchIds touches_;
    std::map<int, Point> touchPoints_;    ///< where each held touch was last seen
    std::map<SDL_JoystickID, Pad> pads_;  ///< by SDL's instance id
    void feedVirtualPads();
    std::vector<InputEvent> virtualInput_;
    size_t nextVirtual_ = 0;
    std::map<int, SDL_Joystick*> virtualPads_;  ///< by the script's pad id
    bool focused_ = true;
    SdlImmersive immersive_{window_};
    bool fullscreen_ = false;
    Uint64 nextTick_ = 0;
    bool presentedOnce_ = false;
};

}  // namespace kb
