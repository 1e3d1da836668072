/*
 * Converts input events to and from JSON text, one object per line, and plays them into a Stage.
 * Reading goes from loadInputScript through parseInputScript to parseOrThrow, which checks each
 * field for its type and range; formatInputEvent writes the same field names back. deliverToStage
 * turns one event into calls or signals on the stage, and looks up a click's named target in the
 * display tree at that moment. Apart from the constant name table, no state is kept between calls.
 */
#include "platform/InputScript.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "engine/TextFile.h"

namespace kb {
namespace {

using Type = InputEvent::Type;
using nlohmann::json;

// Used in both directions, so reading and writing agree on the names. A type without an entry
// would be written as "?", which the parser refuses as unknown.
constexpr std::array<std::pair<Type, const char*>, 17> kTypeNames{{
    {Type::KeyDown, "key_down"},
    {Type::KeyUp, "key_up"},
    {Type::TouchBegin, "touch_begin"},
    {Type::TouchEnd, "touch_end"},
    {Type::Click, "click"},
    {Type::Back, "back"},
    {Type::Deactivate, "deactivate"},
    {Type::Activate, "activate"},
    {Type::NetworkChange, "network_change"},
    {Type::Quit, "quit"},
    {Type::PadDown, "pad_down"},
    {Type::PadUp, "pad_up"},
    {Type::PadAxis, "pad_axis"},
    {Type::PadAdded, "pad_added"},
    {Type::PadRemoved, "pad_removed"},
    {Type::Resize, "resize"},
    {Type::Seed, "seed"},
}};

/// The largest window side a resize may give, as --screen allows.
constexpr int64_t kMaxWindowSide = 16384;

// Carries only what is wrong with a line. The public parsers catch it and throw InputError, with
// the source and line number added where they are known.
struct LineError {
    std::string what;
};

// Returns a whole number within min and max, both included, or throws. A value written as 3.0 is
// refused, because the JSON library stores it as floating point. max must not be negative, since
// it is compared as unsigned below.
int64_t integerField(const json& j, const char* key, int64_t min, int64_t max) {
    auto it = j.find(key);
    if (it == j.end()) throw LineError{std::string("missing \"") + key + "\""};
    if (!it->is_number_integer()) throw LineError{std::string("\"") + key + "\" must be a whole number"};
    // Checked before the conversion to int64_t: 9223372036854775808 (2^63) would turn negative
    // there and be reported as too small.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(max))
        throw LineError{std::string("\"") + key + "\" is too large"};
    const auto v = it->get<int64_t>();
    if (v < min) throw LineError{std::string("\"") + key + "\" must be at least " + std::to_string(min)};
    if (v > max) throw LineError{std::string("\"") + key + "\" is too large"};
    return v;
}

// Takes whole numbers as well as fractions, so both 12 and 12.5 are valid coordinates.
double numberField(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw LineError{std::string("missing \"") + key + "\""};
    if (!it->is_number() || !std::isfinite(it->get<double>()))
        throw LineError{std::string("\"") + key + "\" must be a number"};
    return it->get<double>();
}

std::string stringField(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw LineError{std::string("missing \"") + key + "\""};
    if (!it->is_string()) throw LineError{std::string("\"") + key + "\" must be a string"};
    return it->get<std::string>();
}

// A pad event may leave out its pad: a file written by hand for one pad.
int padId(const json& j) { return j.contains("id") ? static_cast<int>(integerField(j, "id", 1, INT32_MAX)) : 1; }

// Reads the frame and type first, then the fields that type needs. Other fields are ignored, so an
// "x" on a key_down does no harm. Fields of the event that the type does not use keep their
// defaults.
InputEvent parseOrThrow(const std::string& line) {
    json j = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) throw LineError{"not valid JSON"};
    if (!j.is_object()) throw LineError{"not a JSON object"};
    InputEvent e;
    // Frames count from 1. The upper bound of half the int64_t range leaves room to add to a frame
    // number without overflow.
    e.frame = integerField(j, "frame", 1, INT64_MAX / 2);
    auto type = j.find("type");
    if (type == j.end()) throw LineError{"missing \"type\""};
    if (!type->is_string()) throw LineError{"\"type\" must be a string"};
    bool known = false;
    // The names are distinct, so at most one entry matches.
    for (auto [t, name] : kTypeNames)
        if (*type == name) {
            e.type = t;
            known = true;
        }
    if (!known) throw LineError{"unknown type \"" + type->get<std::string>() + "\""};

