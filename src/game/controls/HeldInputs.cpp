/*
 * Mirrors the stage's key and touch events into two collections that can be read at any moment,
 * and tracks whether the last press was on the screen. The handlers capture this, so the
 * destructor disconnects each one and the stage must outlive the object. Losing activation empties
 * both collections but leaves the pointing state alone.
 */
#include "game/controls/HeldInputs.h"

#include <algorithm>
#include <cstdlib>

#include "game/controls/Gamepads.h"

namespace kb {

HeldInputs::HeldInputs(Stage& stage) : stage_(stage) {
    keyDown_ = stage_.onKeyDown.connect([this](int code) {
        keys_.insert(code);
        // The back key is a phone's too, and says nothing of a keyboard.
        if (code != keys::Back) setPointing(false);
    });
    keyUp_ = stage_.onKeyUp.connect([this](int code) { keys_.erase(code); });
    touchBegin_ = stage_.onTouchBegin.connect([this](const TouchEvent& t) {
        touches_[t.id] = {++arrivals_, t};
        setPointing(true);
    });
    touchEnd_ = stage_.onTouchEnd.connect([this](const TouchEvent& t) { touches_.erase(t.id); });
    padDown_ = stage_.onPadDown.connect([this](const PadEvent&) { setPointing(false); });
    padAxis_ = stage_.onPadAxis.connect([this](const PadEvent& e) {
        // Small stick movements don't count as use of the pad: 9000 changes nothing, while -20000
        // ends pointing.
        if (std::abs(e.value) > Gamepads::kPush) setPointing(false);
    });
    // Whatever is let go while the game is away is never heard.
    deactivate_ = stage_.onDeactivate.connect([this] {
        keys_.clear();
        touches_.clear();
    });
}

HeldInputs::~HeldInputs() {
    stage_.onKeyDown.disconnect(keyDown_);
    stage_.onKeyUp.disconnect(keyUp_);
    stage_.onTouchBegin.disconnect(touchBegin_);
    stage_.onTouchEnd.disconnect(touchEnd_);
    stage_.onPadDown.disconnect(padDown_);
    stage_.onPadAxis.disconnect(padAxis_);
    stage_.onDeactivate.disconnect(deactivate_);
}

std::vector<TouchEvent> HeldInputs::touches() const {
    std::vector<std::pair<long, TouchEvent>> held;
    for (const auto& [id, t] : touches_) held.push_back(t);
    // The map is ordered by touch id, which need not follow arrival, so the arrival number
    // decides.
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TouchEvent> out;
    for (const auto& h : held) out.push_back(h.second);
    return out;
}

void HeldInputs::setPointing(bool pointing) {
    if (pointing == pointing_) return;
    // Stored before the emit, so a handler that calls pointing() already gets the new value.
    pointing_ = pointing;
    onPointingChange.emit(pointing);
}

}  // namespace kb
