#include "platform/sdl/Renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/ShowAll.h"
#include "platform/sdl/Tessellate.h"

namespace kb {
namespace {

constexpr SDL_Color kBackground{0x14, 0x1a, 0x2e, 255};
// Cached text, fonts, pictures and geometry unused for this many frames go.
constexpr uint64_t kEvictAfterFrames = 120;
// A pressed button's subtree: darker, and this many stage units lower.
constexpr double kPressedTint = 0.8;
constexpr double kPressedDrop = 2.0;
// Text larger than this (device pixels) is not worth a texture.
constexpr int kMaxTextPx = 1024;
constexpr int kMaxTextureSide = 8192;
// Still art is kept in square tiles of up to this many device pixels (a
// small piece in one tile its size).
constexpr int kTile = 512;
constexpr int kSmallestTile = 64;
// A still child is worth tiles from this many outline points and this share
// of the screen's area on; lighter or smaller ones cost less drawn afresh.
constexpr size_t kTileWorthPoints = 300;
constexpr double kTileWorthArea = 0.25;
// At most this many children of one container drawn from tiles.
constexpr size_t kMaxTileLayers = 8;
// Tiles made per frame beyond those on screen, so that the first frames of
// a level, and scrolling, never wait for many at once.
constexpr int kTilesPerFrame = 2;
// A child is still once it has looked the same for this many frames: what
// only pauses (a truck at rest, a platform at its end) is not worth tiles.
constexpr int kStillFrames = 15;
// Device pixels of tiles kept at most (4 bytes each): a 1920 x 1080 screen
// of level art with its ring takes about 21 of these; past the budget what
// is left is drawn afresh.
constexpr int64_t kTilePixelBudget = int64_t(40) * kTile * kTile;
// Frames a layer that found the budget spent waits before it tries again.
constexpr uint64_t kStarvedFrames = 30;
// Text pictures unused for this many frames go: the HUD clock makes a new
// one every frame.
constexpr uint64_t kEvictTextAfterFrames = 4;

const char* const kBoldFaces[] = {"/usr/share/fonts/truetype/lato/Lato-Black.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kPlainFaces[] = {"/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

/// The first face file that exists: `dir`'s copy of the first face, then the system's.
std::string firstExisting(const std::string& dir, const char* const* paths, size_t n) {
    std::error_code ec;
    if (!dir.empty()) {
        const auto own = std::filesystem::path(dir) / std::filesystem::path(paths[0]).filename();
        if (std::filesystem::is_regular_file(own, ec)) return own.string();
    }
    for (size_t i = 0; i < n; ++i)
        if (std::filesystem::is_regular_file(paths[i], ec)) return paths[i];
    return {};
}

/// Uniform scale of a matrix: the square root of its area factor.
double uniformScale(const Matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

Uint8 toByte(double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 255.0) + 0.5); }

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

struct PathGeometry {
    tess::Mesh fill;
    tess::Mesh stroke;
    std::vector<Point> line;  // cleaned centre line, kept to rebuild strokes at a new detail
    double top = 0, bottom = 0;  // the path's own height, for gradients
};

/// A shape's bounds, always known, and its meshes, made only once it is
/// drawn on screen: most of a level's art lies off screen at its start.
struct ShapeEntry {
    std::weak_ptr<const DisplayObject> owner;
    bool tracked = false;  // the shape lives in a shared_ptr (owner can expire)
    uint64_t signature = 0;
    bool meshed = false;  // paths hold the meshes of this signature
    int detail = 0;       // log2 of the device scale the strokes' arcs were cut for
    std::vector<PathGeometry> paths;
    Rect localBounds;
    uint64_t lastUsed = 0;   // the frame it was last met while drawing
    uint64_t lastDrawn = 0;  // the frame its meshes were last drawn
};

struct TextKey {
    std::string text;
    int face = 0;
    int px = 0;
    uint32_t color = 0;
    int outlinePx = 0;
    uint32_t outline = 0;
    int align = 0;
    int boxPx = 0;
    bool operator<(const TextKey& o) const {
        return std::tie(px, face, color, outlinePx, outline, align, boxPx, text) <
               std::tie(o.px, o.face, o.color, o.outlinePx, o.outline, o.align, o.boxPx, o.text);
    }
};

struct TextEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    int originX = 0, originY = 0;  // texture's top-left in box pixels
    uint64_t lastUsed = 0;
};

struct FontEntry {
    TTF_Font* font = nullptr;
    uint64_t lastUsed = 0;
};

struct ImageEntry {
    std::weak_ptr<const Image> image;
    SDL_Texture* texture = nullptr;
    uint64_t lastUsed = 0;
};

/// A still child of a tiled container, drawn from tiles made at the device
/// scale round the screen.
struct TileLayer {
    uint64_t signature = 0;  // the child's, when its tiles were made
    double scale = 0;        // device pixels per unit of the container
    Rect bounds;             // the child's drawing in the container's units
    int tileSize = kTile;    // device pixels
    uint64_t starvedAt = 0;  // the frame the tile budget last ran out for it
    std::map<std::pair<int, int>, SDL_Texture*> tiles;
    uint64_t lastUsed = 0;
};

/// What a child of a tiled container looked like in the frame it was last seen.
struct ChildLook {
    std::weak_ptr<const DisplayObject> owner;
    uint64_t signature = 0;
    uint64_t frame = 0;
    int sameFrames = 0;  // frames in a row it has looked so
    bool measured = false;
    Rect bounds;  // in its container's units, once it is still
};

uint32_t packColor(Color c) {
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

/// Straight-alpha "over" of src onto dst (both ARGB8888), src alpha scaled
/// by alphaMul. SDL's own surface blend darkens edges over a transparent
/// destination, which shows as grey fringes on light text.
void blendOver(SDL_Surface* dst, SDL_Surface* src, int dx, int dy, double alphaMul) {
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    for (int y = 0; y < src->h; ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= dst->h) continue;
        const Uint32* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                          y * src->pitch);
        Uint32* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + ty * dst->pitch);
        for (int x = 0; x < src->w; ++x) {
            int tx = x + dx;
            if (tx < 0 || tx >= dst->w) continue;
            Uint32 sp = s[x];
            double sa = double(sp >> 24) / 255.0 * alphaMul;
            if (sa <= 0) continue;
            Uint32 dp = d[tx];
            // Over nothing, or fully opaque: the source's colour as it is
            // (what the blend below comes to in those cases, to the bit).
            if ((dp >> 24) == 0) {
                d[tx] = Uint32(toByte(sa * 255)) << 24 | (sp & 0xffffff);
                continue;
            }
            if (sa == 1) {
                d[tx] = 0xff000000u | (sp & 0xffffff);
                continue;
            }
            double da = double(dp >> 24) / 255.0;
            double oa = sa + da * (1 - sa);
            auto channel = [&](int shift) {
                double sc = double((sp >> shift) & 0xff), dc = double((dp >> shift) & 0xff);
                return Uint32(toByte((sc * sa + dc * da * (1 - sa)) / oa)) << shift;
            };
            d[tx] = Uint32(toByte(oa * 255)) << 24 | channel(16) | channel(8) | channel(0);
        }
    }
    SDL_UnlockSurface(src);
    SDL_UnlockSurface(dst);
}

