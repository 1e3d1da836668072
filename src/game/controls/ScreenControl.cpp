#include "game/controls/ScreenControl.h"

#include "game/controls/HeldInputs.h"
#include "game/state/GameState.h"
#include "game/vehicles/Truck.h"

namespace kb {

// In the order the pads are tested.
const std::array<ScreenControl::Pad, 7> ScreenControl::kPads{{
    {"shoot", &ScreenControl::touchIDT, +1, std::nullopt},
    {"accPedal", &ScreenControl::touchIDA, -1, Control::Up},
    {"backPedal", &ScreenControl::touchIDF, -1, Control::Down},
    {"upPedal", &ScreenControl::touchIDU, +1, Control::Right},
    {"downPedal", &ScreenControl::touchIDD, +1, Control::Left},
    {"sus", &ScreenControl::touchIDS, +1, Control::Raise},
    {"jos", &ScreenControl::touchIDJ, +1, Control::Lower},
}};

ScreenControl::ScreenControl(GameState& game, std::shared_ptr<Clip> view) : game_(game), view_(std::move(view)) {
    game_.platform().setTouchPointMode();
    init();
    removed_ = view_->onRemovedFromStage.connect([this] { deleteG(); });
    // On the desktop the pads would cover the road for a player on the keys
    // or a pad: they hide from a key or pad press until the next touch or
    // mouse press, and go on taking touches while hidden.
    if (game_.held()) {
        view_->visible = game_.held()->pointing();
        pointing_ = game_.held()->onPointingChange.connect([this](bool pointing) { view_->visible = pointing; });
    }
}

// Gone with the game or replaced: only the subscriptions go, the flags are
// no longer this overlay's to change.
ScreenControl::~ScreenControl() { unsubscribe(); }

void ScreenControl::init() {
    for (const Pad& p : kPads) this->*p.id = 0;
    Stage& stage = game_.stage();
    begin_ = stage.onTouchBegin.connect([this](const TouchEvent& t) { TouchStart(t); });
    end_ = stage.onTouchEnd.connect([this](const TouchEvent& t) { TouchEnd(t); });
    // Keep each pad at its design distance from its own edge of the visible screen.
    shiftPads(game_.STAGEOFFSETTO0);
}

void ScreenControl::shiftPads(int dx) {
    for (const Pad& p : kPads)
        if (auto pad = view_->getChildByName(p.name)) pad->x += p.shiftSign * dx;
}

void ScreenControl::deleteG() {
    // The finger holding a pad lifts where the overlay no longer hears it:
    // let go of every held pad now, so no flag stays set after the level.
    for (const Pad& p : kPads) {
        if (this->*p.id == 0) continue;
        this->*p.id = 0;
        if (auto pad = std::dynamic_pointer_cast<Clip>(view_->getChildByName(p.name))) pad->gotoAndStop(1);
        release(p);
    }
    unsubscribe();
}

void ScreenControl::unsubscribe() {
    Stage& stage = game_.stage();
    stage.onTouchBegin.disconnect(begin_);
    stage.onTouchEnd.disconnect(end_);
    if (view_) view_->onRemovedFromStage.disconnect(removed_);
    if (game_.held()) game_.held()->onPointingChange.disconnect(pointing_);
    begin_ = end_ = removed_ = pointing_ = 0;
}

void ScreenControl::TouchStart(const TouchEvent& touch) { take(touch, true); }

void ScreenControl::pressHeld(const std::vector<TouchEvent>& touches) {
    for (const TouchEvent& t : touches) take(t, false);
}

void ScreenControl::take(const TouchEvent& touch, bool fire) {
    for (const Pad& p : kPads) {
        if (!fire && !p.control) continue;
        auto pad = std::dynamic_pointer_cast<Clip>(view_->getChildByName(p.name));
        if (!pad || !pad->hitTestPoint(touch.x, touch.y) || this->*p.id != 0) continue;
        press(p);
        pad->gotoAndStop(2);
        this->*p.id = touch.id;
    }
}

void ScreenControl::TouchEnd(const TouchEvent& touch) {
    for (const Pad& p : kPads) {
        if (this->*p.id != touch.id) continue;
        this->*p.id = 0;
        if (auto pad = std::dynamic_pointer_cast<Clip>(view_->getChildByName(p.name))) pad->gotoAndStop(1);
        release(p);
    }
}

void ScreenControl::press(const Pad& pad) {
    if (pad.control)
        game_.setControl(*pad.control, true);
    else if (game_.masina)
        game_.masina->shoot();
}

void ScreenControl::release(const Pad& pad) {
    if (pad.control) game_.setControl(*pad.control, false);
}

}  // namespace kb
