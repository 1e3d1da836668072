#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/sdl/RendererImpl.h"

namespace kb {

uint64_t Renderer::Impl::lookOf(const DisplayObject& obj, size_t& points) {
    const bool shown = obj.visible && obj.presentInParent();
    uint64_t h = mix(reinterpret_cast<uintptr_t>(&obj), uint64_t(shown) | uint64_t(obj.pressed) << 1);
    if (!shown) return h;
    for (double v : {obj.x, obj.y, obj.scaleX, obj.scaleY, obj.rotation(), obj.alpha}) h = mix(h, bits(v));
    if (auto* shape = dynamic_cast<const Shape*>(&obj)) {
        h = mix(h, geometrySignature(*shape));
        for (const Path& p : shape->paths) {
            h = mix(h, uint64_t(packColor(p.fill)) << 32 | packColor(p.fill2));
            h = mix(h, uint64_t(packColor(p.stroke)) << 1 | uint64_t(p.gradient));
            points += p.points.size();
        }
    } else if (auto* text = dynamic_cast<const TextField*>(&obj)) {
        h = mix(h, std::hash<std::string>{}(text->text));
        h = mix(h, uint64_t(packColor(text->color)) << 32 | packColor(text->outline));
        h = mix(h, uint64_t(text->font) << 8 | uint64_t(text->align));
        for (double v : {text->size, text->boxWidth, text->outlineWidth}) h = mix(h, bits(v));
    } else if (auto* pic = dynamic_cast<const Picture*>(&obj)) {
        h = mix(h, reinterpret_cast<uintptr_t>(pic->image.get()));
    }
    if (const Container* c = obj.asContainer())
        for (const DisplayPtr& child : c->children())
            if (child) h = mix(h, lookOf(*child, points));
    return h;
}

namespace {

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A tile's paint is laid in at most this many boxes; past that, in the one
// box round all of it (each box is two more triangles and a clip of its own).
constexpr size_t kMaxParts = 12;

/// Boxes (tile pixels) that together cover the painted ones of a tile's
/// `cells` x `cells` cells: each row's runs, a run joined to the one right
/// above it when they span the same columns. Empty when that would be the
/// whole tile.
std::vector<SDL_Rect> paintedParts(const SolidCells& painted, int cells) {
    std::vector<SDL_Rect> parts;
    std::vector<size_t> above;  // the boxes that ended on the row before
    int c0 = cells, c1 = -1, r0 = cells, r1 = -1;
    for (int r = 0; r < cells; ++r) {
        std::vector<size_t> here;
        for (int c = 0; c < cells;) {
            if (!solidAt(painted, c, r)) {
                ++c;
                continue;
            }
            const int from = c;
            while (c < cells && solidAt(painted, c, r)) ++c;
            c0 = std::min(c0, from), c1 = std::max(c1, c - 1), r0 = std::min(r0, r), r1 = std::max(r1, r);
            const SDL_Rect run{from * kSolidCell, r * kSolidCell, (c - from) * kSolidCell, kSolidCell};
            auto joined = std::find_if(above.begin(), above.end(),
                                       [&](size_t k) { return parts[k].x == run.x && parts[k].w == run.w; });
            if (joined != above.end()) {
                parts[*joined].h += kSolidCell;
                here.push_back(*joined);
            } else {
                here.push_back(parts.size());
                parts.push_back(run);
            }
        }
        above = std::move(here);
    }
    if (parts.size() > kMaxParts && c1 >= c0)
        parts = {SDL_Rect{c0 * kSolidCell, r0 * kSolidCell, (c1 - c0 + 1) * kSolidCell, (r1 - r0 + 1) * kSolidCell}};
    if (parts.size() == 1 && parts[0].w == cells * kSolidCell && parts[0].h == cells * kSolidCell) parts.clear();
    return parts;
}

/// What a piece is called in the cost by piece: its name, else its kind.
std::string pieceName(const DisplayObject& obj) {
    if (!obj.name.empty()) return obj.name;
    if (dynamic_cast<const Shape*>(&obj)) return "(shape)";
    if (dynamic_cast<const TextField*>(&obj)) return "(text)";
    if (dynamic_cast<const Picture*>(&obj)) return "(picture)";
    return "(container)";
}

/// The side of the tiles for a piece `side` device pixels across: one tile
/// its size for a small piece, kTile for anything larger.
int tileSideFor(double side) {
    int t = kSmallestTile;
    while (t < kTile && t < side) t *= 2;
    return t;
}

/// Tiles (i0..i1, j0..j1) of side `t` that cover `bounds` (container units,
/// `scale` device pixels each, origin at device pixel (ox, oy)) on an
/// outW x outH screen; empty (i0 > i1) when none of it is on the screen.
struct TileSpan {
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    int count() const { return i1 < i0 || j1 < j0 ? 0 : (i1 - i0 + 1) * (j1 - j0 + 1); }
};
TileSpan tilesOnScreen(const Rect& bounds, double scale, int t, int ox, int oy, int outW, int outH) {
    TileSpan span;
    if (bounds.empty) return span;
    const int bi0 = static_cast<int>(std::floor(bounds.x * scale / t));
    const int bi1 = static_cast<int>(std::floor(bounds.right() * scale / t));
    const int bj0 = static_cast<int>(std::floor(bounds.y * scale / t));
    const int bj1 = static_cast<int>(std::floor(bounds.bottom() * scale / t));
    span.i0 = std::max(bi0, floorDiv(-ox, t));
    span.i1 = std::min(bi1, floorDiv(outW - 1 - ox, t));
    span.j0 = std::max(bj0, floorDiv(-oy, t));
    span.j1 = std::min(bj1, floorDiv(outH - 1 - oy, t));
    return span;
}

}  // namespace

void Renderer::Impl::drawTiledChildren(const Container& c, const Matrix& m, double tint) {
    // A child is still when it looks as it did in the previous frame; the
    // still ones that send the most triangles for each tile they would
    // take are drawn from tiles, everything else afresh.
    const auto& kids = c.children();
    std::vector<uint64_t> sig(kids.size());
    std::vector<ChildLook*> lookOfKid(kids.size(), nullptr);
    std::vector<std::pair<double, size_t>> still;  // (triangles a tile, index)
    const int ox = static_cast<int>(std::lround(m.tx)), oy = static_cast<int>(std::lround(m.ty));
    for (size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) continue;
        size_t points = 0;
        sig[i] = lookOf(*kids[i], points);
        ChildLook& look = looks[kids[i].get()];
        lookOfKid[i] = &look;
        const bool same =
            look.frame != 0 && look.frame + 1 == frame && look.owner.lock() == kids[i] && look.signature == sig[i];
        if (same) {
            ++look.sameFrames;
        } else {
            look = ChildLook{kids[i], sig[i], frame, 0};
        }
        look.frame = frame;
        if (!tilesWanted || look.sameFrames < kStillFrames || look.triangles == 0) continue;
        if (!look.measured) {
            look.bounds = kids[i]->getBounds(&c);
            look.measured = true;
        }
        const double side = std::max(look.bounds.width, look.bounds.height) * m.a + 2;
        const int n = tilesOnScreen(look.bounds, m.a, tileSideFor(side), ox, oy, outW, outH).count();
        if (n == 0) continue;
        const double perTile = double(look.triangles) / n;
        if (perTile >= kTrianglesPerTile) still.emplace_back(perTile, i);
    }
    std::sort(still.begin(), still.end(), std::greater<>());
    if (still.size() > kMaxTileLayers) still.resize(kMaxTileLayers);
    std::vector<char> tiled(kids.size(), 0);
    for (const auto& [perTile, i] : still) tiled[i] = 1;

