#pragma once
#include <memory>
#include <string>

#include "engine/Display.h"

struct SDL_Surface;

namespace kb {

/// Decodes PNG, JPEG or GIF bytes into RGBA8 (the first frame of a GIF);
/// nullptr when they do not decode. Needs no video device.
std::shared_ptr<Image> decodeImageBytes(const std::string& bytes);

/// Writes `surface` to `path` as a PNG; false with `error` set when it cannot.
bool savePng(SDL_Surface* surface, const std::string& path, std::string* error);

}  // namespace kb
