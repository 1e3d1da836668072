/*
 * Hands out square tiles from large render-target pages as a buddy allocator. Free blocks are kept
 * per level, each level half the side of the one before; take splits larger blocks or opens a page
 * when its level is empty, and give merges four free quarters back into their parent. used_ counts
 * the pixels handed out per page, and a page is destroyed when its count returns to zero.
 */
#include "platform/sdl/TileAtlas.h"

#include <algorithm>

namespace kb {

TileAtlas::~TileAtlas() {
    for (SDL_Texture* t : pages_)
        if (t) SDL_DestroyTexture(t);
}

TileAtlas::Slot TileAtlas::take(int size) {
    const int level = levelOf(size);
    if (free_[level].empty() && !split(level)) return Slot{};
    const auto [page, x, y] = *free_[level].begin();
    free_[level].erase(free_[level].begin());
    used_[size_t(page)] += int64_t(size) * size;
    return Slot{page, x, y, size};
}

// The slot must carry the size it was taken with, since that selects the level and balances used_.
void TileAtlas::give(const Slot& s) {
    if (!s) return;
    used_[size_t(s.page)] -= int64_t(s.size) * s.size;
    join(levelOf(s.size), s.page, s.x, s.y);
    if (used_[size_t(s.page)] == 0) dropPage(s.page);
}

int64_t TileAtlas::pixelsUsed() const {
    int64_t n = 0;
    for (int64_t u : used_) n += u;
    return n;
}

int64_t TileAtlas::pixelsHeld() const {
    return int64_t(std::count_if(pages_.begin(), pages_.end(), [](SDL_Texture* t) { return t; })) * kPage * kPage;
}

// Finds the smallest block that still holds size: with blocks of 256, 128 and 64, a size of 100
// gets 128.
int TileAtlas::levelOf(int size) {
    int level = 0;
    while (level + 1 < kLevels && (kTile >> (level + 1)) >= size) ++level;
    return level;
}

bool TileAtlas::split(int level) {
    if (level == 0) return newPage();
    // Recurses towards level 0, where a new page supplies the blocks.
    if (free_[level - 1].empty() && !split(level - 1)) return false;
    const auto [page, x, y] = *free_[level - 1].begin();
    free_[level - 1].erase(free_[level - 1].begin());
    const int half = kTile >> level;
    // Bit 0 of k picks the right half, bit 1 the lower half.
    for (int k = 0; k < 4; ++k) free_[level].insert({page, x + (k & 1) * half, y + (k >> 1) * half});
    return true;
}

void TileAtlas::join(int level, int page, int x, int y) {
    if (level > 0) {
        const int size = kTile >> level, parent = 2 * size;
        // Rounds down to the parent's corner: size 64 at x = 192 gives 192 - 192 % 128 = 128.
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

bool TileAtlas::newPage() {
    // Reuses a dropped page's index first; live slots refer to pages by index, so entries are not
    // shifted.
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

void TileAtlas::dropPage(int page) {
    // Free blocks of this page must go too, or take could hand out space on a destroyed texture.
    for (auto& level : free_) std::erase_if(level, [page](const Block& b) { return std::get<0>(b) == page; });
    SDL_DestroyTexture(pages_[size_t(page)]);
    pages_[size_t(page)] = nullptr;
}

}  // namespace kb