SDL_Surface* renderLine(TTF_Font* font, const std::string& line, Color c) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    if (!s) return nullptr;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        s = conv;
    }
    return s;
}

}  // namespace

struct Renderer::Impl {
    SDL_Renderer* sdl = nullptr;
    bool ttfReady = false;
    std::string facePath[2];  // FontFace::Bold, FontFace::Plain
    uint64_t frame = 0;
    int outW = 0, outH = 0;
    double stageScale = 1;
    // SDL's software renderer truncates vertex positions to whole pixels;
    // half a pixel added first makes that a rounding, so edges and the
    // fringe land where they should within half a pixel instead of drifting
    // up and left by one.
    float pixelBias = 0;
    // Width of the anti-aliasing fringe in device pixels: one output pixel.
    // On a software renderer drawing at output size it is a little wider, or
    // a 45-degree edge's fringe would round away to nothing.
    double fringe = 1;

    std::unordered_map<const Shape*, ShapeEntry> shapes;
    std::map<TextKey, TextEntry> texts;
    std::map<std::pair<int, int>, FontEntry> fonts;
    std::unordered_map<const Image*, ImageEntry> images;
    std::unordered_map<const DisplayObject*, ChildLook> looks;
    std::unordered_map<const DisplayObject*, TileLayer> layers;
    int tilesMadeThisFrame = 0;
    int64_t tilePixels = 0;  // of every tile kept
    size_t drawnPieces = 0;  // meshes and quads sent so far
    // Tiles need render targets and a premultiplied blend; the software
    // renderer has no such blend, and draws everything afresh.
    bool tilesUsable = false;
    SDL_BlendMode premultiplied = SDL_BLENDMODE_INVALID;

    bool tilesWanted = true;

    DrawStats stats;
    bool measuring = false;
    bool makingTile = false;
    std::string piece;  // the name path of what is being drawn, while measuring

    // Untextured triangles collected across shapes, drawn in one call.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;

