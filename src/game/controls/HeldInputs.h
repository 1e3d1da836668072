#pragma once
// What the player holds down right now, heard from the stage at all times
// (in the menus too, where no level handler listens): the keys and the touch
// points, so that a level starting under a held key or finger drives at once.
// It also follows which hands are in use: a key or a game controller hides
// the touch pads until the next touch or mouse press on the stage.
#include <map>
#include <set>
#include <vector>

#include "engine/Display.h"

namespace kb {

class HeldInputs {
public:
    explicit HeldInputs(Stage& stage);
    ~HeldInputs();
    HeldInputs(const HeldInputs&) = delete;
    HeldInputs& operator=(const HeldInputs&) = delete;

    /// The key codes down now.
    const std::set<int>& keys() const { return keys_; }
    /// The touch points down now, where each began, oldest first.
    std::vector<TouchEvent> touches() const;
    /// Whether the player last pressed the screen (a finger or the mouse)
    /// rather than a key or a pad button; true until the first of either.
    bool pointing() const { return pointing_; }
    /// Emitted with the new value when pointing() changes.
    Signal<bool> onPointingChange;

private:
    void setPointing(bool pointing);

    Stage& stage_;
    std::set<int> keys_;
    std::map<int, std::pair<long, TouchEvent>> touches_;  ///< by id: order of arrival, the touch
    long arrivals_ = 0;
    bool pointing_ = true;
    Connection keyDown_ = 0, keyUp_ = 0, touchBegin_ = 0, touchEnd_ = 0, padDown_ = 0, padAxis_ = 0, deactivate_ = 0;
};

}  // namespace kb
