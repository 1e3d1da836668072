#pragma once
// The ideal compositor the game's drawing is measured against: the layers of
// a level frame (sky, backdrop layers, terrain, HUD, truck) as pictures made
// once and uploaded once, laid each frame as a compositor would lay them:
// the sky opaque, the others with premultiplied alpha, the backdrop and the
// terrain scrolling at their own speeds and wrapping round the screen.
// Header only and SDL alone, so that the program it is run as
// (compositor_window) holds nothing of the game's code.
//
// A layer is one or more pieces, each a file (<name>.<n>.layer, n from 0)
// of a little-endian header of five int32s (x,
// y, width, height, opaque) and width * height ARGB8888 pixels, premultiplied.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kb::compositor {

/// The layers of a level frame, bottom first, with how fast each scrolls (in
/// screen widths per 1000 frames: the terrain goes by faster than the hills).
struct LayerKind {
    const char* name;
    double scroll;
};
inline constexpr LayerKind kLayers[] = {{"sky", 0},       {"far", 40},  {"mid", 80}, {"clouds", 60},
                                        {"terrain", 160}, {"truck", 0}, {"hud", 0}};

struct LayerPicture {
    int x = 0, y = 0, width = 0, height = 0;
    bool opaque = false;
    std::vector<uint32_t> pixels;
};

inline std::string layerFile(const std::string& dir, const char* layer, int piece) {
    return dir + "/" + layer + "." + std::to_string(piece) + ".layer";
}

inline bool writeLayer(const std::string& path, const LayerPicture& l) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int32_t head[5] = {l.x, l.y, l.width, l.height, l.opaque ? 1 : 0};
    bool ok = std::fwrite(head, sizeof head, 1, f) == 1 &&
              std::fwrite(l.pixels.data(), 4, l.pixels.size(), f) == l.pixels.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

inline bool readLayer(const std::string& path, LayerPicture& l) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int32_t head[5];
    bool ok = std::fread(head, sizeof head, 1, f) == 1 && head[2] >= 0 && head[3] >= 0 && head[2] <= 16384 &&
              head[3] <= 16384;
    if (ok) {
        l = LayerPicture{head[0], head[1], head[2], head[3], head[4] != 0, {}};
        l.pixels.resize(size_t(l.width) * size_t(l.height));
        ok = std::fread(l.pixels.data(), 4, l.pixels.size(), f) == l.pixels.size();
    }
    std::fclose(f);
    return ok;
}

/// The layers as textures of one renderer.
class Compositor {
public:
    /// Reads every layer of `dir`, piece by piece; a layer missing there is left out.
    Compositor(SDL_Renderer* r, const std::string& dir) : sdl_(r) {
        const SDL_BlendMode premultiplied = SDL_ComposeCustomBlendMode(
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
            SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        for (const LayerKind& kind : kLayers) {
            LayerPicture pic;
            for (int piece = 0; readLayer(layerFile(dir, kind.name, piece), pic); ++piece) {
                if (pic.width == 0 || pic.height == 0) continue;
                SDL_Texture* t =
                    SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, pic.width, pic.height);
                if (!t) continue;
                SDL_UpdateTexture(t, nullptr, pic.pixels.data(), pic.width * 4);
                SDL_SetTextureBlendMode(t, pic.opaque ? SDL_BLENDMODE_NONE : premultiplied);
                layers_.push_back(Layer{t, pic.x, pic.y, pic.width, pic.height, kind.scroll});
            }
        }
    }
    ~Compositor() {
        for (Layer& l : layers_) SDL_DestroyTexture(l.texture);
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    /// Pieces read, over every layer.
    size_t layers() const { return layers_.size(); }

    /// Lays frame `frame` on a screen of w x h (does not clear or present).
    void draw(int64_t frame, int w, int h) const {
        for (const Layer& l : layers_) {
            const double shift = std::fmod(double(frame) * l.scroll * w / 1000.0, double(w));
            const int dx = static_cast<int>(shift);
            SDL_Rect at{l.x - dx, l.y, l.width, l.height};
            SDL_RenderCopy(sdl_, l.texture, nullptr, &at);
            // What scrolled off the left comes back on the right.
            if (dx > 0) {
                at.x += w;
                if (at.x < w) SDL_RenderCopy(sdl_, l.texture, nullptr, &at);
            }
        }
        (void)h;
    }

private:
    struct Layer {
        SDL_Texture* texture;
        int x, y, width, height;
        double scroll;
    };
    SDL_Renderer* sdl_;
    std::vector<Layer> layers_;
};

}  // namespace kb::compositor
