#include "platform/PictureHeader.h"

#include <cstdint>

namespace kb {
namespace {

unsigned be16(std::string_view b, size_t at) {
    return (static_cast<unsigned>(static_cast<uint8_t>(b[at])) << 8) | static_cast<uint8_t>(b[at + 1]);
}

uint32_t be32(std::string_view b, size_t at) { return (uint32_t{be16(b, at)} << 16) | be16(b, at + 2); }

std::optional<PictureHeader> pngHeader(std::string_view b) {
    // The signature, then IHDR first of all chunks, 13 bytes long.
    static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
    if (b.size() < 24 || b.substr(0, 8) != kSignature || be32(b, 8) != 13 || b.substr(12, 4) != "IHDR")
        return std::nullopt;
    const uint32_t w = be32(b, 16), h = be32(b, 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return std::nullopt;
    return PictureHeader{PictureKind::Png, static_cast<int>(w), static_cast<int>(h)};
}

std::optional<PictureHeader> jpegHeader(std::string_view b) {
    if (b.size() < 4 || static_cast<uint8_t>(b[0]) != 0xff || static_cast<uint8_t>(b[1]) != 0xd8 ||
        static_cast<uint8_t>(b[2]) != 0xff)
        return std::nullopt;
    // Walk the segments up to the first frame header (SOF0 to SOF15, which
    // are C0 to CF but for C4, C8 and CC); the scan must not come first.
    size_t at = 2;
    while (at + 1 < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xff) return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length follows
        if (marker == 0xd9 || marker == 0xda || at + 2 > b.size()) return std::nullopt;
        const unsigned length = be16(b, at);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Length, precision, height, width.
            if (length < 8 || at + 7 > b.size()) return std::nullopt;
            const int h = static_cast<int>(be16(b, at + 3)), w = static_cast<int>(be16(b, at + 5));
            // A height of 0 is given later (DNL): no size before decoding.
            if (w == 0 || h == 0) return std::nullopt;
            return PictureHeader{PictureKind::Jpeg, w, h};
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
    if (auto png = pngHeader(bytes)) return png;
    return jpegHeader(bytes);
}

}  // namespace kb