    const std::string outer = piece;
    for (size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) continue;
        if (measuring) {
            flush();  // what was collected is the last piece's
            piece = outer + "/" + pieceName(*kids[i]);
        }
        if (tiled[i]) {
            TileLayer& layer = layers[kids[i].get()];
            if (layer.signature != sig[i] || layer.scale != m.a) {
                dropLayer(layer);
                layer.signature = sig[i];
                layer.scale = m.a;
                layer.bounds = lookOfKid[i]->bounds;
                layer.tileSize = tileSideFor(std::max(layer.bounds.width, layer.bounds.height) * m.a + 2);
            }
            layer.lastUsed = frame;
            if (drawFromTiles(*kids[i], layer, m, tint)) {
                ++stats.tiledLayers;
                continue;
            }
        }
        const size_t before = trianglesSent;
        // A container that changed may still hold pieces that did not.
        const DisplayObject& kid = *kids[i];
        bool drawn = false;
        if (const Container* sub = kid.asContainer();
            sub && kid.visible && kid.presentInParent() && kid.alpha >= 1 && !kid.pressed) {
            const Matrix km = m * kid.localMatrix();
            if (upright(km)) {
                drawTiledChildren(*sub, km, tint);
                drawn = true;
            }
        }
        if (!drawn) drawObject(kid, m, 1.0, tint);
        lookOfKid[i]->triangles = trianglesSent - before;
    }
    if (measuring) flush();
    piece = outer;
}

