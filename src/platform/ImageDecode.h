#pragma once
#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

/// Decodes PNG, JPEG or GIF bytes into RGBA8 (the first frame of a GIF);
/// nullptr when they do not decode. Needs no video device.
std::shared_ptr<Image> decodeImageBytes(const std::string& bytes);

}  // namespace kb
