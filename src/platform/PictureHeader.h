#pragma once
// What a picture from the network declares about itself, read before a pixel
// of it is decoded, and how large a picture the game accepts.
#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace kb
