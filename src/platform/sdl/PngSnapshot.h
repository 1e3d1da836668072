#pragma once
// Pictures of the screen written as PNG files: screenshots, previews and
// the drawings of the level tools.
#include <string>

struct SDL_Surface;

namespace kb {

/// Writes `surface` (any pixel format) to `path` as a PNG; false with
/// `error` set when it cannot.
bool savePng(SDL_Surface* surface, const std::string& path, std::string* error);

}  // namespace kb
