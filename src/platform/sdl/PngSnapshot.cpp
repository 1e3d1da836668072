/*
 * Draws a stage off screen and writes surfaces out as PNG files. renderStageToPng has a software
 * renderer paint the stage onto a surface in memory, at twice the size for smaller pictures, which
 * downsample2 then averages down. The result goes through savePng, which converts any surface to
 * the byte order handed to writePng. Failures come back as false, with a message if the caller
 * passed a place for it.
 */
#include "platform/sdl/PngSnapshot.h"

#include "platform/host/ImageDecode.h"
#include "platform/sdl/RendererImpl.h"

namespace kb {

namespace {

/// Averages each 2 x 2 block of `big` (ARGB8888) into one pixel of `out`.
void downsample2(SDL_Surface* big, SDL_Surface* out) {
    SDL_LockSurface(big);
    SDL_LockSurface(out);
    for (int y = 0; y < out->h; ++y) {
        const Uint32* r0 =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) + (2 * y) * big->pitch);
        const Uint32* r1 =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) + (2 * y + 1) * big->pitch);
        Uint32* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            Uint32 p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            Uint32 v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Bytes 10, 11, 11 and 11 sum to 43; with the 2 that is 45, and 45 / 4 gives 11,
                // where 43 / 4 would drop to 10.
                Uint32 sum = 2;  // rounds to nearest
                for (Uint32 q : p) sum += (q >> shift) & 0xff;
                v |= (sum / 4) << shift;
            }
            d[x] = v;
        }
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(big);
}

}  // namespace

bool savePng(SDL_Surface* surface, const std::string& path, std::string* error) {
    // The conversion makes a copy, so the caller's surface keeps its format and only the copy is
    // freed here.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        if (error) *error = "cannot write " + path + ": " + SDL_GetError();
        return false;
    }
    SDL_LockSurface(rgba);
    const bool ok = writePng(path, rgba->w, rgba->h, static_cast<const uint8_t*>(rgba->pixels),
                             static_cast<size_t>(rgba->pitch), error);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return ok;
}

bool renderStageToPng(Stage& stage, int w, int h, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return fail("screenshot size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range");
    // Twice the size up to 2K outputs; beyond that the memory and time are
    // not worth it and the wider single-size fringe does.
    const int k = int64_t(w) * h <= 2560 * 1600 ? 2 : 1;
    // 1920x1080 is drawn on a 3840x2160 canvas, while 3840x2160 is drawn at its own size. In that
    // case canvas and out are one surface, so each clean-up compares them to avoid freeing it
    // twice.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* canvas = k == 1 ? out : SDL_CreateRGBSurfaceWithFormat(0, w * k, h * k, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out || !canvas) {
        // Copied before the clean-up, since later SDL calls may replace the error text.
        std::string why = SDL_GetError();
        if (canvas != out) SDL_FreeSurface(canvas);
        SDL_FreeSurface(out);
        return fail("cannot create a " + std::to_string(w) + "x" + std::to_string(h) + " surface: " + why);
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(canvas);
    if (!sdl) {
        std::string why = SDL_GetError();
        if (canvas != out) SDL_FreeSurface(canvas);
        SDL_FreeSurface(out);
        return fail("cannot create a software renderer: " + why);
    }
    {
        // The block ends the Renderer's life before SDL_DestroyRenderer, because its destructor
        // still destroys textures that belong to sdl.
        Renderer renderer(sdl);
        if (k > 1) renderer.impl_->fringe = k;
        renderer.draw(stage, w * k, h * k);
        SDL_RenderFlush(sdl);
    }
    SDL_DestroyRenderer(sdl);
    if (canvas != out) {
        downsample2(canvas, out);
        SDL_FreeSurface(canvas);
    }
    std::string why;
    bool ok = savePng(out, path, &why);
    SDL_FreeSurface(out);
    if (!ok) return fail(why);
    return true;
}

}  // namespace kb
