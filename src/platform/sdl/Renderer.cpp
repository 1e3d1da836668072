/*
 * Draws the stage's display tree, one frame per call of draw. The tree is walked with the screen's
 * calls queued, through tiled layers where the renderer supports them and object by object
 * otherwise; submitFrame then sends the queue, and the bars are painted over the result. Textures,
 * fonts and shape geometry are cached between frames and stamped with the frame number, which
 * evict compares at the end of each draw to decide what to release.
 */
#include "platform/sdl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sdl/RendererImpl.h"
#include "platform/sdl/ShowAll.h"

namespace kb {

Renderer::Renderer(SDL_Renderer* r, const std::string& fontsDir) : impl_(std::make_unique<Impl>()) {
    impl_->sdl = r;
    SDL_RendererInfo info;
    // The software renderer gets its own sampling offset and fringe; drawTexturedQuad adds
    // pixelBias to every corner it sends.
    if (r && SDL_GetRendererInfo(r, &info) == 0 &&
        ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0)) {
        impl_->pixelBias = 0.5f;
        impl_->fringe = 1.5;
    }
    // Result = source + destination * (1 - source alpha), for colour and alpha alike. The source
    // colour must already be multiplied by its alpha: half-transparent white is stored as 0.5 and
    // lands on black as 0.5, where ordinary blending would multiply again and give 0.25.
    impl_->premultiplied =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    // Tiles need render targets and a renderer that is not the software one. Otherwise atlas stays
    // null, and submitFrame then also skips its search for hidden cells.
    if (r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
        !(info.flags & SDL_RENDERER_SOFTWARE) && std::strcmp(info.name, "software") != 0) {
        // The blend is only known to work once a texture takes it.
        if (SDL_Texture* probe = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1, 1)) {
            impl_->tilesUsable = SDL_SetTextureBlendMode(probe, impl_->premultiplied) == 0;
            SDL_DestroyTexture(probe);
        }
        if (impl_->tilesUsable) impl_->atlas = std::make_unique<TileAtlas>(r, impl_->premultiplied);
    }
    impl_->ttfReady = TTF_Init() == 0;
    if (!impl_->ttfReady) SDL_Log("Renderer: SDL_ttf unavailable, text not drawn: %s", TTF_GetError());
    impl_->findFaces(fontsDir);
    for (const std::string& p : impl_->facePath)
        if (p.empty()) SDL_Log("Renderer: no font file found, text not drawn");
}

Renderer::~Renderer() {
    // The SDL renderer must still be alive here, as the textures belong to it. Fonts are closed
    // before TTF_Quit, which runs only if TTF_Init succeeded.
    for (auto& [k, l] : impl_->layers) impl_->dropLayer(l);
    for (auto& [k, t] : impl_->texts) SDL_DestroyTexture(t.texture);
    for (auto& [k, i] : impl_->images) SDL_DestroyTexture(i.texture);
    for (auto& [k, f] : impl_->fonts) TTF_CloseFont(f.font);
    if (impl_->ttfReady) TTF_Quit();
}

