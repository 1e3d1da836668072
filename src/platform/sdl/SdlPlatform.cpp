#include "platform/sdl/SdlPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <iostream>
#include <optional>

#include "platform/RecordingSoundPlayer.h"
#include "platform/ShowAll.h"
#include "platform/sdl/FirstPresentMark.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/SdlSoundPlayer.h"

namespace kb {

/// The open device's player, or why there is none.
struct OpenedAudio {
    std::unique_ptr<SdlSoundPlayer> player;
    std::string error;
};

namespace {

// The mouse takes its touch id from the same pool as the fingers, under a
// device number no real touch device has (SDL gives that one to the
// touch events it makes up from the mouse, which are ignored).
const TouchIds::Finger kMouse{static_cast<int64_t>(SDL_MOUSE_TOUCHID), 0};

/// The sound player of a window whose audio device opens on a thread of its
/// own while the window and its renderer come up: opening a device, or
/// finding that there is none, takes about a tenth of a second, which the
/// first frame need not wait for. Until the device is open nothing has
/// played, so polls and stops have nothing to do; the first sound played
/// waits for it.
class OpeningSoundPlayer : public HostSoundPlayer {
public:
    OpeningSoundPlayer(std::future<OpenedAudio> opening, std::function<int64_t()> clock)
        : opening_(std::move(opening)), clock_(std::move(clock)) {}

    std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) override {
        return ready(true)->play(name, offsetMs, loops, volume);
    }
    void stopAll() override {
        if (HostSoundPlayer* p = ready(false)) p->stopAll();
    }
    std::vector<SoundStart> takeStarted() override {
        HostSoundPlayer* p = ready(false);
        return p ? p->takeStarted() : std::vector<SoundStart>{};
    }
    void setLibrary(const std::map<std::string, std::string>& files) override {
        if (HostSoundPlayer* p = ready(false)) {
            p->setLibrary(files);
        } else {
            for (const auto& [name, path] : files) library_[name] = path;
        }
    }
    void poll() override {
        if (HostSoundPlayer* p = ready(false)) p->poll();
    }

private:
    /// The player once the device is open (or known missing); nullptr while
    /// it is still opening, unless `wait`.
    HostSoundPlayer* ready(bool wait) {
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

    std::future<OpenedAudio> opening_;
    std::function<int64_t()> clock_;
    std::unique_ptr<HostSoundPlayer> player_;
    std::map<std::string, std::string> library_;
};

}  // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::create(PlatformOptions options, bool useDefaultDataDir, std::string* error) {
    options.window = true;
    auto fail = [&](const std::string& what) -> std::unique_ptr<SdlPlatform> {
        if (error) *error = what;
        return nullptr;
    };
    // Real touch screens send finger events; the mouse must not send them too.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // On a phone the game is played in landscape only, either way up.
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    // Android's back key comes to the game as a key (the exit popup) rather
    // than closing the activity.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return fail(SDL_GetError());
    // Without controller support the game still plays with keys and touch.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::cerr << "krellbound: no game controller support (" << SDL_GetError() << ")\n";
    // The audio device opens meanwhile (after the other subsystems: SDL's
    // own counts of them are not guarded); a window that fails waits for it
    // before SDL_Quit.
    std::future<OpenedAudio> audio = std::async(std::launch::async, [] {
        OpenedAudio opened;
        opened.player = SdlSoundPlayer::open(&opened.error);
        // SDL keeps per-thread state (its error text) that only it frees, and
        // only for threads it made itself.
        SDL_TLSCleanup();
        return opened;
    });
    if (useDefaultDataDir) {
        if (char* pref = SDL_GetPrefPath("Krellbound", "Krellbound")) {
            options.dataDir = pref;
            SDL_free(pref);
        } else {
            std::cerr << "krellbound: no per-user data folder (" << SDL_GetError()
                      << "); progress is kept until the game closes\n";
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (onPhone()) {
        // A phone's game covers the whole screen, whose size is the device's.
        flags |= SDL_WINDOW_FULLSCREEN;
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) options.screen = {mode.w, mode.h};
    }
    SDL_Window* window = SDL_CreateWindow("Krellbound", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.screen.width, options.screen.height, flags);
    if (!window) {
        std::string why = SDL_GetError();
        audio.get();
        SDL_Quit();
        return fail(why);
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window);
        audio.get();
        SDL_Quit();
        return fail(why);
    }
    return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(options), window, renderer, std::move(audio)));
}

