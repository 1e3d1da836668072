// The screen's calls of a frame, queued while the display tree is walked and
// sent once it is done, less what opaque tiles laid later in the frame hide:
// the sky under the hills, the hills under the ground. On a software
// rasteriser every pixel laid costs, and a frame of a level covered the
// screen about four times.
#include <algorithm>
#include <cmath>

#include "platform/sdl/RendererImpl.h"

namespace kb {
namespace {

// The screen is looked at in cells of this many pixels: a cell is hidden
// when an opaque tile covers all of it.
constexpr int kCell = 16;
// A call clipped to more bands than this is clipped to their bounds instead:
// each band sends the call's triangles again.
constexpr size_t kMaxBands = 4;
// A call of at most kCheapTriangles (a big plain shape: the sky's gradient)
// is worth clipping closer, to every run of cells it still shows in, up to
// this many: sending its few triangles again costs less than the pixels saved.
constexpr size_t kMaxCheapBands = 64;

}  // namespace

void Renderer::Impl::geometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, size_t tiles,
                              bool opaque, const TileQuad* quads) {
    if (!queueing || makingTile) {
        send(tex, v, nv, idx, ni, tiles, opaque, nullptr, piece);
        return;
    }
    Command c;
    c.tex = tex;
    c.v0 = queuedVerts.size();
    c.nv = size_t(nv);
    c.i0 = queuedIndices.size();
    c.ni = size_t(ni);
    c.tiles = tiles;
    c.opaque = opaque;
    if (quads) c.quads.assign(quads, quads + tiles);
    if (measuring) c.piece = piece;
    queuedVerts.insert(queuedVerts.end(), v, v + nv);
    queuedIndices.insert(queuedIndices.end(), idx, idx + ni);
    queued.push_back(std::move(c));
}

void Renderer::Impl::send(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, size_t tiles,
                          bool opaque, const SDL_Rect* clip, const std::string& costPiece) {
    if (ni <= 0) return;
    if (clip) SDL_RenderSetClipRect(sdl, clip);
    if (opaque) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(sdl, tex, v, nv, idx, ni);
    if (opaque) SDL_SetTextureBlendMode(tex, premultiplied);
    if (clip) SDL_RenderSetClipRect(sdl, nullptr);
    DrawCost* costs[2] = {makingTile ? &stats.tileMaking : &stats.total,
                          measuring && !makingTile ? &stats.pieces[costPiece] : nullptr};
    double fill = 0;
    if (measuring) {
        // Each triangle with its corners clamped to the target (or the
        // clip): exact inside it, near enough across its edges.
        const double x0 = clip ? clip->x : 0, y0 = clip ? clip->y : 0;
        const double x1 = clip ? clip->x + clip->w : outW, y1 = clip ? clip->y + clip->h : outH;
        auto at = [&](int k) {
            const SDL_FPoint p = v[idx[k]].position;
            return std::pair<double, double>{std::clamp<double>(p.x, x0, x1), std::clamp<double>(p.y, y0, y1)};
        };
        for (int k = 0; k + 2 < ni; k += 3) {
            const auto [ax, ay] = at(k);
            const auto [bx, by] = at(k + 1);
            const auto [cx, cy] = at(k + 2);
            fill += std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
        }
    }
    for (DrawCost* c : costs) {
        if (!c) continue;
        ++c->calls;
        c->triangles += size_t(ni / 3);
        c->fillPx += fill;
        c->tilesDrawn += tiles;
    }
}

