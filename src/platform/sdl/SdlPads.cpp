// The window's game controllers: SDL's controller events as pad events, a
// pad's held buttons and sticks let go when the window loses the focus, and
// SDL's virtual controllers for runs that play pad events (--virtual-pad).
#include <algorithm>
#include <optional>
#include <set>

#include "platform/sdl/SdlPlatform.h"

namespace kb {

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

}  // namespace kb
