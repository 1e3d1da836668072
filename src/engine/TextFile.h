#pragma once
// Reading a whole file the player or a designer handed us (a level, the
// catalogue, a config, an input script) with an error that says what is wrong
// with that file, not what the stream library thought of it.
#include <cstddef>
#include <string>

namespace kb {

/// The largest file any of the game's own formats reads (64 MiB): far above
/// any real level or catalogue, well below what would stall the start-up.
inline constexpr std::size_t kMaxInputFileBytes = 64u << 20;

/// How deeply the JSON of any of those files may nest (objects and lists).
/// Everything that walks a JSON tree or the art built from it recurses, so a
/// file nested thousands deep would run it out of stack; the catalogue's own
/// limit on groups (32) needs about 70.
inline constexpr int kMaxJsonDepth = 100;

/// Reads `path` whole into `text`. On failure returns false and sets `error`
/// to a phrase that follows "<path>: ", such as "is a folder, not a file" or
/// "cannot be read (Permission denied)".
bool readTextFile(const std::string& path, std::string& text, std::string& error,
                  std::size_t maxBytes = kMaxInputFileBytes);

}  // namespace kb
