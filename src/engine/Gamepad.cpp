/*
 * Translates pad buttons and axes to text names and back. Two constant tables hold the pairs, and
 * one pair of templates searches them in either direction, so both directions agree on the
 * spelling.
 */
#include "engine/Gamepad.h"

#include <array>
#include <utility>

namespace kb {
namespace {

// The size must equal the number of rows. With a larger one the spare rows would hold a null name,
// which valueIn would compare against a string_view.
constexpr std::array<std::pair<PadButton, const char*>, 12> kButtons{{
    {PadButton::A, "a"},
    {PadButton::B, "b"},
    {PadButton::X, "x"},
    {PadButton::Y, "y"},
    {PadButton::Back, "back"},
    {PadButton::Start, "start"},
    {PadButton::LeftShoulder, "leftshoulder"},
    {PadButton::RightShoulder, "rightshoulder"},
    {PadButton::DpUp, "dpup"},
    {PadButton::DpDown, "dpdown"},
    {PadButton::DpLeft, "dpleft"},
    {PadButton::DpRight, "dpright"},
}};

constexpr std::array<std::pair<PadAxis, const char*>, 6> kAxes{{
    {PadAxis::LeftX, "leftx"},
    {PadAxis::LeftY, "lefty"},
    {PadAxis::RightX, "rightx"},
    {PadAxis::RightY, "righty"},
    {PadAxis::TriggerLeft, "triggerleft"},
    {PadAxis::TriggerRight, "triggerright"},
}};

template <class E, size_t N>
const char* nameIn(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (auto [v, name] : table)
        if (v == value) return name;
    // No row is named "?", so a value missing from the table does not convert back.
    return "?";
}

template <class E, size_t N>
std::optional<E> valueIn(const std::array<std::pair<E, const char*>, N>& table, std::string_view name) {
    // The match is exact and case-sensitive: "dpup" is found, "DpUp" gives nullopt.
    for (auto [v, n] : table)
        if (name == n) return v;
    return std::nullopt;
}

}  // namespace

const char* padButtonName(PadButton button) { return nameIn(kButtons, button); }
std::optional<PadButton> padButtonFromName(std::string_view name) { return valueIn(kButtons, name); }
const char* padAxisName(PadAxis axis) { return nameIn(kAxes, axis); }
std::optional<PadAxis> padAxisFromName(std::string_view name) { return valueIn(kAxes, name); }

}  // namespace kb
