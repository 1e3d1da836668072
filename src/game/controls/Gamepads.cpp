#include "game/controls/Gamepads.h"

#include <cstdlib>

#include "game/controls/MenuFocus.h"
#include "game/state/GameState.h"
#include "game/vehicles/Truck.h"

namespace kb {
namespace {

struct ButtonHold {
    PadButton button;
    unsigned hold;
};

// The buttons that hold a control down (A, B and Start act once per press).
constexpr ButtonHold kButtonHolds[] = {
    {PadButton::DpUp, Gamepads::Up},
    {PadButton::DpDown, Gamepads::Down},
    {PadButton::DpLeft, Gamepads::Left},
    {PadButton::DpRight, Gamepads::Right},
    {PadButton::RightShoulder, Gamepads::Raise},
    {PadButton::LeftShoulder, Gamepads::Lower},
};

struct HoldControl {
    unsigned hold;
    Control control;
};

// The control flag each hold bit stands for.
constexpr HoldControl kHoldControls[] = {
    {Gamepads::Up, Control::Up},       {Gamepads::Down, Control::Down},   {Gamepads::Left, Control::Left},
    {Gamepads::Right, Control::Right}, {Gamepads::Raise, Control::Raise}, {Gamepads::Lower, Control::Lower},
};

/// A stick direction with its hysteresis: pushed past kPush, held until
/// back under kRelease.
bool stickHolds(int value, int sign, bool wasHeld) {
    // The sign folds both directions into one test: -17000 with sign -1 gives 17000, past kPush. A
    // value of 13000 keeps an existing hold but does not start one.
    const int along = value * sign;
    return wasHeld ? along > Gamepads::kRelease : along > Gamepads::kPush;
}

}  // namespace

Gamepads::Gamepads(GameState& game) : game_(game) {
    Stage& stage = game_.stage();
    down_ = stage.onPadDown.connect([this](const PadEvent& e) { buttonDown(e); });
    up_ = stage.onPadUp.connect([this](const PadEvent& e) { buttonUp(e); });
    axis_ = stage.onPadAxis.connect([this](const PadEvent& e) { axisMoved(e); });
    added_ = stage.onPadAdded.connect([this](const PadEvent& e) { pads_[e.pad]; });
    removed_ = stage.onPadRemoved.connect([this](const PadEvent& e) { removed(e); });
}

// The handlers capture this object, so they must leave the stage with it. The stage is reached
// through game_, which therefore has to outlive this object.
Gamepads::~Gamepads() {
    Stage& stage = game_.stage();
    stage.onPadDown.disconnect(down_);
    stage.onPadUp.disconnect(up_);
    stage.onPadAxis.disconnect(axis_);
    stage.onPadAdded.disconnect(added_);
    stage.onPadRemoved.disconnect(removed_);
}

bool Gamepads::driving() const { return game_.levelRunning() && !game_.pauzaOn && !game_.exitScreenPop; }

void Gamepads::fire() {
    if (game_.masina) game_.masina->shoot();
}

void Gamepads::buttonDown(const PadEvent& e) {
    Pad& pad = pads_[e.pad];
    if (!pad.buttons.insert(e.button).second) return;  // already down
    switch (e.button) {
        case PadButton::A:
            if (driving())
                fire();
            else if (game_.menus())
                game_.menus()->press();
            break;
        case PadButton::B:
            game_.onBackBtn(keys::Back);
            break;
        case PadButton::Start:
            // Pauses and resumes a level; in the menus it presses like A.
            if (game_.levelRunning() && !game_.exitScreenPop)
                game_.togglePause();
            else if (game_.menus())
                game_.menus()->press();
            break;
        default:
            break;
    }
    update(pad);
}

void Gamepads::buttonUp(const PadEvent& e) {
    Pad& pad = pads_[e.pad];
    // A release whose press was not recorded changes nothing.
    if (!pad.buttons.erase(e.button)) return;
    update(pad);
}

void Gamepads::axisMoved(const PadEvent& e) {
    Pad& pad = pads_[e.pad];
    pad.axes[e.axis] = e.value;
    if (e.axis == PadAxis::TriggerRight) {
        // Once per pull: the trigger must come most of the way back first.
        if (!pad.triggerHeld && e.value > kPush) {
            // Set even when not driving, so a trigger pulled in a menu does not fire once the
            // level starts. It fires above 16000 and is ready again only below 6000.
            pad.triggerHeld = true;
            if (driving()) fire();
        } else if (pad.triggerHeld && e.value < kRelease / 2) {
            pad.triggerHeld = false;
        }
    }
    update(pad);
}

void Gamepads::removed(const PadEvent& e) {
    auto it = pads_.find(e.pad);
    if (it == pads_.end()) return;
    Pad& pad = it->second;
    // With no inputs left, update sees each held bit as released and clears its flag. The erase
    // must come last, because pad refers to the map entry.
    pad.buttons.clear();
    pad.axes.clear();
    update(pad);
    pads_.erase(it);
}

void Gamepads::update(Pad& pad) {
    unsigned holds = 0;
    for (const ButtonHold& b : kButtonHolds)
        if (pad.buttons.count(b.button)) holds |= b.hold;
    auto axis = [&](PadAxis a) {
        auto it = pad.axes.find(a);
        return it == pad.axes.end() ? 0 : it->second;
    };
    // Stick up is negative, as on every pad.
    auto stick = [&](PadAxis a, int sign, unsigned hold) {
        if (stickHolds(axis(a), sign, pad.holds & hold)) holds |= hold;
    };
    stick(PadAxis::LeftY, -1, Up);
    stick(PadAxis::LeftY, +1, Down);
    stick(PadAxis::LeftX, -1, Left);
    stick(PadAxis::LeftX, +1, Right);
    stick(PadAxis::RightY, -1, Raise);
    stick(PadAxis::RightY, +1, Lower);

    const unsigned pressed = holds & ~pad.holds;
    const unsigned released = pad.holds & ~holds;
    pad.holds = holds;
    // A release always lets go of its flag, wherever the game is, so nothing
    // stays held; a press drives only on the road and moves the focus elsewhere.
    for (unsigned h = Up; h <= Lower; h <<= 1) {
        if (released & h) setFlag(h, false);
        if (!(pressed & h)) continue;
        if (driving()) {
            setFlag(h, true);
        } else if (game_.menus()) {
            if (h == Up) game_.menus()->move(MenuFocus::Direction::Up);
            if (h == Down) game_.menus()->move(MenuFocus::Direction::Down);
            if (h == Left) game_.menus()->move(MenuFocus::Direction::Left);
            if (h == Right) game_.menus()->move(MenuFocus::Direction::Right);
        }
    }
}

void Gamepads::holdWhatIsHeld() {
    for (const auto& [id, pad] : pads_)
        for (unsigned h = Up; h <= Lower; h <<= 1)
            if (pad.holds & h) setFlag(h, true);
}

void Gamepads::setFlag(unsigned hold, bool on) {
    for (const HoldControl& h : kHoldControls)
        if (h.hold == hold) game_.setControl(h.control, on);
}

}  // namespace kb
