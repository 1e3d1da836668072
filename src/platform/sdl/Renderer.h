#pragma once
// Draws the display tree with an SDL_Renderer: vector shapes tessellated
// once and anti-aliased with a one-pixel fringe, text through SDL_ttf at the
// device pixel size, pictures as textured quads. Used by the desktop window
// and, through renderStageToPng, by headless screenshots and tools.
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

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

    struct Impl;

private:
    friend bool renderStageToPng(Stage& stage, int w, int h, const std::string& path,
                                 std::string* error);
    std::unique_ptr<Impl> impl_;
};

/// Renders the stage offscreen (software renderer, no window, no video
/// driver needed) at w x h pixels and writes it as a PNG. Up to about 2K
/// it draws at twice the size and averages down: the software rasteriser
/// snaps vertices to whole pixels, too coarse for a one-pixel fringe. Returns false and
/// fills `error` (when given) if the surface, the renderer or the file fails.
bool renderStageToPng(Stage& stage, int w, int h, const std::string& path, std::string* error);

}  // namespace kb