    /// Sends triangles and counts them.
    void geometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, bool tile) {
        SDL_RenderGeometry(sdl, tex, v, nv, idx, ni);
        DrawCost* costs[2] = {makingTile ? &stats.tileMaking : &stats.total,
                              measuring && !makingTile ? &stats.pieces[piece] : nullptr};
        double fill = 0;
        if (measuring) {
            // Each triangle with its corners clamped to the target: exact
            // inside it, near enough across its edges.
            auto at = [&](int k) {
                const SDL_FPoint p = v[idx[k]].position;
                return std::pair<double, double>{std::clamp<double>(p.x, 0, outW), std::clamp<double>(p.y, 0, outH)};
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
            if (tile) ++c->tilesDrawn;
        }
    }

    void flush() {
        if (!indices.empty())
            geometry(nullptr, verts.data(), static_cast<int>(verts.size()), indices.data(),
                     static_cast<int>(indices.size()), false);
        verts.clear();
        indices.clear();
    }

    void setTarget(SDL_Texture* t) {
        ++stats.targetSwitches;
        SDL_SetRenderTarget(sdl, t);
    }

    bool culled(const Matrix& m, const Rect& local, double marginPx) const {
        if (local.empty) return true;
        Rect d = m.applyRect(local);
        d = Rect::of(d.x - marginPx, d.y - marginPx, d.width + 2 * marginPx, d.height + 2 * marginPx);
        return !d.intersects(Rect::of(0, 0, outW, outH));
    }

    void drawObject(const DisplayObject& obj, const Matrix& parentM, double alpha, double tint);
    /// The children of a container, `m` its device matrix (upright, scaled
    /// alike on both axes): those that stay as they were from tiles.
    void drawTiledChildren(const Container& c, const Matrix& m, double tint);
    /// Draws `child` from its layer's tiles; false (nothing drawn) while
    /// tiles on screen are still missing.
    bool drawFromTiles(const DisplayObject& child, TileLayer& layer, const Matrix& m, double tint);
    /// A tile of `child`; nullptr for a tile with nothing in it, nullopt
    /// when no tile could be made.
    std::optional<SDL_Texture*> makeTile(const DisplayObject& child, double scale, int size, int i, int j);
    /// A hash of everything about a subtree that its drawing depends on;
    /// `points` counts its outline points.
    uint64_t lookOf(const DisplayObject& obj, size_t& points);
    void dropLayer(TileLayer& layer);
    void drawShape(const Shape& shape, const Matrix& m, double alpha, double tint);
    void drawText(const TextField& text, const Matrix& m, double alpha, double tint);
    void drawPicture(const Picture& pic, const Matrix& m, double alpha, double tint);
    void drawTexturedQuad(SDL_Texture* tex, const Point corners[4], double alpha, double tint, bool tile = false);

    /// The shape's entry with its bounds up to date (no meshes made).
    ShapeEntry& shapeOutline(const Shape& shape);
    /// Makes (or re-cuts, for a new device scale) the entry's meshes.
    void shapeMeshes(const Shape& shape, ShapeEntry& e, double sigma);
    TTF_Font* font(int face, int px);
    const TextEntry* textTexture(const TextKey& key);
    SDL_Texture* imageTexture(const std::shared_ptr<const Image>& img);
    void evict();
};

namespace {

uint64_t geometrySignature(const Shape& shape) {
    uint64_t sig = mix(reinterpret_cast<uintptr_t>(shape.paths.data()), shape.paths.size());
    for (const Path& p : shape.paths) {
        sig = mix(sig, p.points.size());
        sig = mix(sig, uint64_t(p.closed) | uint64_t(p.filled) << 1);
        sig = mix(sig, bits(p.strokeWidth));
        for (const Point& pt : p.points) sig = mix(mix(sig, bits(pt.x)), bits(pt.y));
    }
    return sig;
}

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/// What a piece is called in the cost by piece: its name, else its kind.
std::string pieceName(const DisplayObject& obj) {
    if (!obj.name.empty()) return obj.name;
    if (dynamic_cast<const Shape*>(&obj)) return "(shape)";
    if (dynamic_cast<const TextField*>(&obj)) return "(text)";
    if (dynamic_cast<const Picture*>(&obj)) return "(picture)";
    return "(container)";
}

/// Not turned, not mirrored, scaled alike on both axes.
bool upright(const Matrix& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.a == m.d; }

}  // namespace

Renderer::Renderer(SDL_Renderer* r, const std::string& fontsDir) : impl_(std::make_unique<Impl>()) {
    impl_->sdl = r;
    SDL_RendererInfo info;
    if (r && SDL_GetRendererInfo(r, &info) == 0 &&
        ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0)) {
        impl_->pixelBias = 0.5f;
        impl_->fringe = 1.5;
    }
    impl_->premultiplied =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    if (r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
        !(info.flags & SDL_RENDERER_SOFTWARE) && std::strcmp(info.name, "software") != 0) {
        // The blend is only known to work once a texture takes it.
        if (SDL_Texture* probe = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1, 1)) {
            impl_->tilesUsable = SDL_SetTextureBlendMode(probe, impl_->premultiplied) == 0;
            SDL_DestroyTexture(probe);
        }
    }
    impl_->ttfReady = TTF_Init() == 0;
    if (!impl_->ttfReady) SDL_Log("Renderer: SDL_ttf unavailable, text not drawn: %s", TTF_GetError());
    impl_->facePath[0] = firstExisting(fontsDir, kBoldFaces, std::size(kBoldFaces));
    impl_->facePath[1] = firstExisting(fontsDir, kPlainFaces, std::size(kPlainFaces));
    for (const std::string& p : impl_->facePath)
        if (p.empty()) SDL_Log("Renderer: no font file found, text not drawn");
}

