#pragma once
// The start of a shell command that runs one of the build's own programs.
// A cross build (ARM64) runs its programs through the emulator it was
// configured with, as CTest runs the test binaries themselves.
#include <string>

namespace kb::test {

inline std::string programCommand(const std::string& path) {
#ifdef KB_PROGRAM_EMULATOR
    return std::string(KB_PROGRAM_EMULATOR) + " \"" + path + "\"";
#else
    return "\"" + path + "\"";
#endif
}

}  // namespace kb::test