    switch (e.type) {
        case Type::KeyDown:
        case Type::KeyUp:
            e.code = static_cast<int>(integerField(j, "code", 0, INT32_MAX));
            break;
        case Type::TouchBegin:
        case Type::TouchEnd:
            e.id = static_cast<int>(integerField(j, "id", 1, INT32_MAX));
            e.x = numberField(j, "x");
            e.y = numberField(j, "y");
            break;
        case Type::Click:
            // A target wins over coordinates: if both are given, x and y are not read and stay 0.
            // Without a target, one coordinate alone is an error, because numberField throws for
            // the missing one.
            if (auto target = j.find("target"); target != j.end()) {
                if (!target->is_string() || target->get<std::string>().empty())
                    throw LineError{"\"target\" must be the name of a display object"};
                e.target = target->get<std::string>();
            } else if (j.contains("x") || j.contains("y")) {
                e.x = numberField(j, "x");
                e.y = numberField(j, "y");
            } else {
                throw LineError{"a click needs \"target\" or \"x\" and \"y\""};
            }
            break;
        case Type::PadDown:
        case Type::PadUp: {
            e.id = padId(j);
            const std::string name = stringField(j, "button");
            auto button = padButtonFromName(name);
            if (!button) throw LineError{"unknown pad button \"" + name + "\""};
            e.button = *button;
            break;
        }
        case Type::PadAxis: {
            e.id = padId(j);
            const std::string name = stringField(j, "axis");
            auto axis = padAxisFromName(name);
            if (!axis) throw LineError{"unknown pad axis \"" + name + "\""};
            e.axis = *axis;
            e.value = static_cast<int>(integerField(j, "value", kPadAxisMin, kPadAxisMax));
            break;
        }
        case Type::PadAdded:
        case Type::PadRemoved:
            // Unlike the button and axis events, adding or removing a pad must name its id; there
            // is no default of 1 here.
            e.id = static_cast<int>(integerField(j, "id", 1, INT32_MAX));
            break;
        case Type::Resize:
            e.width = static_cast<int>(integerField(j, "width", 1, kMaxWindowSide));
            e.height = static_cast<int>(integerField(j, "height", 1, kMaxWindowSide));
            break;
        case Type::Seed: {
            // Any seed --seed takes, up to 2^64 - 1.
            auto it = j.find("seed");
            if (it == j.end()) throw LineError{"missing \"seed\""};
            // Negative and fractional numbers fail this test. So does a whole number above 2^64 -
            // 1, which the JSON library stores as floating point.
            if (!it->is_number_unsigned()) throw LineError{"\"seed\" must be a whole number from 0 up"};
            e.seed = it->get<uint64_t>();
            break;
        }
        // Back, deactivate, activate, network_change and quit carry nothing beyond frame and type.
        default:
            break;
    }
    return e;
}

// The carriage return counts as blank because getline leaves it in place on lines that end in CR
// LF.
bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

const char* inputTypeName(InputEvent::Type type) {
    for (auto [t, name] : kTypeNames)
        if (t == type) return name;
    return "?";
}

// For a single line without a known source, so the message has no line number.
InputEvent parseInputLine(const std::string& line) {
    try {
        return parseOrThrow(line);
    } catch (const LineError& e) {
        throw InputError(e.what);
    }
}

// Returns the events in file order without comparing their frame numbers. The first bad line
// throws, so a caller gets the whole script or nothing.
std::vector<InputEvent> parseInputScript(std::istream& in, const std::string& source) {
    std::vector<InputEvent> events;
    std::string line;
    // Blank lines are skipped but still counted, so the number in an error matches the one an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        if (blank(line)) continue;
        try {
            events.push_back(parseOrThrow(line));
        } catch (const LineError& e) {
            throw InputError(source + ": line " + std::to_string(number) + ": " + e.what);
        }
    }
    return events;
}

std::vector<InputEvent> loadInputScript(const std::string& path) {
    std::string text, error;
    if (!readTextFile(path, text, error)) throw InputError(path + ": " + error);
    std::istringstream in(text);
    return parseInputScript(in, path);
}

namespace {

/// `within`: only an object whose bounds reach into that area counts.
DisplayObject* topmostShown(DisplayObject& object, const std::string& name, const Rect* within) {
    // A hidden or absent object ends the search for its whole subtree, since its children are not
    // shown either.
    if (!object.visible || !object.presentInParent()) return nullptr;
    if (Container* container = object.asContainer()) {
        // Children draw over their parent, later children over earlier ones.
        const auto& children = container->children();
        // Runs from the last child to the first and returns at the first match, so of two objects
        // with the same name the one drawn on top is found.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (DisplayObject* found = topmostShown(**it, name, within)) return found;
    }
    // Tested after the children, so a descendant wins over a parent of the same name.
    if (object.name != name) return nullptr;
    // An object wholly outside the area is passed over and the search goes on, so one of the same
    // name further down can still be found.
    if (within && object.getBounds(nullptr).intersection(*within).empty) return nullptr;
    return &object;
}

}  // namespace

DisplayObject* findShownObject(Container& root, const std::string& name) { return topmostShown(root, name, nullptr); }