Renderer::~Renderer() {
    for (auto& [k, l] : impl_->layers) impl_->dropLayer(l);
    for (auto& [k, t] : impl_->texts) SDL_DestroyTexture(t.texture);
    for (auto& [k, i] : impl_->images) SDL_DestroyTexture(i.texture);
    for (auto& [k, f] : impl_->fonts) TTF_CloseFont(f.font);
    if (impl_->ttfReady) TTF_Quit();
}

void Renderer::draw(Stage& stage, int outW, int outH) {
    Impl& im = *impl_;
    ++im.frame;
    im.tilesMadeThisFrame = 0;
    im.stats = DrawStats{};
    im.piece.clear();
    im.outW = outW;
    im.outH = outH;
    SDL_SetRenderDrawBlendMode(im.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(im.sdl, kBackground.r, kBackground.g, kBackground.b, kBackground.a);
    SDL_RenderClear(im.sdl);
    if (outW > 0 && outH > 0) {
        ShowAll f = ShowAll::fit(outW, outH);
        im.stageScale = f.scale;
        Matrix device{f.scale, 0, 0, f.scale, f.originX, f.originY};
        const Container& root = stage.root();
        const Matrix rootM = device * root.localMatrix();
        if (im.tilesUsable && root.visible && root.alpha >= 1 && !root.pressed && upright(rootM))
            im.drawTiledChildren(root, rootM, 1.0);
        else
            im.drawObject(root, device, 1.0, 1.0);
        im.flush();
    }
    im.evict();
    for (const auto& [k, layer] : im.layers)
        for (const auto& [ij, t] : layer.tiles) im.stats.tilesKept += t != nullptr;
    im.stats.tilePixels = im.tilePixels;
}

const DrawStats& Renderer::lastFrame() const { return impl_->stats; }
void Renderer::setMeasuring(bool on) { impl_->measuring = on; }
void Renderer::setTiles(bool on) { impl_->tilesWanted = on; }
bool Renderer::tilesAvailable() const { return impl_->tilesUsable; }
int64_t Renderer::tilePixelBudget() { return kTilePixelBudget; }

void Renderer::Impl::drawObject(const DisplayObject& obj, const Matrix& parentM, double alpha,
                                double tint) {
    if (!obj.visible || !obj.presentInParent()) return;
    alpha *= std::clamp(obj.alpha, 0.0, 1.0);
    if (alpha <= 0) return;
    Matrix m = parentM * obj.localMatrix();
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
    if (const Container* c = obj.asContainer())
        for (const DisplayPtr& child : c->children())
            if (child) drawObject(*child, m, alpha, tint);
}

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

void Renderer::Impl::drawTiledChildren(const Container& c, const Matrix& m, double tint) {
    // A child is still when it looks as it did in the previous frame; the
    // heaviest still ones are drawn from tiles, everything else afresh.
    const auto& kids = c.children();
    std::vector<uint64_t> sig(kids.size());
    std::vector<std::pair<size_t, size_t>> still;  // (points, index)
    for (size_t i = 0; i < kids.size(); ++i) {
        if (!kids[i]) continue;
        size_t points = 0;
        sig[i] = lookOf(*kids[i], points);
        ChildLook& look = looks[kids[i].get()];
        const bool same = look.frame != 0 && look.frame + 1 == frame && look.owner.lock() == kids[i] &&
                          look.signature == sig[i];
        if (same) {
            ++look.sameFrames;
        } else {
            look = ChildLook{kids[i], sig[i], frame, 0};
        }
        look.frame = frame;
        if (!tilesWanted || look.sameFrames < kStillFrames || points < kTileWorthPoints) continue;
        if (!look.measured) {
            look.bounds = kids[i]->getBounds(&c);
            look.measured = true;
        }
        // Small pieces (a button, a HUD field) cost less drawn afresh than
        // tiles of them cost to keep.
        const double area = look.bounds.width * look.bounds.height * m.a * m.a;
        if (area >= kTileWorthArea * outW * outH) still.emplace_back(points, i);
    }
    std::sort(still.begin(), still.end(), std::greater<>());
    if (still.size() > kMaxTileLayers) still.resize(kMaxTileLayers);
    std::vector<char> tiled(kids.size(), 0);
    for (const auto& [points, i] : still) tiled[i] = 1;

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
                layer.bounds = looks[kids[i].get()].bounds;
                const double side = std::max(layer.bounds.width, layer.bounds.height) * m.a + 2;
                layer.tileSize = kSmallestTile;
                while (layer.tileSize < kTile && layer.tileSize < side) layer.tileSize *= 2;
            }
            layer.lastUsed = frame;
            if (drawFromTiles(*kids[i], layer, m, tint)) {
                ++stats.tiledLayers;
                continue;
            }
        }
        // A container that changed may still hold pieces that did not.
        const DisplayObject& kid = *kids[i];
        if (const Container* sub = kid.asContainer();
            sub && kid.visible && kid.presentInParent() && kid.alpha >= 1 && !kid.pressed) {
            const Matrix km = m * kid.localMatrix();
            if (upright(km)) {
                drawTiledChildren(*sub, km, tint);
                continue;
            }
        }
        drawObject(kid, m, 1.0, tint);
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
    // Tiles the drawing covers, and the ring round the screen made ahead.
    const int bi0 = static_cast<int>(std::floor(layer.bounds.x * s / T));
    const int bi1 = static_cast<int>(std::floor(layer.bounds.right() * s / T));
    const int bj0 = static_cast<int>(std::floor(layer.bounds.y * s / T));
    const int bj1 = static_cast<int>(std::floor(layer.bounds.bottom() * s / T));
    const int i0 = std::max(bi0, floorDiv(-ox, T)), i1 = std::min(bi1, floorDiv(outW - 1 - ox, T));
    const int j0 = std::max(bj0, floorDiv(-oy, T)), j1 = std::min(bj1, floorDiv(outH - 1 - oy, T));
    const int ri0 = std::max(bi0, i0 - 1), ri1 = std::min(bi1, i1 + 1);
    const int rj0 = std::max(bj0, j0 - 1), rj1 = std::min(bj1, j1 + 1);

    // Tiles out of the ring go now; memory stays at about a ring of tiles.
    for (auto it = layer.tiles.begin(); it != layer.tiles.end();) {
        const auto [i, j] = it->first;
        if (i < ri0 || i > ri1 || j < rj0 || j > rj1) {
            if (it->second) {
                SDL_DestroyTexture(it->second);
                tilePixels -= int64_t(T) * T;
            }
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
    bool complete = true;
    for (int pass = 0; pass < 2; ++pass)
        for (int j = rj0; j <= rj1; ++j)
            for (int i = ri0; i <= ri1; ++i) {
                const bool onScreen = i >= i0 && i <= i1 && j >= j0 && j <= j1;
                if (onScreen != (pass == 0) || layer.tiles.count({i, j})) continue;
                if (tilePixels + int64_t(T) * T > kTilePixelBudget) {
                    if (!onScreen) continue;
                    dropLayer(layer);
                    layer.starvedAt = frame;
                    return false;
                }
                if (tilesMadeThisFrame >= kTilesPerFrame) {
                    if (onScreen) complete = false;
                    continue;
                }
                ++tilesMadeThisFrame;
                if (std::optional<SDL_Texture*> t = makeTile(child, s, T, i, j)) {
                    layer.tiles[{i, j}] = *t;
                    if (*t) tilePixels += int64_t(T) * T;
                } else if (onScreen) {
                    complete = false;
                }
            }
    if (!complete) return false;

    flush();  // what lies below goes first
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            auto it = layer.tiles.find({i, j});
            if (it == layer.tiles.end() || !it->second) continue;
            const double x = ox + i * T, y = oy + j * T;
            const Point corners[4] = {{x, y}, {x + T, y}, {x + T, y + T}, {x, y + T}};
            drawTexturedQuad(it->second, corners, 1.0, tint, true);
        }
    return true;
}

