#pragma once
// Game controllers into the shared control flags, like the keys and the
// touch pads: the left stick and the D-pad drive (up, down) and tilt (left,
// right), the shoulders or the right stick raise and lower the barrel, A or
// the right trigger fires once per press, Start pauses and B is the back key.
// Off the road (menus, the pause screen, the exit popup) the D-pad, the
// left stick and A move and press the menu focus instead.
//
// Any number of pads can drive at once. Each pad lets go of what it holds
// by its own release, and a pad unplugged while held lets go of all of it.
#include <map>
#include <set>

#include "engine/Display.h"
#include "game/state/ControlFlags.h"

namespace kb {

class GameState;

class Gamepads {
public:
    explicit Gamepads(GameState& game);
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    /// Holds every control flag that some pad holds down now (a level
    /// starting under a held stick or button drives at once).
    void holdWhatIsHeld();

    /// Pads heard of (plugged in, or pressed without a word of it) and not unplugged.
    int connected() const { return static_cast<int>(pads_.size()); }

    /// A stick counts as pushed past this, and as let go again below kRelease.
    static constexpr int kPush = 16000;
    static constexpr int kRelease = 12000;

    /// What a pad holds down, one bit per control flag: isUp, isDown, isLeft,
    /// isRight, wPress, sPress.
    enum Hold : unsigned { Up = 1, Down = 2, Left = 4, Right = 8, Raise = 16, Lower = 32 };

private:
    struct Pad {
        std::set<PadButton> buttons;
        std::map<PadAxis, int> axes;
        unsigned holds = 0;
        bool triggerHeld = false;
    };

    /// Whether a level is being played (else the menus take the pad).
    bool driving() const;
    void buttonDown(const PadEvent& e);
    void buttonUp(const PadEvent& e);
    void axisMoved(const PadEvent& e);
    void removed(const PadEvent& e);
    /// Works out what the pad holds now and applies what changed.
    void update(Pad& pad);
    void setFlag(unsigned hold, bool on);
    void fire();

    GameState& game_;
    std::map<int, Pad> pads_;
    Connection down_ = 0, up_ = 0, axis_ = 0, added_ = 0, removed_ = 0;
};

}  // namespace kb
