#pragma once
// Input files (--input) and recordings (--record): one JSON object a line,
//   {"frame": 400, "type": "key_down", "code": 38}
// delivered before the frame event of tick `frame`. Blank lines are skipped.
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace kb