std::optional<SDL_Texture*> Renderer::Impl::makeTile(const DisplayObject& child, double scale, int size, int i,
                                                     int j) {
    SDL_Texture* tile = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size, size);
    if (!tile) return std::nullopt;
    flush();
    SDL_Texture* screen = SDL_GetRenderTarget(sdl);
    ++stats.targetSwitches;
    if (SDL_SetRenderTarget(sdl, tile) != 0) {
        SDL_DestroyTexture(tile);
        return std::nullopt;
    }
    makingTile = true;
    ++stats.tilesMade;
    const size_t piecesBefore = drawnPieces;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
    SDL_RenderClear(sdl);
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
    setTarget(screen);
    if (drawnPieces == piecesBefore) {
        // Nothing of the child here: the tile is left out rather than laid.
        SDL_DestroyTexture(tile);
        return nullptr;
    }
    SDL_SetTextureBlendMode(tile, premultiplied);
    SDL_SetTextureScaleMode(tile, SDL_ScaleModeNearest);
    return tile;
}

void Renderer::Impl::dropLayer(TileLayer& layer) {
    for (auto& [k, t] : layer.tiles)
        if (t) {
            SDL_DestroyTexture(t);
            tilePixels -= int64_t(layer.tileSize) * layer.tileSize;
        }
    layer.tiles.clear();
}

ShapeEntry& Renderer::Impl::shapeOutline(const Shape& shape) {
    // A signature of the geometry (not the colours, which are read afresh
    // every frame). Hashing every point costs less than transforming the
    // mesh, which happens every frame anyway, and no edit goes unnoticed.
    const uint64_t sig = geometrySignature(shape);
    ShapeEntry& e = shapes[&shape];
    std::weak_ptr<const DisplayObject> owner = shape.weak_from_this();
    bool sameObject = e.tracked ? !e.owner.expired() && e.owner.lock().get() == &shape
                                : owner.expired();
    if (e.lastUsed == 0 || !sameObject || e.signature != sig) {
        e.owner = owner;
        e.tracked = !owner.expired();
        e.signature = sig;
        e.meshed = false;
        e.paths.clear();
        e.localBounds = Rect{};
        for (const Path& p : shape.paths) {
            Rect b;
            for (const Point& pt : p.points) b.include(pt);
            if (p.strokeWidth > 0) {
                double hw = p.strokeWidth / 2;
                if (!b.empty) b = Rect::of(b.x - hw, b.y - hw, b.width + 2 * hw, b.height + 2 * hw);
            }
            e.localBounds.include(b);
        }
    }
    e.lastUsed = frame;
    return e;
}

