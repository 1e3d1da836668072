/*
 * Turns encoded picture bytes into packed RGBA8 images and writes surfaces as PNG, both through
 * one table of SDL_image functions. The table is filled on first use and kept for the whole run,
 * so a failed load is remembered and not tried again. Its error text is what both functions test
 * before they touch a slot.
 */
#include "platform/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/SharedLibrary.h"

namespace kb {
namespace {

// SDL_image: on the desktop opened when a picture is first decoded or
// written (the start shows none), on phones linked in.
#define KB_IMAGE_FUNCTIONS(X) X(IMG_, Load_RW) X(IMG_, SavePNG)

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

}  // namespace

std::shared_ptr<Image> decodeImageBytes(const std::string& bytes) {
    // The size check keeps the cast to int below from overflowing. Empty or oversized input
    // returns before the library is opened.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX) || !sdlImage().error.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    // With freesrc 1 the loader closes rw even when decoding fails, so no path here closes it.
    SDL_Surface* loaded = sdlImage().Load_RW(rw, /*freesrc=*/1);
    if (!loaded) return nullptr;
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
    // Rows are copied one at a time because pitch may exceed width * 4: a row 5 pixels wide takes
    // 20 bytes in the image, whatever padding the surface has.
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
