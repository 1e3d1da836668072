#pragma once
// One input event as the runner delivers it to the stage, whether it came
// from the window or from a replayed input file. The same record is written
// by --record, so a run recorded in a window replays headless.
#include <cstdint>
#include <string>

#include "engine/Gamepad.h"

namespace kb {

struct InputEvent {
    enum class Type {
        KeyDown,     ///< code
        KeyUp,       ///< code
        TouchBegin,  ///< id, x, y (touch id 1 also presses the pointer)
        TouchEnd,    ///< id, x, y (touch id 1 also releases the pointer)
        Click,       ///< target, or x, y
        Back,        ///< the device back key, pressed and released
        Deactivate,
        Activate,
        NetworkChange,
        Quit,
        PadDown,     ///< id (the pad), button
        PadUp,       ///< id, button
        PadAxis,     ///< id, axis, value
        PadAdded,    ///< id
        PadRemoved,  ///< id
        Resize,      ///< width, height: the window's new size in pixels
        /// seed: the random seed of the run that was recorded; taken when a
        /// run starts (unless --seed), never delivered to the game
        Seed,
    };

    int64_t frame = 0;  ///< the tick before whose frame event it is delivered
    Type type = Type::KeyDown;
    int code = 0;
    int id = 0;
    double x = 0;
    double y = 0;
    std::string target;  ///< Click: the name of a shown object; empty: use x, y
    PadButton button = PadButton::A;
    kb::PadAxis axis = kb::PadAxis::LeftX;
    int value = 0;      ///< PadAxis: -32768..32767
    int width = 0;      ///< Resize
    int height = 0;     ///< Resize
    uint64_t seed = 0;  ///< Seed
};

/// pad_down, pad_up, pad_axis, pad_added, pad_removed.
inline bool isPadEvent(InputEvent::Type type) {
    using T = InputEvent::Type;
    return type == T::PadDown || type == T::PadUp || type == T::PadAxis || type == T::PadAdded || type == T::PadRemoved;
}

}  // namespace kb