void Renderer::Impl::shapeMeshes(const Shape& shape, ShapeEntry& e, double sigma) {
    int detail = std::clamp(static_cast<int>(std::ceil(std::log2(std::max(sigma, 1e-6)))), -8, 8);
    const bool fresh = !e.meshed;
    if (fresh) {
        e.meshed = true;
        e.paths.clear();
        e.paths.resize(shape.paths.size());
        for (size_t i = 0; i < shape.paths.size(); ++i) {
            const Path& p = shape.paths[i];
            PathGeometry& g = e.paths[i];
            Rect b;
            for (const Point& pt : p.points) b.include(pt);
            g.top = b.y;
            g.bottom = b.bottom();
            if (p.filled) tess::fillMesh(tess::cleanOutline(p.points, true), g.fill);
            if (p.strokeWidth > 0) g.line = tess::cleanOutline(p.points, p.closed);
        }
    }
    if (fresh || e.detail != detail) {
        e.detail = detail;
        double scale = std::ldexp(1.0, detail);
        for (size_t i = 0; i < shape.paths.size(); ++i) {
            const Path& p = shape.paths[i];
            PathGeometry& g = e.paths[i];
            g.stroke.clear();
            if (p.strokeWidth > 0) {
                double hw = p.strokeWidth / 2;
                tess::strokeMesh(g.line, p.closed, hw, hw * scale, g.stroke);
            }
        }
    }
    e.lastDrawn = frame;
}

void Renderer::Impl::drawShape(const Shape& shape, const Matrix& m, double alpha, double tint) {
    if (shape.paths.empty()) return;
    double sigma = uniformScale(m);
    if (!(sigma > 0) || !std::isfinite(sigma)) return;
    ShapeEntry& e = shapeOutline(shape);
    if (culled(m, e.localBounds, 2)) return;
    shapeMeshes(shape, e, sigma);
    const double inv = fringe / sigma;

    auto emit = [&](const tess::Mesh& mesh, auto colorOf, double coverScale) {
        if (mesh.empty()) return;
        ++drawnPieces;
        int base = static_cast<int>(verts.size());
        verts.reserve(verts.size() + mesh.vertices.size());
        for (const tess::Vertex& v : mesh.vertices) {
            double f = v.grow + v.px * inv;
            if (v.grow > 0 && f < 0) f = 0;
            Point d = m.apply(v.pos);
            double ox = (m.a * v.dir.x + m.c * v.dir.y) * f;
            double oy = (m.b * v.dir.x + m.d * v.dir.y) * f;
            Color c = colorOf(v);
            SDL_Vertex sv;
            sv.position = SDL_FPoint{float(d.x + ox) + pixelBias, float(d.y + oy) + pixelBias};
            sv.color = SDL_Color{toByte(c.r * tint), toByte(c.g * tint), toByte(c.b * tint),
                                 toByte(c.a * alpha * v.cover * coverScale)};
            sv.tex_coord = SDL_FPoint{0, 0};
            verts.push_back(sv);
        }
        for (int i : mesh.indices) indices.push_back(base + i);
    };

    for (size_t i = 0; i < shape.paths.size() && i < e.paths.size(); ++i) {
        const Path& p = shape.paths[i];
        const PathGeometry& g = e.paths[i];
        // Fully transparent paint changes no pixel (hit areas are drawn so).
        if (p.filled && (p.fill.a > 0 || (p.gradient && p.fill2.a > 0))) {
            if (p.gradient) {
                double span = g.bottom - g.top;
                emit(g.fill, [&](const tess::Vertex& v) {
                    double t = span > 0 ? std::clamp((v.pos.y - g.top) / span, 0.0, 1.0) : 0.0;
                    auto lerp = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
                    return Color{lerp(p.fill.r, p.fill2.r), lerp(p.fill.g, p.fill2.g),
                                 lerp(p.fill.b, p.fill2.b), lerp(p.fill.a, p.fill2.a)};
                }, 1.0);
            } else {
                emit(g.fill, [&](const tess::Vertex&) { return p.fill; }, 1.0);
            }
        }
        if (p.strokeWidth > 0 && p.stroke.a > 0) {
            // A stroke thinner than a pixel keeps its one-pixel profile and
            // fades with its width instead of breaking up.
            double widthPx = p.strokeWidth * sigma;
            emit(g.stroke, [&](const tess::Vertex&) { return p.stroke; }, std::min(1.0, widthPx));
        }
    }
}