void Renderer::draw(Stage& stage, int outW, int outH) {
    Impl& im = *impl_;
    // Advanced before anything is drawn, so that whatever this frame uses carries the number evict
    // looks for.
    ++im.frame;
    im.stats = DrawStats{};
    im.piece.clear();
    im.outW = outW;
    im.outH = outH;
    SDL_SetRenderDrawBlendMode(im.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(im.sdl, im.background.r, im.background.g, im.background.b, im.background.a);
    SDL_RenderClear(im.sdl);
    if (outW > 0 && outH > 0) {
        ShowAll f = ShowAll::fit(outW, outH);
        im.stageScale = f.scale;
        Matrix device{f.scale, 0, 0, f.scale, f.originX, f.originY};
        const Container& root = stage.root();
        const Matrix rootM = device * root.localMatrix();
        im.queueing = true;
        // The tiled path goes straight to the root's children and so bypasses drawObject's
        // handling of the root: it is taken only when the root is visible, opaque and not pressed.
        // drawObject gets device rather than rootM because it applies the local matrix itself.
        if (im.tilesUsable && root.visible && root.alpha >= 1 && !root.pressed && upright(rootM))
            im.drawTiledChildren(root, rootM, 1.0);
        else
            im.drawObject(root, device, 1.0, 1.0);
        // The order matters: flush runs while queueing is on, so anything it passes to geometry
        // joins the queue behind the earlier calls. The bars below go directly to SDL, so the
        // queue has to be sent before them or the art would cover them.
        im.flush();
        im.queueing = false;
        im.submitFrame();
        // Above and below the stage lies nothing of the game: a square or
        // portrait window shows its bars empty, not the art (backdrop hills,
        // screen backgrounds) that reaches past the stage's top and bottom.
        const int top = static_cast<int>(std::floor(f.originY));
        // top rounds down and bottom rounds up, so a bar never cuts into a pixel row the stage
        // partly covers. With scale 2 and originY 100, the stage ends at 100 + 1050 = 1150, and a
        // window 1250 high gets two bars of 100.
        const int bottom = static_cast<int>(std::ceil(f.originY + 525 * f.scale));
        SDL_SetRenderDrawColor(im.sdl, im.background.r, im.background.g, im.background.b, im.background.a);
        if (top > 0) {
            const SDL_Rect bar{0, 0, outW, top};
            SDL_RenderFillRect(im.sdl, &bar);
        }
        if (bottom < outH) {
            const SDL_Rect bar{0, bottom, outW, outH - bottom};
            SDL_RenderFillRect(im.sdl, &bar);
        }
        // Done once the screen's calls are sent and queueing is off.
        if (!im.wanted.empty()) im.makeWantedTiles();
    }
    // Comes after all drawing, since a layer without this frame's number is dropped. The tile
    // counts below therefore describe what is kept for the next frame.
    im.evict();
    for (const auto& [k, layer] : im.layers)
        for (const auto& [ij, t] : layer.tiles) im.stats.tilesKept += bool(t.slot);
    if (im.atlas) {
        im.stats.tilePixels = im.atlas->pixelsUsed();
        im.stats.atlasPixels = im.atlas->pixelsHeld();
    }
}

// Refers to the live counters, which the next draw resets; copy them to keep them.
const DrawStats& Renderer::lastFrame() const { return impl_->stats; }
void Renderer::setMeasuring(bool on) { impl_->measuring = on; }
void Renderer::setTiles(bool on) { impl_->tilesWanted = on; }
void Renderer::setBackground(SDL_Color c) { impl_->background = c; }
void Renderer::setHiding(bool on) { impl_->hiding = on; }
bool Renderer::tilesAvailable() const { return impl_->tilesUsable; }
int64_t Renderer::tilePixelBudget() { return kTilePixelBudget; }

void Renderer::Impl::drawObject(const DisplayObject& obj, const Matrix& parentM, double alpha, double tint) {
    if (!obj.visible || !obj.presentInParent()) return;
    // Alpha and tint multiply down the tree: a child at 0.5 in a parent at 0.5 is drawn at 0.25.
    // At zero the whole subtree is skipped.
    alpha *= std::clamp(obj.alpha, 0.0, 1.0);
    if (alpha <= 0) return;
    Matrix m = parentM * obj.localMatrix();
    // The shift is added after the parent's matrix, so it is in output pixels and goes straight
    // down even for a turned object. Children inherit both m and tint, so they sink and darken
    // with it.
    if (obj.pressed) {
        tint *= kPressedTint;
        m.ty += kPressedDrop * stageScale;
    }
    if (auto* shape = dynamic_cast<const Shape*>(&obj)) {
        drawShape(*shape, m, alpha, tint);
    } else if (auto* text = dynamic_cast<const TextField*>(&obj)) {
        drawText(*text, m, alpha, tint);
    } else if (auto* pic = dynamic_cast<const Picture*>(&obj)) {
        drawPicture(*pic, m, alpha, tint);
    }
    // Children come after the object's own art and so lie on top of it, later ones over earlier
    // ones.
    if (const Container* c = obj.asContainer())
        for (const DisplayPtr& child : c->children())
            if (child) drawObject(*child, m, alpha, tint);
}

void Renderer::Impl::drawTexturedQuad(SDL_Texture* tex, const Point c[4], double alpha, double tint) {
    // Geometry gathered earlier must go out first, or this quad would end up beneath it.
    flush();
    ++drawnPieces;
    if (!makingTile) trianglesSent += 2;
    SDL_Color col{toByte(255 * tint), toByte(255 * tint), toByte(255 * tint), toByte(255 * alpha)};
    const SDL_FPoint uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    SDL_Vertex v[5];
    for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{{float(c[i].x) + pixelBias, float(c[i].y) + pixelBias}, col, uv[i]};
    // Corners are expected as top left, top right, bottom right, bottom left. A mirrored quad has
    // c[1].x below c[0].x, fails the test and takes the fan.
    bool upright = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x && c[1].x > c[0].x &&
                   c[3].y > c[0].y;
    if (upright) {
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        geometry(tex, v, 4, idx, 6);
        return;
    }
    // SDL's software renderer takes two triangles that make an upright
    // rectangle for a plain rectangle copy and drops the corners' texture
    // coordinates, so a turned or mirrored quad would come out unturned.
    // A fan round the centre never looks like a rectangle.
    v[4] = SDL_Vertex{{float((c[0].x + c[2].x) / 2) + pixelBias, float((c[0].y + c[2].y) / 2) + pixelBias}, col, uv[4]};
    const int idx[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    geometry(tex, v, 5, idx, 12);
}

SDL_Texture* Renderer::Impl::imageTexture(const std::shared_ptr<const Image>& img) {
    auto it = images.find(img.get());
    // The cache is keyed by address but holds only a weak reference, so it does not keep an image
    // alive.
    if (it != images.end()) {
        // Same address but a different (new) image: the old one died.
        if (it->second.image.lock() == img) {
            it->second.lastUsed = frame;
            return it->second.texture;
        }
        SDL_DestroyTexture(it->second.texture);
        images.erase(it);
    }
    // A 10x10 image needs 400 bytes; with fewer, SDL_UpdateTexture would read past the end of the
    // buffer.
    if (img->width <= 0 || img->height <= 0 || img->rgba.size() < size_t(img->width) * size_t(img->height) * 4)
        return nullptr;
    SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img->width, img->height);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, img->rgba.data(), img->width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    images.emplace(img.get(), ImageEntry{img, t, frame});
    return t;
}

void Renderer::Impl::drawPicture(const Picture& pic, const Matrix& m, double alpha, double tint) {
    if (!pic.image) return;
    Rect local = Rect::of(0, 0, pic.image->width, pic.image->height);
    // Tested before the texture is fetched, so a picture that stays off screen uploads nothing and
    // lets its cached texture grow stale.
    if (culled(m, local, 1)) return;
    SDL_Texture* t = imageTexture(pic.image);
    if (!t) return;
    const Point c[4] = {m.apply({0, 0}), m.apply({local.width, 0}), m.apply({local.width, local.height}),
                        m.apply({0, local.height})};
    drawTexturedQuad(t, c, alpha, tint);
}

void Renderer::Impl::evict() {
    // No stamp is ever ahead of frame, so the unsigned difference cannot wrap.
    auto stale = [this](uint64_t lastUsed) { return frame - lastUsed > kEvictAfterFrames; };
    // Tiles are big: a layer not drawn from in this frame goes at once.
    for (auto it = layers.begin(); it != layers.end();) {
        if (it->second.lastUsed != frame) {
            dropLayer(it->second);
            it = layers.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(looks, [this](const auto& entry) { return entry.second.frame != frame; });
    for (auto it = shapes.begin(); it != shapes.end();) {
        ShapeEntry& e = it->second;
        // A tracked shape whose owner has gone is dropped at once, without waiting to become
        // stale.
        bool dead = e.tracked && e.owner.expired();
        if (dead || stale(e.lastUsed)) {
            it = shapes.erase(it);
            continue;
        }
        // Art that stays off screen (or is drawn from tiles) keeps only its bounds.
        if (e.meshed && stale(e.lastDrawn)) {
            e.meshed = false;
            // Swapping with an empty vector releases the memory; clear() would keep the capacity.
            std::vector<PathGeometry>().swap(e.paths);
        }
        ++it;
    }
    for (auto it = texts.begin(); it != texts.end();) {
        // Text textures have an age limit of their own, separate from the one stale uses.
        if (frame - it->second.lastUsed > kEvictTextAfterFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = images.begin(); it != images.end();) {
        if (it->second.image.expired() || stale(it->second.lastUsed)) {
            SDL_DestroyTexture(it->second.texture);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = fonts.begin(); it != fonts.end();) {
        if (stale(it->second.lastUsed)) {
            TTF_CloseFont(it->second.font);
            it = fonts.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kb