bool Renderer::Impl::drawFromTiles(const DisplayObject& child, TileLayer& layer, const Matrix& m, double tint) {
    if (layer.bounds.empty) return true;
    // The container's origin on a whole device pixel, so that a tile's
    // pixels land on the screen's one to one.
    const int ox = static_cast<int>(std::lround(m.tx)), oy = static_cast<int>(std::lround(m.ty));
    const double s = layer.scale;
    const int T = layer.tileSize;
    // Tiles on the screen, and the ring round them made ahead.
    const TileSpan on = tilesOnScreen(layer.bounds, s, T, ox, oy, outW, outH);
    const TileSpan ring = tilesOnScreen(layer.bounds, s, T, ox + T, oy + T, outW + 2 * T, outH + 2 * T);
    const int ri0 = ring.i0, ri1 = ring.i1, rj0 = ring.j0, rj1 = ring.j1;

    // Tiles out of the ring go now; memory stays at about a ring of tiles.
    for (auto it = layer.tiles.begin(); it != layer.tiles.end();) {
        const auto [i, j] = it->first;
        if (i < ri0 || i > ri1 || j < rj0 || j > rj1) {
            atlas->give(it->second.slot);
            it = layer.tiles.erase(it);
        } else {
            ++it;
        }
    }
    // Missing tiles, those on screen first, a few per frame.
    // A layer the budget could not hold waits a while before it tries again,
    // and keeps no tiles meanwhile for others to use.
    if (layer.starvedAt && frame - layer.starvedAt < kStarvedFrames) return false;
    layer.starvedAt = 0;
    auto onScreen = [&](int i, int j) { return i >= on.i0 && i <= on.i1 && j >= on.j0 && j <= on.j1; };
    for (auto& [ij, tile] : layer.tiles)
        if (onScreen(ij.first, ij.second)) tile.drawnAt = frame;  // wanted: not another layer's to take
    // Missing tiles are made once the screen is drawn: switching the target
    // in the middle of it would cost llvmpipe a flush of the screen so far.
    bool complete = true;
    for (int j = rj0; j <= rj1; ++j)
        for (int i = ri0; i <= ri1; ++i) {
            if (layer.tiles.count({i, j})) continue;
            const bool shown = onScreen(i, j);
            wanted.push_back(TileWanted{&child, &layer, i, j, shown});
            if (shown) complete = false;
        }
    if (!complete) return false;

    // The tiles of one page go in one call.
    flush();  // what lies below goes first
    const Uint8 shade = toByte(255 * tint);
    const SDL_Color col{shade, shade, shade, 255};
    std::pair<int, bool> batch{-1, false};  // (page, opaque) of the quads collected
    size_t quads = 0;
    auto send = [&] {
        if (quads) {
            geometry(atlas->page(batch.first), verts.data(), int(verts.size()), indices.data(), int(indices.size()),
                     quads, batch.second, batchQuads.data());
        }
        verts.clear();
        indices.clear();
        batchQuads.clear();
        quads = 0;
    };
    // A layer's tiles never overlap, so they go page by page, the opaque
    // ones of a page together.
    std::vector<std::pair<std::pair<int, bool>, std::pair<int, int>>> shown;  // ((page, opaque), tile)
    for (int j = on.j0; j <= on.j1; ++j)
        for (int i = on.i0; i <= on.i1; ++i) {
            auto it = layer.tiles.find({i, j});
            if (it != layer.tiles.end() && it->second.slot)
                shown.push_back({{it->second.slot.page, it->second.opaque}, {i, j}});
        }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tileBatch, ij] : shown) {
        const auto [i, j] = ij;
        Tile& tile = layer.tiles.find(ij)->second;
        const TileAtlas::Slot& slot = tile.slot;
        if (tileBatch != batch) {
            send();
            batch = tileBatch;
        }
        tile.drawnAt = frame;
        const int tx = ox + i * T, ty = oy + j * T;
        auto lay = [&](const SDL_Rect& part) {
            const float x = float(tx + part.x) + pixelBias, y = float(ty + part.y) + pixelBias;
            const float u0 = float(slot.x + part.x) / kPage, v0 = float(slot.y + part.y) / kPage;
            const float u1 = float(slot.x + part.x + part.w) / kPage, v1 = float(slot.y + part.y + part.h) / kPage;
            const float w = float(part.w), h = float(part.h);
            const int base = int(verts.size());
            verts.push_back(SDL_Vertex{{x, y}, col, {u0, v0}});
            verts.push_back(SDL_Vertex{{x + w, y}, col, {u1, v0}});
            verts.push_back(SDL_Vertex{{x + w, y + h}, col, {u1, v1}});
            verts.push_back(SDL_Vertex{{x, y + h}, col, {u0, v1}});
            for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
            batchQuads.push_back(TileQuad{&tile.solid, tx, ty, T});
            ++quads;
            trianglesSent += 2;
        };
        if (tile.parts.empty())
            lay(SDL_Rect{0, 0, T, T});
        else
            for (const SDL_Rect& part : tile.parts) lay(part);
        ++drawnPieces;
    }
    send();
    return true;
}

