#pragma once
// The six control flags the truck reads every frame. The keyboard, the touch
// pads and the game controllers write them only through setControl, and the
// level start and a focus loss let go of all of them through resetKeys.
// Sources share the flags without arbitration: the last press or release
// from any of them wins.

namespace kb {

/// What a control flag asks the truck to do.
enum class Control { Up, Down, Left, Right, Raise, Lower };

struct ControlFlags {
    bool isUp = false;     ///< accelerate
    bool isDown = false;   ///< reverse
    bool isLeft = false;   ///< tilt left
    bool isRight = false;  ///< tilt right
    bool wPress = false;   ///< raise the barrel
    bool sPress = false;   ///< lower the barrel

    /// The one writer of the flags: holds or lets go of `control`.
    void setControl(Control control, bool held) { flag(control) = held; }

    /// Lets go of every flag, the barrel's too (a key released where no
    /// handler hears it must not keep the truck driving or the barrel turning).
    void resetKeys() {
        for (Control c : {Control::Up, Control::Down, Control::Left, Control::Right, Control::Raise, Control::Lower})
            setControl(c, false);
    }

private:
    bool& flag(Control control) {
        switch (control) {
            case Control::Up:
                return isUp;
            case Control::Down:
                return isDown;
            case Control::Left:
                return isLeft;
            case Control::Right:
                return isRight;
            case Control::Raise:
                return wPress;
            case Control::Lower:
                break;
        }
        return sPress;
    }
};

}  // namespace kb