void Renderer::Impl::submitFrame() {
    const int gw = (outW + kCell - 1) / kCell, gh = (outH + kCell - 1) / kCell;
    const bool look = atlas && hiding && gw > 0 && gh > 0;
    if (look) hidden.assign(size_t(gw) * size_t(gh), 0);
    // Cells (c0..c1, r0..r1) a box of pixels touches; empty when it is off the screen.
    struct Cells {
        int c0, c1, r0, r1;
        bool empty() const { return c1 < c0 || r1 < r0; }
    };
    auto touched = [&](double x0, double y0, double x1, double y1) {
        x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
        x1 = std::min(x1, double(outW)), y1 = std::min(y1, double(outH));
        if (!(x1 > x0 && y1 > y0)) return Cells{0, -1, 0, -1};
        return Cells{int(x0) / kCell, (int(std::ceil(x1)) - 1) / kCell, int(y0) / kCell,
                     (int(std::ceil(y1)) - 1) / kCell};
    };
    auto isHidden = [&](int c, int r) { return hidden[size_t(r) * size_t(gw) + size_t(c)] != 0; };
    auto allHidden = [&](const Cells& k) {
        for (int r = k.r0; r <= k.r1; ++r)
            for (int c = k.c0; c <= k.c1; ++c)
                if (!isHidden(c, r)) return false;
        return true;
    };
    // Hides the screen's cells that lie wholly on covered cells of the
    // tile of a quad (its part at `part`; a cell cut by the screen's edge
    // counts to the edge).
    auto hide = [&](const SDL_Rect& part, const TileQuad& quad) {
        const int qx = quad.x, qy = quad.y, tileCells = quad.size / kSolidCell;
        const SolidCells& solid = *quad.solid;
        for (int r = std::max(0, (part.y + kCell - 1) / kCell); r < gh; ++r) {
            const int y0 = r * kCell, y1 = std::min(y0 + kCell, outH);
            if (y1 > part.y + part.h) break;
            const int j0 = (y0 - qy) / kSolidCell, j1 = (y1 - 1 - qy) / kSolidCell;
            for (int c = std::max(0, (part.x + kCell - 1) / kCell); c < gw; ++c) {
                const int x0 = c * kCell, x1 = std::min(x0 + kCell, outW);
                if (x1 > part.x + part.w) break;
                const int i0 = (x0 - qx) / kSolidCell, i1 = (x1 - 1 - qx) / kSolidCell;
                bool covered = i1 < tileCells && j1 < tileCells;
                for (int j = j0; covered && j <= j1; ++j)
                    for (int i = i0; covered && i <= i1; ++i) covered = solidAt(solid, i, j);
                if (covered) hidden[size_t(r) * size_t(gw) + size_t(c)] = 1;
            }
        }
    };

    // From the top of the frame down: what each call still shows.
    std::vector<std::vector<SDL_Rect>> clipOf(queued.size());
    std::vector<char> drop(queued.size(), 0);
    for (size_t n = queued.size(); look && n-- > 0;) {
        Command& cmd = queued[n];
        const SDL_Vertex* v = &queuedVerts[cmd.v0];
        if (cmd.tiles > 0 && cmd.nv == cmd.tiles * 4 && cmd.ni == cmd.tiles * 6 && cmd.quads.size() == cmd.tiles) {
            // A layer's tiles never overlap: a quad wholly hidden goes, one
            // partly hidden is cut to the cells it still shows in (on whole
            // pixels, so its pixels land as they would), then the covered
            // cells of them all hide what lies under.
            SDL_Vertex* q4 = &queuedVerts[cmd.v0];
            int* out = &queuedIndices[cmd.i0];
            std::vector<std::pair<SDL_Rect, const TileQuad*>> laid;
            size_t kept = 0;
            for (size_t q = 0; q < cmd.tiles; ++q) {
                SDL_Vertex* c = q4 + 4 * q;
                const SDL_FPoint a = c[0].position, b = c[2].position;
                const Cells k = touched(a.x, a.y, b.x, b.y);
                if (k.empty() || allHidden(k)) continue;
                const int qx = int(std::lround(a.x)), qy = int(std::lround(a.y));
                laid.push_back(
                    {SDL_Rect{qx, qy, int(std::lround(b.x)) - qx, int(std::lround(b.y)) - qy}, &cmd.quads[q]});
                // The box of the cells it still shows in.
                int c0 = k.c1, c1 = k.c0, r0 = k.r1, r1 = k.r0;
                for (int r = k.r0; r <= k.r1; ++r)
                    for (int cc = k.c0; cc <= k.c1; ++cc)
                        if (!isHidden(cc, r))
                            c0 = std::min(c0, cc), c1 = std::max(c1, cc), r0 = std::min(r0, r), r1 = std::max(r1, r);
                const float nx0 = std::max(a.x, float(c0 * kCell)), nx1 = std::min(b.x, float((c1 + 1) * kCell));
                const float ny0 = std::max(a.y, float(r0 * kCell)), ny1 = std::min(b.y, float((r1 + 1) * kCell));
                const SDL_FPoint ta = c[0].tex_coord, tb = c[2].tex_coord;
                auto u = [&](float x) { return ta.x + (tb.x - ta.x) * (x - a.x) / (b.x - a.x); };
                auto w = [&](float y) { return ta.y + (tb.y - ta.y) * (y - a.y) / (b.y - a.y); };
                const float u0 = u(nx0), u1 = u(nx1), v0 = w(ny0), v1 = w(ny1);
                c[0].position = {nx0, ny0}, c[0].tex_coord = {u0, v0};
                c[1].position = {nx1, ny0}, c[1].tex_coord = {u1, v0};
                c[2].position = {nx1, ny1}, c[2].tex_coord = {u1, v1};
                c[3].position = {nx0, ny1}, c[3].tex_coord = {u0, v1};
                for (int i = 0; i < 6; ++i) out[kept * 6 + size_t(i)] = queuedIndices[cmd.i0 + q * 6 + size_t(i)];
                ++kept;
            }
            for (const auto& [rect, quad] : laid)
                if (quad->solid) hide(rect, *quad);
            cmd.ni = kept * 6;
            cmd.tiles = kept;
            if (kept == 0) drop[n] = 1;
            continue;
        }
        double x0 = outW, y0 = outH, x1 = 0, y1 = 0;
        for (size_t i = 0; i < cmd.nv; ++i) {
            x0 = std::min<double>(x0, v[i].position.x), y0 = std::min<double>(y0, v[i].position.y);
            x1 = std::max<double>(x1, v[i].position.x), y1 = std::max<double>(y1, v[i].position.y);
        }
        const Cells k = touched(std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1));
        if (k.empty()) continue;  // sent as it is: nothing to save
        // The rows it still shows in, and where in each.
        std::vector<SDL_Rect>& bands = clipOf[n];
        const bool cheap = cmd.ni / 3 <= kCheapTriangles;
        bool whole = true;
        std::vector<size_t> above, here;  // the bands that reach the row before, and this one
        for (int r = k.r0; r <= k.r1; ++r) {
            // The runs of the row it still shows in: one from the first to
            // the last, or each of them for a cheap call.
            here.clear();
            for (int c = k.c0; c <= k.c1;) {
                if (isHidden(c, r)) {
                    ++c;
                    continue;
                }
                int lo = c, hi = c;
                for (++c; c <= k.c1; ++c)
                    if (!isHidden(c, r)) {
                        if (cheap && c > hi + 1) break;
                        hi = c;
                    }
                if (lo != k.c0 || hi != k.c1) whole = false;
                const SDL_Rect run{lo * kCell, r * kCell, (hi + 1 - lo) * kCell, kCell};
                auto joined = std::find_if(above.begin(), above.end(),
                                           [&](size_t b) { return bands[b].x == run.x && bands[b].w == run.w; });
                if (joined != above.end()) {
                    bands[*joined].h += kCell;
                    here.push_back(*joined);
                } else {
                    here.push_back(bands.size());
                    bands.push_back(run);
                }
            }
            if (here.empty()) whole = false;
            std::swap(above, here);
        }
        // Too many bands: the two neighbours whose union adds least are
        // joined, until few enough are left.
        while (bands.size() > (cheap ? kMaxCheapBands : kMaxBands)) {
            size_t best = 0;
            long bestGrowth = -1;
            for (size_t b = 0; b + 1 < bands.size(); ++b) {
                SDL_Rect u;
                SDL_UnionRect(&bands[b], &bands[b + 1], &u);
                const long growth =
                    long(u.w) * u.h - long(bands[b].w) * bands[b].h - long(bands[b + 1].w) * bands[b + 1].h;
                if (bestGrowth < 0 || growth < bestGrowth) best = b, bestGrowth = growth;
            }
            SDL_UnionRect(&bands[best], &bands[best + 1], &bands[best]);
            bands.erase(bands.begin() + ptrdiff_t(best) + 1);
        }
        if (bands.empty()) {
            drop[n] = 1;
            continue;
        }
        if (whole) {
            bands.clear();
            continue;
        }
        for (SDL_Rect& b : bands) {
            b.w = std::min(b.x + b.w, outW) - b.x;
            b.h = std::min(b.y + b.h, outH) - b.y;
        }
    }

    for (size_t n = 0; n < queued.size(); ++n) {
        if (drop[n]) continue;
        const Command& cmd = queued[n];
        const SDL_Vertex* v = &queuedVerts[cmd.v0];
        const int* idx = &queuedIndices[cmd.i0];
        if (clipOf[n].empty()) {
            send(cmd.tex, v, int(cmd.nv), idx, int(cmd.ni), cmd.tiles, cmd.opaque, nullptr, cmd.piece);
        } else {
            for (const SDL_Rect& band : clipOf[n])
                send(cmd.tex, v, int(cmd.nv), idx, int(cmd.ni), cmd.tiles, cmd.opaque, &band, cmd.piece);
        }
    }
    queued.clear();
    queuedVerts.clear();
    queuedIndices.clear();
}

}  // namespace kb
