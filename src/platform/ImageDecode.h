#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Display.h"

namespace kb {

/// The picture formats the game decodes: pictures come from the network, and
/// every other format a general image library reads (GIF, BMP, SVG, XPM, ...)
/// is one more way for a small file to ask for a huge picture.
enum class PictureKind { Png, Jpeg };

/// What a picture's header declares, read before any pixel is decoded.
struct PictureHeader {
    PictureKind kind = PictureKind::Png;
    int width = 0;
    int height = 0;
};

/// The largest picture decoded: each side at most `maxSide` pixels and at
/// most `maxPixels` in all (16 MB of RGBA at the most).
struct PictureLimits {
    int maxSide = 2048;
    int64_t maxPixels = 4'000'000;
};

/// The kind and size declared by a PNG (its IHDR chunk) or a baseline or
/// progressive JPEG (its first frame header), told by their first bytes;
/// nullopt for any other bytes, or a header that is cut off or declares no
/// size.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

/// Decodes PNG or JPEG bytes into RGBA8; nullptr when they are neither, do
/// not decode, or declare a picture larger than `limits` (then nothing is
/// decoded at all). Needs no video device, and may run on any thread.
std::shared_ptr<Image> decodeImageBytes(const std::string& bytes, const PictureLimits& limits = {});

/// Writes `width` x `height` RGBA8 pixels, rows `stride` bytes apart, to
/// `path` as a PNG; false with `error` set when it cannot.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride, std::string* error);

}  // namespace kb
