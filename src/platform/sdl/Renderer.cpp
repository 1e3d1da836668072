#include "platform/sdl/Renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/ImageDecode.h"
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
// small piece in one tile its size), cut from atlas pages of kPage x kPage:
// the tiles of a page are laid in one call, where a texture each would cost
// llvmpipe a flush of its own per tile.
constexpr int kTile = 256;
constexpr int kSmallestTile = 32;
constexpr int kPage = 2048;
// Pages kept at most (16 MiB each): a 1920 x 1080 screen of level art and
// its HUD take about two and a half, the ring made ahead what is left; past
// the budget what is left is drawn afresh.
constexpr int kMaxPages = 3;
constexpr int64_t kTilePixelBudget = int64_t(kMaxPages) * kPage * kPage;
// A still child is worth tiles when drawing it afresh sends at least this
// many triangles for each tile it needs on screen: triangles are what
// costs (each one set up and binned), fill much less.
constexpr double kTrianglesPerTile = 400;
// At most this many children of one container drawn from tiles.
constexpr size_t kMaxTileLayers = 8;
// Tiles made per frame beyond those on screen, so that the first frames of
// a level, and scrolling, never wait for many at once.
constexpr int kTilesPerFrame = 2;
// A child is still once it has looked the same for this many frames: what
// only pauses (a truck at rest, a platform at its end) is not worth tiles.
constexpr int kStillFrames = 15;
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
    std::vector<Point> line;     // cleaned centre line, kept to rebuild strokes at a new detail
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

/// Square blocks with power-of-two sides from kSmallestTile to kTile, cut
/// from atlas pages made as needed (up to kMaxPages). A buddy allocator: a
/// block given back joins its three free siblings into their parent again,
/// and a page with nothing on it goes.
class TileAtlas {
public:
    struct Slot {
        int page = -1;
        int x = 0, y = 0, size = 0;
        explicit operator bool() const { return page >= 0; }
    };

    TileAtlas(SDL_Renderer* r, SDL_BlendMode blend) : sdl_(r), blend_(blend) {}
    ~TileAtlas() {
        for (SDL_Texture* t : pages_)
            if (t) SDL_DestroyTexture(t);
    }
    TileAtlas(const TileAtlas&) = delete;
    TileAtlas& operator=(const TileAtlas&) = delete;

    /// A free block of `size` (a power of two within the tile sizes); an
    /// empty slot when the budget is spent.
    Slot take(int size) {
        const int level = levelOf(size);
        if (free_[level].empty() && !split(level)) return Slot{};
        const auto [page, x, y] = *free_[level].begin();
        free_[level].erase(free_[level].begin());
        used_[size_t(page)] += int64_t(size) * size;
        return Slot{page, x, y, size};
    }
    void give(const Slot& s) {
        if (!s) return;
        used_[size_t(s.page)] -= int64_t(s.size) * s.size;
        join(levelOf(s.size), s.page, s.x, s.y);
        if (used_[size_t(s.page)] == 0) dropPage(s.page);
    }
    SDL_Texture* page(int i) const { return pages_[size_t(i)]; }
    int64_t pixelsUsed() const {
        int64_t n = 0;
        for (int64_t u : used_) n += u;
        return n;
    }
    int64_t pixelsHeld() const {
        return int64_t(std::count_if(pages_.begin(), pages_.end(), [](SDL_Texture* t) { return t; })) * kPage * kPage;
    }

private:
    static constexpr int kLevels = 4;  // kTile down to kSmallestTile
    static_assert(kTile >> (kLevels - 1) == kSmallestTile);
    static int levelOf(int size) {
        int level = 0;
        while (level + 1 < kLevels && (kTile >> (level + 1)) >= size) ++level;
        return level;
    }
    using Block = std::tuple<int, int, int>;  // page, x, y

