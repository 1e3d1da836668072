#pragma once
// The inside of the Renderer, shared by the files that make it up: the
// frame and the display walk (Renderer.cpp), shapes' meshes
// (ShapeMeshes.cpp), the text cache (TextCache.cpp), still art drawn from
// tiles (TileLayers.cpp, on TileAtlas) and the PNG snapshot
// (PngSnapshot.cpp).
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/sdl/Renderer.h"
#include "platform/sdl/Tessellate.h"
#include "platform/sdl/TileAtlas.h"

namespace kb {

constexpr SDL_Color kBackground{0x14, 0x1a, 0x2e, 255};
// Cached text, fonts, pictures and geometry unused for this many frames go.
constexpr uint64_t kEvictAfterFrames = 120;
// A pressed button's subtree: darker, and this many stage units lower.
constexpr double kPressedTint = 0.8;
constexpr double kPressedDrop = 2.0;
// Text larger than this (device pixels) is not worth a texture.
constexpr int kMaxTextPx = 1024;
constexpr int kMaxTextureSide = 8192;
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
// A mesh of at most this many triangles that covers at least a tenth of the
// screen goes in a call of its own, which the hiding can clip closely (see
// DrawQueue.cpp): the sky's gradient under the hills.
constexpr size_t kCheapTriangles = 64;
// Text pictures unused for this many frames go: the HUD clock makes a new
// one every frame.
constexpr uint64_t kEvictTextAfterFrames = 4;

/// Uniform scale of a matrix: the square root of its area factor.
inline double uniformScale(const Matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

inline Uint8 toByte(double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 255.0) + 0.5); }

inline uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline uint32_t packColor(Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

/// Not turned, not mirrored, scaled alike on both axes.
inline bool upright(const Matrix& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.a == m.d; }

/// A hash of a shape's paths: their points, closing, filling and widths.
uint64_t geometrySignature(const Shape& shape);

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

/// A tile of a layer: its block of the atlas, or none when nothing of the
/// child lies there.
/// Which cells of kSolidCell x kSolidCell pixels of a tile are covered all
/// over (bit j * 16 + i for cell (i, j)): what the tile hides of the layers
/// under it.
constexpr int kSolidCell = 16;
using SolidCells = std::array<uint64_t, 4>;
inline bool solidAt(const SolidCells& s, int i, int j) {
    const int bit = j * 16 + i;
    return (s[size_t(bit >> 6)] >> (bit & 63)) & 1;
}

struct Tile {
    TileAtlas::Slot slot;
    uint64_t drawnAt = 0;  // the last frame it was laid on the screen (or wanted there)
    bool opaque = false;   // every pixel covered: laid without blending
    SolidCells solid{};
    // The boxes (in the tile's pixels) of the cells that hold any paint,
    // laid in place of the whole tile: a tile at the art's edge is mostly
    // clear, and clear pixels cost as much to lay as painted ones. Empty
    // when the whole tile is laid.
    std::vector<SDL_Rect> parts;
};

/// A quad of tile pixels on the screen: the tile it is cut from (at x, y
/// on the screen, `size` across) and what that tile covers all over.
struct TileQuad {
    const SolidCells* solid = nullptr;
    int x = 0, y = 0, size = 0;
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
    std::map<std::tuple<int, int, int>, FontEntry> fonts;  // (face, px, outline px)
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
    SDL_Color background = kBackground;

    DrawStats stats;
    bool measuring = false;
    bool makingTile = false;
    std::string piece;  // the name path of what is being drawn, while measuring

    // Untextured triangles collected across shapes, drawn in one call.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;

    /// Sends triangles (to the screen: queues them for submitFrame). Tile
    /// quads come `tiles` to a call, four corners and six indices each, and
    /// `opaque` ones are laid without blending.
    void geometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, size_t tiles = 0,
                  bool opaque = false, const TileQuad* quads = nullptr);
    /// Sends one call now and counts it; `clip` (when given) limits it.
    void send(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni, size_t tiles, bool opaque,
              const SDL_Rect* clip, const std::string& costPiece);

    /// A call of the screen's, queued while the frame is walked: what lies
    /// under opaque tiles laid later in the frame is left out when it goes.
    struct Command {
        SDL_Texture* tex = nullptr;
        size_t v0 = 0, nv = 0;  // its corners in queuedVerts
        size_t i0 = 0, ni = 0;  // its indices in queuedIndices, counted from v0
        size_t tiles = 0;
        bool opaque = false;
        std::vector<TileQuad> quads;  // of each tile quad
        std::string piece;            // while measuring
    };
    bool hiding = true;     // what later opaque tiles hide is left out
    bool queueing = false;  // the screen's calls wait for submitFrame
    std::vector<Command> queued;
    std::vector<SDL_Vertex> queuedVerts;
    std::vector<int> queuedIndices;
    std::vector<TileQuad> batchQuads;  // of the tile quads being collected
    std::vector<uint8_t> hidden;       // cells of the screen under opaque tiles laid later
    /// Sends the queued calls in order, less what later opaque tiles hide:
    /// a tile quad wholly under them goes, other calls are clipped to the
    /// bands of the screen they still show in.
    void submitFrame();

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
    /// Draws tile (i, j) of `child` into `slot` and says what it holds
    /// (its covered cells and painted parts go into `tile`); nullopt when
    /// the slot could not be drawn into.
    std::optional<TileFill> makeTile(const DisplayObject& child, double scale, const TileAtlas::Slot& slot, Tile& tile,
                                     int i, int j);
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
    /// Finds the faces' files: `fontsDir`'s copies first, then the system's.
    void findFaces(const std::string& fontsDir);
    TTF_Font* font(int face, int px, int outlinePx);
    const TextEntry* textTexture(const TextKey& key);
    SDL_Texture* imageTexture(const std::shared_ptr<const Image>& img);
    void evict();
};

}  // namespace kb