SdlPlatform::SdlPlatform(PlatformOptions options, SDL_Window* window, SDL_Renderer* renderer,
                         std::future<OpenedAudio> audio)
    : HostPlatform(std::move(options), std::make_unique<CurlHttp>()),
      window_(window),
      sdlRenderer_(renderer),
      renderer_(std::make_unique<Renderer>(renderer, HostPlatform::options().fontsDir)) {
    sound_ = std::make_unique<OpeningSoundPlayer>(std::move(audio), [this] { return millis(); });
    nextTick_ = SDL_GetPerformanceCounter();
    // The window may not have the size it asked for; the game sees the one it got.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    resizeWindow(w > 0 && h > 0 ? ScreenSize{w, h} : displaySize());
}

SdlPlatform::~SdlPlatform() {
    for (auto& [instance, pad] : pads_) SDL_GameControllerClose(pad.controller);
    for (auto& [id, joystick] : virtualPads_) SDL_JoystickClose(joystick);
    sound_.reset();
    renderer_.reset();
    SDL_DestroyRenderer(sdlRenderer_);
    SDL_DestroyWindow(window_);
    SDL_EnableScreenSaver();
    SDL_Quit();
}

Point SdlPlatform::toStage(double windowX, double windowY) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return ShowAll::fit(w, h).toStage({windowX, windowY});
}

void SdlPlatform::releaseTouches(std::vector<InputEvent>& out) {
    // Leaving the window must not leave a pad held down.
    const auto held = touches_.fingers();
    for (const auto& [finger, id] : held) {
        touches_.end(finger);
        InputEvent e;
        e.type = InputEvent::Type::TouchEnd;
        e.id = id;
        e.x = touchPoints_[id].x;
        e.y = touchPoints_[id].y;
        out.push_back(e);
    }
    touchPoints_.clear();
}

namespace {

std::optional<kb::PadAxis> padAxisOf(Uint8 axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return kb::PadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return kb::PadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return kb::PadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return kb::PadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return kb::PadAxis::TriggerLeft;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return kb::PadAxis::TriggerRight;
        default:
            return std::nullopt;
    }
}

InputEvent padInput(InputEvent::Type type, int id) {
    InputEvent e;
    e.type = type;
    e.id = id;
    return e;
}

}  // namespace

void SdlPlatform::releasePads(std::vector<InputEvent>& out) {
    for (auto& [instance, pad] : pads_) {
        for (PadButton b : pad.held) {
            InputEvent e = padInput(InputEvent::Type::PadUp, pad.id);
            e.button = b;
            out.push_back(e);
        }
        for (auto [axis, value] : pad.axes) {
            InputEvent e = padInput(InputEvent::Type::PadAxis, pad.id);
            e.axis = axis;
            out.push_back(e);
        }
        pad.held.clear();
        pad.axes.clear();
    }
}

void SdlPlatform::padEvent(const SDL_Event& ev, std::vector<InputEvent>& out) {
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(ev.cdevice.which);
            if (!controller) break;
            const SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (pads_.count(instance)) {  // announced twice (plugged in while SDL starts)
                SDL_GameControllerClose(controller);
                break;
            }
            // The lowest free id, so a pad plugged back in gets its old number.
            int id = 1;
            while (std::any_of(pads_.begin(), pads_.end(), [id](const auto& p) { return p.second.id == id; })) ++id;
            pads_[instance] = Pad{controller, id, {}, {}};
            out.push_back(padInput(InputEvent::Type::PadAdded, id));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(ev.cdevice.which);
            if (it == pads_.end()) break;
            // The game lets go of whatever the pad held when it hears of the removal.
            out.push_back(padInput(InputEvent::Type::PadRemoved, it->second.id));
            SDL_GameControllerClose(it->second.controller);
            pads_.erase(it);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = pads_.find(ev.cbutton.which);
            if (it == pads_.end()) break;
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(ev.cbutton.button));
            auto button = padButtonFromName(name ? name : "");
            if (!button) break;  // guide, stick clicks and paddles do nothing
            const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
            if (down == (it->second.held.count(*button) > 0)) break;  // no change
            if (down)
                it->second.held.insert(*button);
            else
                it->second.held.erase(*button);
            InputEvent e = padInput(down ? InputEvent::Type::PadDown : InputEvent::Type::PadUp, it->second.id);
            e.button = *button;
            out.push_back(e);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = pads_.find(ev.caxis.which);
            auto axis = padAxisOf(ev.caxis.axis);
            if (it == pads_.end() || !axis) break;
            if (ev.caxis.value == 0)
                it->second.axes.erase(*axis);
            else
                it->second.axes[*axis] = ev.caxis.value;
            InputEvent e = padInput(InputEvent::Type::PadAxis, it->second.id);
            e.axis = *axis;
            e.value = ev.caxis.value;
            out.push_back(e);
            break;
        }
        default:
            break;
    }
}