    /// Makes a free block at `level` by quartering one above, or a new page.
    bool split(int level) {
        if (level == 0) return newPage();
        if (free_[level - 1].empty() && !split(level - 1)) return false;
        const auto [page, x, y] = *free_[level - 1].begin();
        free_[level - 1].erase(free_[level - 1].begin());
        const int half = kTile >> level;
        for (int k = 0; k < 4; ++k) free_[level].insert({page, x + (k & 1) * half, y + (k >> 1) * half});
        return true;
    }
    void join(int level, int page, int x, int y) {
        if (level > 0) {
            const int size = kTile >> level, parent = 2 * size;
            const int px = x - x % parent, py = y - y % parent;
            std::vector<Block> siblings;
            for (int k = 0; k < 4; ++k) {
                const Block b{page, px + (k & 1) * size, py + (k >> 1) * size};
                if (b != Block{page, x, y}) siblings.push_back(b);
            }
            if (std::all_of(siblings.begin(), siblings.end(), [&](const Block& b) { return free_[level].count(b); })) {
                for (const Block& b : siblings) free_[level].erase(b);
                join(level - 1, page, px, py);
                return;
            }
        }
        free_[level].insert({page, x, y});
    }
    bool newPage() {
        size_t i = 0;
        while (i < pages_.size() && pages_[i]) ++i;
        if (i >= size_t(kMaxPages)) return false;
        SDL_Texture* t = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kPage, kPage);
        if (!t) return false;
        SDL_SetTextureBlendMode(t, blend_);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        if (i == pages_.size()) {
            pages_.push_back(nullptr);
            used_.push_back(0);
        }
        pages_[i] = t;
        for (int y = 0; y < kPage; y += kTile)
            for (int x = 0; x < kPage; x += kTile) free_[0].insert({int(i), x, y});
        return true;
    }
    void dropPage(int page) {
        for (auto& level : free_) std::erase_if(level, [page](const Block& b) { return std::get<0>(b) == page; });
        SDL_DestroyTexture(pages_[size_t(page)]);
        pages_[size_t(page)] = nullptr;
    }

    SDL_Renderer* sdl_;
    SDL_BlendMode blend_;
    std::vector<SDL_Texture*> pages_;
    std::vector<int64_t> used_;  // pixels of each page's blocks in use
    std::set<Block> free_[kLevels];
};

/// A tile of a layer: its block of the atlas, or none when nothing of the
/// child lies there.
struct Tile {
    TileAtlas::Slot slot;
    uint64_t drawnAt = 0;  // the last frame it was laid on the screen (or wanted there)
    bool opaque = false;   // every pixel covered: laid without blending
};

/// What a tile holds once made.
enum class TileFill { Empty, Partial, Opaque };

/// A still child of a tiled container, drawn from tiles made at the device
/// scale round the screen.
struct TileLayer {
    uint64_t signature = 0;  // the child's, when its tiles were made
    double scale = 0;        // device pixels per unit of the container
    Rect bounds;             // the child's drawing in the container's units
    int tileSize = kTile;    // device pixels
    uint64_t starvedAt = 0;  // the frame the tile budget last ran out for it
    std::map<std::pair<int, int>, Tile> tiles;
    uint64_t lastUsed = 0;
};

/// What a child of a tiled container looked like in the frame it was last seen.
struct ChildLook {
    std::weak_ptr<const DisplayObject> owner;
    uint64_t signature = 0;
    uint64_t frame = 0;
    int sameFrames = 0;    // frames in a row it has looked so
    size_t triangles = 0;  // it sent when last drawn afresh
    bool measured = false;
    Rect bounds;  // in its container's units, once it is still
};

