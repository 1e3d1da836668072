#pragma once
// Decoding the network's PNG and JPEG pictures (libpng, libjpeg), and
// writing PNG files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Display.h"
#include "platform/PictureHeader.h"

namespace kb {

/// Decodes PNG or JPEG bytes into RGBA8; nullptr when they are neither, do
/// not decode, or declare a picture larger than `limits` (then nothing is
/// decoded at all). Needs no video device, and may run on any thread.
std::shared_ptr<Image> decodeImageBytes(const std::string& bytes, const PictureLimits& limits = {});

/// Writes `width` x `height` RGBA8 pixels, rows `stride` bytes apart, to
/// `path` as a PNG; false with `error` set when it cannot.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride, std::string* error);

}  // namespace kb
