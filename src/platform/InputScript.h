#pragma once
// Input files (--input) and recordings (--record): one JSON object a line,
//   {"frame": 400, "type": "key_down", "code": 38}
// delivered before the frame event of tick `frame`. Blank lines are skipped.
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "platform/InputEvent.h"

namespace kb {

/// A malformed input file; what() reads "<file>: line N: <what is wrong>".
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses a whole input file, in file order; `source` names it in errors.
std::vector<InputEvent> parseInputScript(std::istream& in, const std::string& source);
/// Reads and parses an input file; an unreadable file is an InputError too.
std::vector<InputEvent> loadInputScript(const std::string& path);
/// Parses one line (no line number in the message).
InputEvent parseInputLine(const std::string& line);

/// The event as one line of the file format, without the line break.
std::string formatInputEvent(const InputEvent& event);
/// "key_down", "touch_begin", ...
const char* inputTypeName(InputEvent::Type type);

/// The topmost shown display object of that name: visible, present on its
/// clip's frame, with every ancestor visible and present. nullptr if none.
DisplayObject* findShownObject(Container& root, const std::string& name);

/// The target of a click by name: the topmost shown object of that name
/// that lies at least in part on the part of the stage the screen shows
/// (Stage::shownArea); `box` gets that part of its bounds, whose centre the
/// click goes to. nullptr if there is none.
DisplayObject* findClickTarget(Stage& stage, const std::string& name, Rect* box);

/// Hands an event to the stage as the device would: keys, touches (touch 1
/// is also the pointer), clicks (by target name at its centre, or at x, y),
/// back, the lifecycle and network notices and the pads. Quit and resize
/// concern the platform and are left to the caller. Returns false, with
/// `problem` set, when a click's target is not shown.
bool deliverToStage(Stage& stage, const InputEvent& event, std::string* problem);

}  // namespace kb