uint32_t packColor(Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

/// Straight-alpha "over" of src onto dst (both ARGB8888), src alpha scaled
/// by alphaMul. SDL's own surface blend darkens edges over a transparent
/// destination, which shows as grey fringes on light text.
void blendOver(SDL_Surface* dst, SDL_Surface* src, int dx, int dy, double alphaMul) {
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    for (int y = 0; y < src->h; ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= dst->h) continue;
        const Uint32* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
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
    std::unique_ptr<TileAtlas> atlas;
    struct TileWanted {
        const DisplayObject* child;
        TileLayer* layer;
        int i, j;
        bool shown;  // on the screen now
    };
    std::vector<TileWanted> wanted;  // in this frame
    size_t drawnPieces = 0;          // meshes and quads sent so far
    size_t trianglesSent = 0;        // to the screen so far (tiles being made not counted)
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
    void geometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, size_t tiles = 0) {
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
            c->tilesDrawn += tiles;
        }
    }

    void flush() {
        if (!indices.empty())
            geometry(nullptr, verts.data(), static_cast<int>(verts.size()), indices.data(),
                     static_cast<int>(indices.size()));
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
    /// Draws tile (i, j) of `child` into `slot` and says what it holds;
    /// nullopt when the slot could not be drawn into.
    std::optional<TileFill> makeTile(const DisplayObject& child, double scale, const TileAtlas::Slot& slot, int i,
                                     int j);
    std::vector<Uint32> tilePixelsRead;  // a tile read back, to see what it holds
    /// Gives back the tiles of every layer that were not on the screen in
    /// this frame or the last (the rings made ahead).
    void freeRingTiles();
    /// Makes some of the tiles found missing while the frame was drawn.
    void makeWantedTiles();
    /// A hash of everything about a subtree that its drawing depends on;
    /// `points` counts its outline points.
    uint64_t lookOf(const DisplayObject& obj, size_t& points);
    void dropLayer(TileLayer& layer);
    void drawShape(const Shape& shape, const Matrix& m, double alpha, double tint);
    void drawText(const TextField& text, const Matrix& m, double alpha, double tint);
    void drawPicture(const Picture& pic, const Matrix& m, double alpha, double tint);
    void drawTexturedQuad(SDL_Texture* tex, const Point corners[4], double alpha, double tint);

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
        if (impl_->tilesUsable) impl_->atlas = std::make_unique<TileAtlas>(r, impl_->premultiplied);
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
        if (!im.wanted.empty()) im.makeWantedTiles();
    }
    im.evict();
    for (const auto& [k, layer] : im.layers)
        for (const auto& [ij, t] : layer.tiles) im.stats.tilesKept += bool(t.slot);
    if (im.atlas) {
        im.stats.tilePixels = im.atlas->pixelsUsed();
        im.stats.atlasPixels = im.atlas->pixelsHeld();
    }
}

const DrawStats& Renderer::lastFrame() const { return impl_->stats; }
void Renderer::setMeasuring(bool on) { impl_->measuring = on; }
void Renderer::setTiles(bool on) { impl_->tilesWanted = on; }
bool Renderer::tilesAvailable() const { return impl_->tilesUsable; }
int64_t Renderer::tilePixelBudget() { return kTilePixelBudget; }