// Considers objects that reach into the stage's shown area and sets box to the part inside it. box
// is left alone when nothing is found.
DisplayObject* findClickTarget(Stage& stage, const std::string& name, Rect* box) {
    DisplayObject* target = topmostShown(stage.root(), name, &stage.shownArea);
    if (target && box) *box = target->getBounds(nullptr).intersection(stage.shownArea);
    return target;
}

// Returns false in one case, a click whose named target is not shown; problem, if given, then says
// so and nothing is clicked.
bool deliverToStage(Stage& stage, const InputEvent& e, std::string* problem) {
    switch (e.type) {
        case Type::KeyDown:
            stage.keyDown(e.code);
            break;
        case Type::KeyUp:
            stage.keyUp(e.code);
            break;
        case Type::TouchBegin:
            stage.touchBegin({e.id, e.x, e.y});
            if (e.id == 1) stage.pointerDown(e.x, e.y);  // the first touch is also the pointer
            break;
        case Type::TouchEnd:
            stage.touchEnd({e.id, e.x, e.y});
            if (e.id == 1) stage.pointerUp(e.x, e.y);
            break;
        case Type::Click: {
            double x = e.x, y = e.y;
            if (!e.target.empty()) {
                Rect bounds;
                if (!findClickTarget(stage, e.target, &bounds)) {
                    if (problem) *problem = "no object named '" + e.target + "' shown on the screen to click";
                    return false;
                }
                // The middle of the visible part, not of the whole object. If the shown area
                // starts at 0 and the object spans x from -60 to 40, the box is 0 to 40 and the
                // click lands at 20; the object's own centre, -10, would be off the screen.
                x = bounds.x + bounds.width / 2;
                y = bounds.y + bounds.height / 2;
            }
            stage.click(x, y);
            break;
        }
        case Type::Back:
            // One back event stands for the whole key stroke, so the release follows at once.
            stage.keyDown(keys::Back);
            stage.keyUp(keys::Back);
            break;
        case Type::Deactivate:
            stage.onDeactivate.emit();
            break;
        case Type::Activate:
            stage.onActivate.emit();
            break;
        case Type::NetworkChange:
            stage.onNetworkChange.emit();
            break;
        case Type::PadDown:
        case Type::PadUp:
        case Type::PadAxis:
        case Type::PadAdded:
        case Type::PadRemoved: {
            // Filled in the same way for all five pad types; a field the type does not use holds
            // the event's default, such as value 0 for a button.
            PadEvent pad;
            pad.pad = e.id;
            pad.button = e.button;
            pad.axis = e.axis;
            pad.value = e.value;
            if (e.type == Type::PadDown) stage.onPadDown.emit(pad);
            if (e.type == Type::PadUp) stage.onPadUp.emit(pad);
            if (e.type == Type::PadAxis) stage.onPadAxis.emit(pad);
            if (e.type == Type::PadAdded) stage.onPadAdded.emit(pad);
            if (e.type == Type::PadRemoved) stage.onPadRemoved.emit(pad);
            break;
        }
        // These do nothing on the stage but still count as delivered, so whoever runs the stage
        // has to act on them itself.
        case Type::Quit:
        case Type::Resize:
        case Type::Seed:
            break;
    }
    return true;
}

// Gives one line without a line break, which parseInputLine can read back. The JSON library sorts
// the keys, so a key press on frame 12 becomes {"code":65,"frame":12,"type":"key_down"}.
std::string formatInputEvent(const InputEvent& e) {
    json j = {{"frame", e.frame}, {"type", inputTypeName(e.type)}};
    switch (e.type) {
        case Type::KeyDown:
        case Type::KeyUp:
            j["code"] = e.code;
            break;
        case Type::TouchBegin:
        case Type::TouchEnd:
            j["id"] = e.id;
            j["x"] = e.x;
            j["y"] = e.y;
            break;
        case Type::Click:
            // Writes either the target or the coordinates, following the same preference as the
            // parser.
            if (!e.target.empty()) {
                j["target"] = e.target;
            } else {
                j["x"] = e.x;
                j["y"] = e.y;
            }
            break;
        case Type::PadDown:
        case Type::PadUp:
            j["id"] = e.id;
            j["button"] = padButtonName(e.button);
            break;
        case Type::PadAxis:
            j["id"] = e.id;
            j["axis"] = padAxisName(e.axis);
            j["value"] = e.value;
            break;
        case Type::PadAdded:
        case Type::PadRemoved:
            j["id"] = e.id;
            break;
        case Type::Resize:
            j["width"] = e.width;
            j["height"] = e.height;
            break;
        case Type::Seed:
            j["seed"] = e.seed;
            break;
        default:
            break;
    }
    return j.dump();
}

}  // namespace kb
