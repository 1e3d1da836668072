#pragma once
// Draws the display tree with an SDL_Renderer: vector shapes tessellated
// once and anti-aliased with a one-pixel fringe, text through SDL_ttf at the
// device pixel size, pictures as textured quads. Used by the desktop window
// and, through renderStageToPng, by headless screenshots and tools.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

/// What one frame sent to the GPU.
struct DrawCost {
    size_t calls = 0;  ///< SDL_RenderGeometry calls
    size_t triangles = 0;
    double fillPx = 0;      ///< device pixels the triangles cover, clipped to the target (when measuring)
    size_t tilesDrawn = 0;  ///< tile quads laid on the screen
};

struct DrawStats {
    DrawCost total;       ///< on the screen
    DrawCost tileMaking;  ///< into new tiles
    size_t tilesMade = 0;
    size_t tilesKept = 0;       ///< after the frame, over every layer
    int64_t tilePixels = 0;     ///< of the tiles kept
    int64_t atlasPixels = 0;    ///< of the atlas pages the tiles are cut from
    size_t tiledLayers = 0;     ///< children drawn from tiles in the frame
    size_t targetSwitches = 0;  ///< SDL_SetRenderTarget calls
    /// With measuring on: the screen's cost by piece, named by the path of
    /// names (or kinds) from the stage's root to a child of a container that
    /// was looked at for tiles.
    std::map<std::string, DrawCost> pieces;
};

class Renderer {
public:
    /// Keeps `r` (not owned); it must outlive the Renderer. Initialises
    /// SDL_ttf for its own use (reference counted, released in the destructor).
    /// `fontsDir`, when given, is searched for the game's faces before the system's fonts.
    explicit Renderer(SDL_Renderer* r, const std::string& fontsDir = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Clears the current render target and draws the stage into an output
    /// of outW x outH pixels, scaled to show all of the 700 x 525 stage and
    /// centred (ShowAll::fit); spare width or height shows what lies beyond
    /// the stage's edges. Does not present. Call once per displayed frame: cached text
    /// and geometry unused for about 120 calls is released.
    void draw(Stage& stage, int outW, int outH);

    /// What the last draw() sent.
    const DrawStats& lastFrame() const;
    /// Counts fill and the cost of each piece from the next draw() on (off
    /// by default: it costs a little per triangle).
    void setMeasuring(bool on);
    /// Draws still art from tiles where the renderer can (default); off,
    /// everything is drawn afresh every frame.
    void setTiles(bool on);
    /// The colour draw() clears to (the game's dark blue by default); a
    /// transparent one makes a picture of the stage that can be laid over others.
    void setBackground(SDL_Color c);
    /// Leaves out what opaque tiles laid later in the frame hide (default);
    /// off, every call goes as it was made.
    void setHiding(bool on);
    /// Whether still art can be drawn from tiles on this renderer at all.
    bool tilesAvailable() const;
    /// Device pixels of tiles kept at most.
    static int64_t tilePixelBudget();

    struct Impl;

private:
    friend bool renderStageToPng(Stage& stage, int w, int h, const std::string& path, std::string* error);
    std::unique_ptr<Impl> impl_;
};

/// Renders the stage offscreen (software renderer, no window, no video
/// driver needed) at w x h pixels and writes it as a PNG. Up to about 2K
/// it draws at twice the size and averages down: the software rasteriser
/// snaps vertices to whole pixels, too coarse for a one-pixel fringe. Returns false and
/// fills `error` (when given) if the surface, the renderer or the file fails.
bool renderStageToPng(Stage& stage, int w, int h, const std::string& path, std::string* error);

}  // namespace kb