TTF_Font* Renderer::Impl::font(int face, int px) {
    auto key = std::make_pair(face, px);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        TTF_Font* f = TTF_OpenFont(facePath[face].c_str(), px);
        if (!f) {
            SDL_Log("Renderer: cannot open %s: %s", facePath[face].c_str(), TTF_GetError());
            return nullptr;
        }
        it = fonts.emplace(key, FontEntry{f, frame}).first;
    }
    it->second.lastUsed = frame;
    return it->second.font;
}

const TextEntry* Renderer::Impl::textTexture(const TextKey& key) {
    auto it = texts.find(key);
    if (it != texts.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    TTF_Font* f = font(key.face, key.px);
    if (!f) return nullptr;

    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = key.text.find('\n', start);
        std::string line = key.text.substr(start, nl == std::string::npos ? nl : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    std::vector<int> widths(lines.size(), 0);
    int widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        int w = 0, h = 0;
        if (!lines[i].empty() && TTF_SizeUTF8(f, lines[i].c_str(), &w, &h) == 0) widths[i] = w;
        widest = std::max(widest, widths[i]);
    }
    const int o = key.outlinePx;
    const int box = key.boxPx > 0 ? key.boxPx : widest;
    const int skip = TTF_FontLineSkip(f);
    const int lineH = TTF_FontHeight(f);
    std::vector<int> xs(lines.size(), 0);
    int minX = 0, maxX = box;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto align = static_cast<TextAlign>(key.align);
        xs[i] = align == TextAlign::Center ? (box - widths[i]) / 2
                : align == TextAlign::Right ? box - widths[i]
                                            : 0;
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i] + widths[i]);
    }
    TextEntry entry;
    entry.originX = minX - o;
    entry.originY = -o;
    entry.width = maxX - minX + 2 * o;
    entry.height = skip * static_cast<int>(lines.size() - 1) + lineH + 2 * o;
    entry.lastUsed = frame;
    if (entry.width <= 0 || entry.height <= 0 || entry.width > kMaxTextureSide ||
        entry.height > kMaxTextureSide)
        return nullptr;

    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, entry.width, entry.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return nullptr;
    SDL_FillRect(canvas, nullptr, 0);
    Color fg{uint8_t(key.color >> 24), uint8_t(key.color >> 16), uint8_t(key.color >> 8),
             uint8_t(key.color)};
    Color ol{uint8_t(key.outline >> 24), uint8_t(key.outline >> 16), uint8_t(key.outline >> 8),
             uint8_t(key.outline)};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        int x = xs[i] - entry.originX, y = static_cast<int>(i) * skip - entry.originY;
        if (o > 0) {
            TTF_SetFontOutline(f, o);
            if (SDL_Surface* s = renderLine(f, lines[i], ol)) {
                blendOver(canvas, s, x - o, y - o, ol.a / 255.0);
                SDL_FreeSurface(s);
            }
            TTF_SetFontOutline(f, 0);
        }
        if (SDL_Surface* s = renderLine(f, lines[i], fg)) {
            blendOver(canvas, s, x, y, fg.a / 255.0);
            SDL_FreeSurface(s);
        }
    }
    entry.texture = SDL_CreateTextureFromSurface(sdl, canvas);
    SDL_FreeSurface(canvas);
    if (!entry.texture) return nullptr;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
    return &texts.emplace(key, entry).first->second;
}

void Renderer::Impl::drawTexturedQuad(SDL_Texture* tex, const Point c[4], double alpha,
                                      double tint, bool tile) {
    flush();
    ++drawnPieces;
    SDL_Color col{toByte(255 * tint), toByte(255 * tint), toByte(255 * tint), toByte(255 * alpha)};
    const SDL_FPoint uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    SDL_Vertex v[5];
    for (int i = 0; i < 4; ++i)
        v[i] = SDL_Vertex{{float(c[i].x) + pixelBias, float(c[i].y) + pixelBias}, col, uv[i]};
    bool upright = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x &&
                   c[1].x > c[0].x && c[3].y > c[0].y;
    if (upright) {
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        geometry(tex, v, 4, idx, 6, tile);
        return;
    }
    // SDL's software renderer takes two triangles that make an upright
    // rectangle for a plain rectangle copy and drops the corners' texture
    // coordinates, so a turned or mirrored quad would come out unturned.
    // A fan round the centre never looks like a rectangle.
    v[4] = SDL_Vertex{{float((c[0].x + c[2].x) / 2) + pixelBias, float((c[0].y + c[2].y) / 2) + pixelBias},
                      col, uv[4]};
    const int idx[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    geometry(tex, v, 5, idx, 12, tile);
}

void Renderer::Impl::drawText(const TextField& text, const Matrix& m, double alpha, double tint) {
    if (!ttfReady || text.text.empty() || text.size <= 0) return;
    double sigma = uniformScale(m);
    if (!(sigma > 0) || !std::isfinite(sigma)) return;
    int px = static_cast<int>(std::lround(text.size * sigma));
    if (px < 1) return;
    px = std::min(px, kMaxTextPx);
    int face = text.font == FontFace::Plain ? 1 : 0;
    if (facePath[face].empty()) return;

    TextKey key;
    key.text = text.text;
    key.face = face;
    key.px = px;
    key.color = packColor(text.color);
    key.outlinePx = text.outlineWidth > 0
                        ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * sigma)))
                        : 0;
    key.outline = key.outlinePx ? packColor(text.outline) : 0;
    key.align = static_cast<int>(text.align);
    key.boxPx = text.boxWidth > 0 ? static_cast<int>(std::lround(text.boxWidth * sigma)) : 0;
    const TextEntry* e = textTexture(key);
    if (!e) return;

    // One texture pixel is one device pixel; local units per pixel = 1 / sigma.
    const double k = 1 / sigma;
    Rect local = Rect::of(e->originX * k, e->originY * k, e->width * k, e->height * k);
    if (culled(m, local, 1)) return;
    Point c[4];
    bool upright = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9 && m.a > 0 &&
                   std::fabs(m.a - m.d) < 1e-6 * m.a;
    if (upright) {
        // Pixel-aligned and unscaled: glyphs land exactly as SDL_ttf hinted them.
        Point o = m.apply({local.x, local.y});
        double x0 = std::round(o.x), y0 = std::round(o.y);
        c[0] = {x0, y0};
        c[1] = {x0 + e->width, y0};
        c[2] = {x0 + e->width, y0 + e->height};
        c[3] = {x0, y0 + e->height};
    } else {
        c[0] = m.apply({local.x, local.y});
        c[1] = m.apply({local.right(), local.y});
        c[2] = m.apply({local.right(), local.bottom()});
        c[3] = m.apply({local.x, local.bottom()});
    }
    drawTexturedQuad(e->texture, c, alpha, tint);
}

