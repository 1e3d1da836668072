#pragma once
// The touch overlay: seven pads, each held by its own finger, writing the
// same control flags as the keyboard; the fire pad fires at once.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "game/state/ControlFlags.h"

namespace kb {

class GameState;

class ScreenControl {
public:
    /// Binds the logic to the overlay `view` ("ScreenControl", already shown)
    /// and runs its first-show set-up: touch-point mode, init, deleteG on removal.
    ScreenControl(GameState& game, std::shared_ptr<Clip> view);
    ~ScreenControl();
    ScreenControl(const ScreenControl&) = delete;
    ScreenControl& operator=(const ScreenControl&) = delete;

    void init();
    void TouchStart(const TouchEvent& touch);
    void TouchEnd(const TouchEvent& touch);
    /// Fingers already down as the level starts: each presses the holding
    /// pads under the point where it came down, as if it had begun there now
    /// (the fire pad waits for a touch of its own).
    void pressHeld(const std::vector<TouchEvent>& touches);
    /// The visible screen's left edge moved by `dx` stage units: every pad
    /// keeps its distance from its own edge, as init() placed it.
    void shiftPads(int dx);
    /// The overlay left the stage: let go of every held pad (frame 1, its
    /// flag cleared) and drop every subscription.
    void deleteG();

    // Touch-point id holding each pad; 0 means free.
    double touchIDA = 0, touchIDF = 0, touchIDU = 0, touchIDD = 0, touchIDS = 0, touchIDJ = 0, touchIDT = 0;

private:
    struct Pad {
        const char* name;
        double ScreenControl::*id;
        int shiftSign;                   ///< +1: x + STAGEOFFSETTO0, -1: x - STAGEOFFSETTO0
        std::optional<Control> control;  ///< the flag the pad holds; none: it fires
    };
    static const std::array<Pad, 7> kPads;
    void unsubscribe();
    void take(const TouchEvent& touch, bool fire);
    void press(const Pad& pad);
    void release(const Pad& pad);

    GameState& game_;
    std::shared_ptr<Clip> view_;
    Connection begin_ = 0, end_ = 0, removed_ = 0, pointing_ = 0;
};

}  // namespace kb
