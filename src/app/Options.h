#pragma once
// The command line of build/krellbound (see README.md for the contract).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kb {

struct ScreenshotRequest {
    int64_t frame = 0;
    std::string path;
};

struct Options {
    bool headless = false;
    std::optional<int64_t> frames;   ///< --frames N: stop after N ticks
    std::optional<int> screenWidth;  ///< --screen WxH
    std::optional<int> screenHeight;
    std::string device = "android";              ///< --device android|ios
    std::string dataDir;                         ///< --data-dir DIR ("" = default)
    std::string configFile;                      ///< --config FILE
    std::optional<int> level;                    ///< --level N
    std::string levelFile;                       ///< --level-file FILE
    std::string inputFile;                       ///< --input FILE
    std::string recordFile;                      ///< --record FILE
    std::string ghostFile;                       ///< --ghost FILE
    std::string traceFile;                       ///< --trace FILE
    bool traceDetail = false;                    ///< --trace-detail
    std::vector<ScreenshotRequest> screenshots;  ///< --screenshot N:FILE, repeatable
    std::optional<uint64_t> seed;                ///< --seed N (see runSeed)
    bool virtualPad = false;                     ///< --virtual-pad: the input's pad events through SDL
    /// The catalogue, levels and sounds ("" = the source tree's and the
    /// build's own folders); set by the phones' entry point, not on the command line.
    std::string assetsDir;
};

struct ParsedOptions {
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    Options options;
    std::string error;  ///< what was wrong (Action::Error)
};

/// Parses the arguments after the program name. Accepts "--name value" and
/// "--name=value".
ParsedOptions parseOptions(const std::vector<std::string>& args);

/// Where a run keeps the player's progress store: a folder, "" for memory
/// only (headless without --data-dir, and every --level-file run, so that a
/// designer's test of a level never touches the player's progress), or
/// nullopt for the per-user data folder.
std::optional<std::string> progressFolder(const Options& options);

/// The random seed of a run: --seed; else the seed that the --input file
/// kept when it was recorded (`recorded`); else 1 headless, so that a run
/// repeats itself, and `clock` in a window, so that every start draws anew.
uint64_t runSeed(const Options& options, std::optional<uint64_t> recorded, uint64_t clock);

/// The usage text printed by --help and after a command-line error.
std::string usageText();

}  // namespace kb
