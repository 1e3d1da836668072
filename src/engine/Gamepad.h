#pragma once
// Game controllers as the game sees them: buttons and axes named as SDL's
// game controller API names them, so a recorded run reads the same whatever
// pad was plugged in. Pads are told apart by an id from 1.
#include <optional>
#include <string_view>

namespace kb {

enum class PadButton { A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, DpUp, DpDown, DpLeft, DpRight };
enum class PadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };

/// Axis values run from -32768 to 32767 (triggers from 0 to 32767).
constexpr int kPadAxisMin = -32768;
constexpr int kPadAxisMax = 32767;

/// One controller notification. `button` is meaningful for a press or a
/// release, `axis` and `value` for an axis move; `pad` for all of them.
struct PadEvent {
    int pad = 1;
    PadButton button = PadButton::A;
    PadAxis axis = PadAxis::LeftX;
    int value = 0;
};

/// "a", "b", "x", "y", "back", "start", "leftshoulder", "rightshoulder",
/// "dpup", "dpdown", "dpleft", "dpright".
const char* padButtonName(PadButton button);
std::optional<PadButton> padButtonFromName(std::string_view name);
/// "leftx", "lefty", "rightx", "righty", "triggerleft", "triggerright".
const char* padAxisName(PadAxis axis);
std::optional<PadAxis> padAxisFromName(std::string_view name);

}  // namespace kb