void Renderer::Impl::drawObject(const DisplayObject& obj, const Matrix& parentM, double alpha, double tint) {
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

namespace {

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
            SDL_Texture* t = atlas->page(batch.first);
            if (batch.second) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
            geometry(t, verts.data(), int(verts.size()), indices.data(), int(indices.size()), quads);
            if (batch.second) SDL_SetTextureBlendMode(t, premultiplied);
        }
        verts.clear();
        indices.clear();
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
        const float x = float(ox + i * T) + pixelBias, y = float(oy + j * T) + pixelBias;
        const float u0 = float(slot.x) / kPage, v0 = float(slot.y) / kPage;
        const float u1 = float(slot.x + T) / kPage, v1 = float(slot.y + T) / kPage;
        const int base = int(verts.size());
        verts.push_back(SDL_Vertex{{x, y}, col, {u0, v0}});
        verts.push_back(SDL_Vertex{{x + T, y}, col, {u1, v0}});
        verts.push_back(SDL_Vertex{{x + T, y + T}, col, {u1, v1}});
        verts.push_back(SDL_Vertex{{x, y + T}, col, {u0, v1}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
        ++quads;
        ++drawnPieces;
        trianglesSent += 2;
    }
    send();
    return true;
}

std::optional<TileFill> Renderer::Impl::makeTile(const DisplayObject& child, double scale, const TileAtlas::Slot& slot,
                                                 int i, int j) {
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
        const std::optional<TileFill> fill = makeTile(*w.child, layer.scale, slot, w.i, w.j);
        if (!fill || *fill == TileFill::Empty) atlas->give(slot);
        if (fill)
            layer.tiles[{w.i, w.j}] = Tile{*fill == TileFill::Empty ? TileAtlas::Slot{} : slot, w.shown ? frame : 0,
                                           *fill == TileFill::Opaque};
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

ShapeEntry& Renderer::Impl::shapeOutline(const Shape& shape) {
    // A signature of the geometry (not the colours, which are read afresh
    // every frame). Hashing every point costs less than transforming the
    // mesh, which happens every frame anyway, and no edit goes unnoticed.
    const uint64_t sig = geometrySignature(shape);
    ShapeEntry& e = shapes[&shape];
    std::weak_ptr<const DisplayObject> owner = shape.weak_from_this();
    bool sameObject = e.tracked ? !e.owner.expired() && e.owner.lock().get() == &shape : owner.expired();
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
        if (!makingTile) trianglesSent += mesh.indices.size() / 3;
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
                emit(
                    g.fill,
                    [&](const tess::Vertex& v) {
                        double t = span > 0 ? std::clamp((v.pos.y - g.top) / span, 0.0, 1.0) : 0.0;
                        auto lerp = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
                        return Color{lerp(p.fill.r, p.fill2.r), lerp(p.fill.g, p.fill2.g), lerp(p.fill.b, p.fill2.b),
                                     lerp(p.fill.a, p.fill2.a)};
                    },
                    1.0);
            } else {
                emit(
                    g.fill, [&](const tess::Vertex&) { return p.fill; }, 1.0);
            }
        }
        if (p.strokeWidth > 0 && p.stroke.a > 0) {
            // A stroke thinner than a pixel keeps its one-pixel profile and
            // fades with its width instead of breaking up.
            double widthPx = p.strokeWidth * sigma;
            emit(
                g.stroke, [&](const tess::Vertex&) { return p.stroke; }, std::min(1.0, widthPx));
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
        xs[i] = align == TextAlign::Center ? (box - widths[i]) / 2 : align == TextAlign::Right ? box - widths[i] : 0;
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i] + widths[i]);
    }
    TextEntry entry;
    entry.originX = minX - o;
    entry.originY = -o;
    entry.width = maxX - minX + 2 * o;
    entry.height = skip * static_cast<int>(lines.size() - 1) + lineH + 2 * o;
    entry.lastUsed = frame;
    if (entry.width <= 0 || entry.height <= 0 || entry.width > kMaxTextureSide || entry.height > kMaxTextureSide)
        return nullptr;

    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, entry.width, entry.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return nullptr;
    SDL_FillRect(canvas, nullptr, 0);
    Color fg{uint8_t(key.color >> 24), uint8_t(key.color >> 16), uint8_t(key.color >> 8), uint8_t(key.color)};
    Color ol{uint8_t(key.outline >> 24), uint8_t(key.outline >> 16), uint8_t(key.outline >> 8), uint8_t(key.outline)};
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

void Renderer::Impl::drawTexturedQuad(SDL_Texture* tex, const Point c[4], double alpha, double tint) {
    flush();
    ++drawnPieces;
    if (!makingTile) trianglesSent += 2;
    SDL_Color col{toByte(255 * tint), toByte(255 * tint), toByte(255 * tint), toByte(255 * alpha)};
    const SDL_FPoint uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    SDL_Vertex v[5];
    for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{{float(c[i].x) + pixelBias, float(c[i].y) + pixelBias}, col, uv[i]};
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
    key.outlinePx = text.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * sigma))) : 0;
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
    bool upright = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9 && m.a > 0 && std::fabs(m.a - m.d) < 1e-6 * m.a;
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
    if (culled(m, local, 1)) return;
    SDL_Texture* t = imageTexture(pic.image);
    if (!t) return;
    const Point c[4] = {m.apply({0, 0}), m.apply({local.width, 0}), m.apply({local.width, local.height}),
                        m.apply({0, local.height})};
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
        const Uint32* r0 =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) + (2 * y) * big->pitch);
        const Uint32* r1 =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(big->pixels) + (2 * y + 1) * big->pitch);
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
        return fail("screenshot size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range");
    // Twice the size up to 2K outputs; beyond that the memory and time are
    // not worth it and the wider single-size fringe does.
    const int k = int64_t(w) * h <= 2560 * 1600 ? 2 : 1;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* canvas = k == 1 ? out : SDL_CreateRGBSurfaceWithFormat(0, w * k, h * k, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out || !canvas) {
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