SDL_Texture* Renderer::Impl::imageTexture(const std::shared_ptr<const Image>& img) {
    auto it = images.find(img.get());
    if (it != images.end()) {
        // Same address but a different (new) image: the old one died.
        if (it->second.image.lock() == img) {
            it->second.lastUsed = frame;
            return it->second.texture;
        }
        SDL_DestroyTexture(it->second.texture);
        images.erase(it);
    }
    if (img->width <= 0 || img->height <= 0 ||
        img->rgba.size() < size_t(img->width) * size_t(img->height) * 4)
        return nullptr;
    SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       img->width, img->height);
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
    if (culled(m, local, 1)) return;
    SDL_Texture* t = imageTexture(pic.image);
    if (!t) return;
    const Point c[4] = {m.apply({0, 0}), m.apply({local.width, 0}),
                        m.apply({local.width, local.height}), m.apply({0, local.height})};
    drawTexturedQuad(t, c, alpha, tint);
}

void Renderer::Impl::evict() {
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
        bool dead = e.tracked && e.owner.expired();
        if (dead || stale(e.lastUsed)) {
            it = shapes.erase(it);
            continue;
        }
        // Art that stays off screen (or is drawn from tiles) keeps only its bounds.
        if (e.meshed && stale(e.lastDrawn)) {
            e.meshed = false;
            std::vector<PathGeometry>().swap(e.paths);
        }
        ++it;
    }
    for (auto it = texts.begin(); it != texts.end();) {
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

namespace {

/// Averages each 2 x 2 block of `big` (ARGB8888) into one pixel of `out`.
void downsample2(SDL_Surface* big, SDL_Surface* out) {
    SDL_LockSurface(big);
    SDL_LockSurface(out);
    for (int y = 0; y < out->h; ++y) {
        const Uint32* r0 = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) +
                                                           (2 * y) * big->pitch);
        const Uint32* r1 = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) +
                                                           (2 * y + 1) * big->pitch);
        Uint32* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            Uint32 p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            Uint32 v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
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

bool renderStageToPng(Stage& stage, int w, int h, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return fail("screenshot size " + std::to_string(w) + "x" + std::to_string(h) +
                    " is out of range");
    // Twice the size up to 2K outputs; beyond that the memory and time are
    // not worth it and the wider single-size fringe does.
    const int k = int64_t(w) * h <= 2560 * 1600 ? 2 : 1;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* canvas =
        k == 1 ? out : SDL_CreateRGBSurfaceWithFormat(0, w * k, h * k, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out || !canvas) {
        std::string why = SDL_GetError();
        if (canvas != out) SDL_FreeSurface(canvas);
        SDL_FreeSurface(out);
        return fail("cannot create a " + std::to_string(w) + "x" + std::to_string(h) +
                    " surface: " + why);
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(canvas);
    if (!sdl) {
        std::string why = SDL_GetError();
        if (canvas != out) SDL_FreeSurface(canvas);
        SDL_FreeSurface(out);
        return fail("cannot create a software renderer: " + why);
    }
    {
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
    bool ok = IMG_SavePNG(out, path.c_str()) == 0;
    std::string why = ok ? "" : IMG_GetError();
    SDL_FreeSurface(out);
    if (!ok) return fail("cannot write " + path + ": " + why);
    return true;
}

}  // namespace kb
