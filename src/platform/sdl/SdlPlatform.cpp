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

#include "platform/host/RecordingSoundPlayer.h"
#include "platform/sdl/FirstPresentMark.h"
#include "platform/sdl/OpeningSoundPlayer.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/SdlSoundPlayer.h"
#include "platform/sdl/ShowAll.h"

namespace kb {

namespace {

// The mouse takes its touch id from the same pool as the fingers, under a
// device number no real touch device has (SDL gives that one to the
// touch events it makes up from the mouse, which are ignored).
const TouchIds::Finger kMouse{static_cast<int64_t>(SDL_MOUSE_TOUCHID), 0};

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
    std::future<OpenedAudio> audio = openAudioDevice();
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