bool SdlPlatform::onPhone() {
    const std::string platform = SDL_GetPlatform();
    return platform == "Android" || platform == "iOS";
}

void SdlPlatform::setActive(bool active, std::vector<InputEvent>& out) {
    // Only changes count: a window that gains focus at start-up was never inactive.
    if (active == focused_) return;
    focused_ = active;
    if (!active) {
        releaseTouches(out);
        releasePads(out);
    }
    InputEvent e;
    e.type = active ? InputEvent::Type::Activate : InputEvent::Type::Deactivate;
    out.push_back(e);
}

bool SdlPlatform::SdlImmersive::supported() const { return std::string(SDL_GetPlatform()) == "Android"; }

void SdlPlatform::SdlImmersive::enter() {
    // SDL's Android activity hides the status and navigation bars (sticky
    // immersive mode) for a full-screen window.
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
}

ScreenSize SdlPlatform::SdlImmersive::size() const {
    ScreenSize s;
    SDL_GetWindowSize(window_, &s.width, &s.height);
    return s;
}

std::vector<InputEvent> SdlPlatform::translate(const SDL_Event& ev) {
    std::vector<InputEvent> out;
    auto plain = [&](InputEvent::Type type) {
        InputEvent e;
        e.type = type;
        out.push_back(e);
    };
    auto key = [&](InputEvent::Type type, int code) {
        InputEvent e;
        e.type = type;
        e.code = code;
        out.push_back(e);
    };
    auto touch = [&](InputEvent::Type type, int id, Point p) {
        InputEvent e;
        e.type = type;
        e.id = id;
        e.x = p.x;
        e.y = p.y;
        out.push_back(e);
    };
    auto fingerPoint = [&](const SDL_TouchFingerEvent& f) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return toStage(f.x * w, f.y * h);
    };

    switch (ev.type) {
        case SDL_QUIT:
            plain(InputEvent::Type::Quit);
            break;
        case SDL_WINDOWEVENT:
            // Only changes count: a window that gains focus at start-up was never inactive.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                setActive(false, out);
            } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                setActive(true, out);
            } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Dragged, maximised or switched to full screen (F11).
                const ScreenSize now{ev.window.data1, ev.window.data2};
                const ScreenSize was = displaySize();
                if (now.width > 0 && now.height > 0 && (now.width != was.width || now.height != was.height)) {
                    InputEvent e;
                    e.type = InputEvent::Type::Resize;
                    e.width = now.width;
                    e.height = now.height;
                    out.push_back(e);
                }
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            // A phone's app going to the background (home key, a call): the
            // window's focus events may come before, after or not at all.
            setActive(false, out);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setActive(true, out);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.repeat) break;  // a held key is one press
            const SDL_Keycode sym = ev.key.keysym.sym;
            if (sym == SDLK_F11) {
                if (ev.type == SDL_KEYDOWN) {
                    fullscreen_ = !fullscreen_;
                    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                }
                break;
            }
            if (int code = virtualKeyCode(sym))
                key(ev.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, code);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            const Point p = toStage(ev.button.x, ev.button.y);
            if (ev.type == SDL_MOUSEBUTTONDOWN) {
                if (touches_.find(kMouse)) break;
                const int id = touches_.begin(kMouse);
                touchPoints_[id] = p;
                touch(InputEvent::Type::TouchBegin, id, p);
            } else if (auto id = touches_.end(kMouse)) {
                touchPoints_.erase(*id);
                touch(InputEvent::Type::TouchEnd, *id, p);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            const TouchIds::Finger finger{static_cast<int64_t>(ev.tfinger.touchId),
                                          static_cast<int64_t>(ev.tfinger.fingerId)};
            const Point p = fingerPoint(ev.tfinger);
            if (ev.type == SDL_FINGERDOWN) {
                if (touches_.find(finger)) break;
                const int id = touches_.begin(finger);
                touchPoints_[id] = p;
                touch(InputEvent::Type::TouchBegin, id, p);
            } else if (auto id = touches_.end(finger)) {
                touchPoints_.erase(*id);
                touch(InputEvent::Type::TouchEnd, *id, p);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            padEvent(ev, out);
            break;
        default:
            break;
    }
    return out;
}

namespace {

SDL_GameControllerAxis sdlAxis(kb::PadAxis axis) {
    switch (axis) {
        case kb::PadAxis::LeftX:
            return SDL_CONTROLLER_AXIS_LEFTX;
        case kb::PadAxis::LeftY:
            return SDL_CONTROLLER_AXIS_LEFTY;
        case kb::PadAxis::RightX:
            return SDL_CONTROLLER_AXIS_RIGHTX;
        case kb::PadAxis::RightY:
            return SDL_CONTROLLER_AXIS_RIGHTY;
        case kb::PadAxis::TriggerLeft:
            return SDL_CONTROLLER_AXIS_TRIGGERLEFT;
        case kb::PadAxis::TriggerRight:
            return SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    }
    return SDL_CONTROLLER_AXIS_INVALID;
}

void detachVirtualPad(SDL_Joystick* joystick) {
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
}

}  // namespace

