#pragma once
// The atlas pages still art's tiles are cut from.
#include <SDL.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace kb {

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
    ~TileAtlas();
    TileAtlas(const TileAtlas&) = delete;
    TileAtlas& operator=(const TileAtlas&) = delete;

    /// A free block of `size` (a power of two within the tile sizes); an
    /// empty slot when the budget is spent.
    Slot take(int size);
    void give(const Slot& s);
    SDL_Texture* page(int i) const { return pages_[size_t(i)]; }
    int64_t pixelsUsed() const;
    int64_t pixelsHeld() const;

private:
    static constexpr int kLevels = 4;  // kTile down to kSmallestTile
    static_assert(kTile >> (kLevels - 1) == kSmallestTile);
    static int levelOf(int size);
    using Block = std::tuple<int, int, int>;  // page, x, y

    /// Makes a free block at `level` by quartering one above, or a new page.
    bool split(int level);
    void join(int level, int page, int x, int y);
    bool newPage();
    void dropPage(int page);

    SDL_Renderer* sdl_;
    SDL_BlendMode blend_;
    std::vector<SDL_Texture*> pages_;
    std::vector<int64_t> used_;  // pixels of each page's blocks in use
    std::set<Block> free_[kLevels];
};

}  // namespace kb
