#pragma once
// Runs the krellbound executable as a person or a script would, with its
// standard output and error caught in files of a scratch folder.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program.h"

namespace kb::test {

struct ProcessResult {
    int status = -1;  ///< the exit status; -1 when killed by a signal
    std::string out;
    std::string err;
};

inline std::string readWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Runs build/krellbound with `args`, `env` assignments before it, catching
/// its output in `dir`.
inline ProcessResult runKrellbound(const std::filesystem::path& dir, const std::string& args,
                                   const std::string& env = "") {
    const std::string cmd = env + " " + programCommand(std::string(KB_BINARY_DIR) + "/krellbound") + " " + args + " >" +
                            (dir / "out").string() + " 2>" + (dir / "err").string();
    ProcessResult r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readWholeFile(dir / "out");
    r.err = readWholeFile(dir / "err");
    return r;
}

}  // namespace kb::test