SDL_Joystick* attachVirtualPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Krellbound virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

bool SdlPlatform::playOnVirtualPad(std::vector<InputEvent> events, std::string* error) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        if (error) *error = "SDL has no game controller support here";
        return false;
    }
    // The run is a check, not a player at the window: its pad is heard even
    // while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    virtualInput_ = std::move(events);
    nextVirtual_ = 0;
    // Pads used without a word of their plugging in are there from the start,
    // so that SDL has opened them before their first press.
    std::set<int> announced;
    for (const InputEvent& e : virtualInput_) {
        if (e.type == InputEvent::Type::PadAdded) announced.insert(e.id);
        if (!announced.count(e.id) && !virtualPads_.count(e.id)) virtualPads_[e.id] = attachVirtualPad();
    }
    return true;
}

void SdlPlatform::feedVirtualPads() {
    while (nextVirtual_ < virtualInput_.size() && virtualInput_[nextVirtual_].frame <= tick()) {
        const InputEvent& e = virtualInput_[nextVirtual_++];
        SDL_Joystick*& pad = virtualPads_[e.id];
        if (e.type == InputEvent::Type::PadRemoved) {
            if (pad) detachVirtualPad(pad);
            virtualPads_.erase(e.id);
            continue;
        }
        if (!pad) pad = attachVirtualPad();  // a pad used before it is announced is plugged in then
        if (!pad) continue;
        if (e.type == InputEvent::Type::PadDown || e.type == InputEvent::Type::PadUp) {
            const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(padButtonName(e.button));
            SDL_JoystickSetVirtualButton(pad, b, e.type == InputEvent::Type::PadDown ? 1 : 0);
        } else if (e.type == InputEvent::Type::PadAxis) {
            SDL_JoystickSetVirtualAxis(pad, sdlAxis(e.axis), static_cast<Sint16>(e.value));
        }
    }
}

std::vector<InputEvent> SdlPlatform::pump() {
    std::vector<InputEvent> events = HostPlatform::pump();
    if (!virtualInput_.empty()) {
        feedVirtualPads();
        SDL_JoystickUpdate();
    }
    SDL_Event ev;
    bool resized = false;
    while (SDL_PollEvent(&ev)) {
        auto more = translate(ev);
        for (const auto& e : more) resized = resized || e.type == InputEvent::Type::Resize;
        events.insert(events.end(), more.begin(), more.end());
    }
    // Not every way out of full screen reports the size it leaves the window
    // at: the window's own size has the last word.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const ScreenSize known = displaySize();
    if (!resized && w > 0 && h > 0 && (w != known.width || h != known.height)) {
        InputEvent e;
        e.type = InputEvent::Type::Resize;
        e.width = w;
        e.height = h;
        events.push_back(e);
    }
    return events;
}

void SdlPlatform::present(Stage& stage) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    if (w <= 0 || h <= 0) return;  // minimised
    renderer_->draw(stage, w, h);
    SDL_RenderPresent(sdlRenderer_);
    if (!presentedOnce_) {
        presentedOnce_ = true;
        markFirstPresent();
    }
}

ScreenSize SdlPlatform::outputSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    if (w <= 0 || h <= 0) return displaySize();
    return {w, h};
}

void SdlPlatform::pace() {
    // In the background there are no frame events, but the window still
    // answers about as often.
    const double rate = frameRate() > 0 ? frameRate() : kTickRate;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const auto period = static_cast<Uint64>(static_cast<double>(frequency) / rate);
    nextTick_ += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= nextTick_) {
        // Late: carry on, but do not race to catch up after a long stall.
        if (now - nextTick_ > 4 * period) nextTick_ = now;
        return;
    }
    SDL_Delay(static_cast<Uint32>((nextTick_ - now) * 1000 / frequency));
    while (SDL_GetPerformanceCounter() < nextTick_) {
    }
}

void SdlPlatform::applyKeepAwake(bool on) {
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

void SdlPlatform::applyOpenUrl(const std::string& url) {
    // Already checked by openUrl. SDL starts the desktop's opener (xdg-open,
    // open, ShellExecute) with the address as one argument, not a shell line.
    if (SDL_OpenURL(url.c_str()) != 0) std::cerr << "krellbound: cannot open " << url << ": " << SDL_GetError() << "\n";
}

}  // namespace kb