std::optional<TileFill> Renderer::Impl::makeTile(const DisplayObject& child, double scale, const TileAtlas::Slot& slot,
                                                 Tile& tile, int i, int j) {
    SolidCells& solid = tile.solid;
    flush();
    SDL_Texture* screen = SDL_GetRenderTarget(sdl);
    ++stats.targetSwitches;
    if (SDL_SetRenderTarget(sdl, atlas->page(slot.page)) != 0) return std::nullopt;
    const int size = slot.size;
    const SDL_Rect viewport{slot.x, slot.y, size, size};
    const SDL_Rect clip{0, 0, size, size};
    SDL_RenderSetViewport(sdl, &viewport);
    SDL_RenderSetClipRect(sdl, &clip);
    makingTile = true;
    ++stats.tilesMade;
    const size_t piecesBefore = drawnPieces;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
    SDL_RenderFillRect(sdl, &clip);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    const int w = outW, h = outH;
    outW = outH = size;
    // Drawn over transparent black with the ordinary blend, the tile holds
    // its colours premultiplied by their coverage: it is laid down so.
    drawObject(child, Matrix{scale, 0, 0, scale, -double(i) * size, -double(j) * size}, 1.0, 1.0);
    flush();
    outW = w;
    outH = h;
    makingTile = false;
    // Read back, a tile shows whether it is clear (the child's bounds reach
    // it, its paint does not: neither kept nor laid) or covered all over
    // (laid without blending, which costs llvmpipe a third less).
    TileFill fill = drawnPieces == piecesBefore ? TileFill::Empty : TileFill::Partial;
    if (fill != TileFill::Empty) {
        tilePixelsRead.resize(size_t(size) * size);
        // Read back in the page's own pixels (the viewport does not apply).
        const SDL_Rect area{slot.x, slot.y, size, size};
        std::fill(tilePixelsRead.begin(), tilePixelsRead.end(), 0x00ff00ffu);  // neither clear nor covered
        if (SDL_RenderReadPixels(sdl, &area, SDL_PIXELFORMAT_ARGB8888, tilePixelsRead.data(), size * 4) == 0) {
            Uint32 any = 0, all = 0xff000000u;
            for (Uint32 px : tilePixelsRead) {
                any |= px;
                all &= px;
            }
            if (any == 0)
                fill = TileFill::Empty;
            else if ((all & 0xff000000u) == 0xff000000u)
                fill = TileFill::Opaque;
            // And which of its cells are covered all over, and which hold any paint.
            const int cells = size / kSolidCell;
            SolidCells painted{};
            for (int cj = 0; cj < cells; ++cj)
                for (int ci = 0; ci < cells; ++ci) {
                    Uint32 cellAll = 0xff000000u, cellAny = 0;
                    for (int y = cj * kSolidCell; y < (cj + 1) * kSolidCell; ++y) {
                        const Uint32* row = &tilePixelsRead[size_t(y) * size_t(size) + size_t(ci * kSolidCell)];
                        for (int x = 0; x < kSolidCell; ++x) {
                            cellAll &= row[x];
                            cellAny |= row[x];
                        }
                    }
                    const int bit = cj * 16 + ci;
                    if ((cellAll & 0xff000000u) == 0xff000000u) solid[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
                    if (cellAny) painted[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
                }
            if (fill == TileFill::Partial) tile.parts = paintedParts(painted, cells);
        }
    }
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_RenderSetViewport(sdl, nullptr);
    setTarget(screen);
    return fill;
}

void Renderer::Impl::makeWantedTiles() {
    // Those wanted on the screen first, then the ring; a few a frame.
    std::stable_partition(wanted.begin(), wanted.end(), [](const TileWanted& w) { return w.shown; });
    int made = 0;
    for (const TileWanted& w : wanted) {
        if (made >= kTilesPerFrame) break;
        TileLayer& layer = *w.layer;
        if (layer.starvedAt == frame || layer.tiles.count({w.i, w.j})) continue;
        TileAtlas::Slot slot = atlas->take(layer.tileSize);
        if (!slot && w.shown) {
            freeRingTiles();
            slot = atlas->take(layer.tileSize);
        }
        if (!slot) {
            if (!w.shown) continue;
            // The budget cannot hold what the layer needs on the screen.
            dropLayer(layer);
            layer.starvedAt = frame;
            continue;
        }
        ++made;
        Tile tile;
        const std::optional<TileFill> fill = makeTile(*w.child, layer.scale, slot, tile, w.i, w.j);
        if (!fill || *fill == TileFill::Empty) atlas->give(slot);
        if (fill) {
            tile.slot = *fill == TileFill::Empty ? TileAtlas::Slot{} : slot;
            tile.drawnAt = w.shown ? frame : 0;
            tile.opaque = *fill == TileFill::Opaque;
            layer.tiles[{w.i, w.j}] = std::move(tile);
        }
    }
    wanted.clear();
}

void Renderer::Impl::freeRingTiles() {
    for (auto& [owner, layer] : layers)
        for (auto it = layer.tiles.begin(); it != layer.tiles.end();) {
            if (it->second.slot && it->second.drawnAt + 1 < frame) {
                atlas->give(it->second.slot);
                it = layer.tiles.erase(it);
            } else {
                ++it;
            }
        }
}

void Renderer::Impl::dropLayer(TileLayer& layer) {
    for (auto& [k, t] : layer.tiles) atlas->give(t.slot);
    layer.tiles.clear();
}

}  // namespace kb
