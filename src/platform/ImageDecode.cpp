#include "platform/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>

#include "platform/SharedLibrary.h"

namespace kb {
namespace {

// SDL_image: on the desktop opened when a picture is first decoded or
// written (the start shows none), on phones linked in.
#define KB_IMAGE_FUNCTIONS(X) X(IMG_, LoadPNG_RW) X(IMG_, LoadJPG_RW) X(IMG_, SavePNG)

struct ImageApi {
    KB_IMAGE_FUNCTIONS(KB_FUNCTION_SLOT)
    std::string error;  ///< why there is no SDL_image
};

const ImageApi& sdlImage() {
    static const ImageApi loaded = loadFunctions<ImageApi>(
        {"libSDL2_image-2.0.so.0"},
        [](ImageApi& api, [[maybe_unused]] void* library) { KB_IMAGE_FUNCTIONS(KB_FUNCTION_LOAD) });
    return loaded;
}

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

std::shared_ptr<Image> decodeImageBytes(const std::string& bytes, const PictureLimits& limits) {
    const std::optional<PictureHeader> header = readPictureHeader(bytes);
    if (!header || header->width > limits.maxSide || header->height > limits.maxSide ||
        int64_t{header->width} * header->height > limits.maxPixels)
        return nullptr;
    if (bytes.size() > static_cast<size_t>(INT32_MAX) || !sdlImage().error.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    // The loader of the kind the header names, never the library's guess.
    SDL_Surface* loaded = header->kind == PictureKind::Png ? sdlImage().LoadPNG_RW(rw) : sdlImage().LoadJPG_RW(rw);
    SDL_RWclose(rw);
    if (!loaded) return nullptr;
    if (loaded->w != header->width || loaded->h != header->height) {
        SDL_FreeSurface(loaded);
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;

    auto image = std::make_shared<Image>();
    image->width = rgba->w;
    image->height = rgba->h;
    image->rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    const size_t row = static_cast<size_t>(rgba->w) * 4;
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image->rgba.data() + row * static_cast<size_t>(y), src + static_cast<size_t>(rgba->pitch) * y, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

bool savePng(SDL_Surface* surface, const std::string& path, std::string* error) {
    const ImageApi& api = sdlImage();
    if (!api.error.empty()) {
        if (error) *error = "cannot write " + path + ": " + api.error;
        return false;
    }
    if (api.SavePNG(surface, path.c_str()) == 0) return true;
    if (error) *error = "cannot write " + path + ": " + IMG_GetError();
    return false;
}

}  // namespace kb
