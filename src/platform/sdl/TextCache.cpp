/*
 * Draws text fields as textured quads, rasterising each distinct text once and reusing the
 * texture. drawText turns a field and its matrix into a key measured in device pixels, textTexture
 * looks that key up or builds the texture on the CPU, and blendOver composites the rendered lines,
 * outline under fill. Fonts and textures sit in two maps whose entries are stamped with the
 * current frame on use. findFaces has to run first, because drawText skips a face whose path is
 * empty.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/sdl/RendererImpl.h"

namespace kb {
namespace {

const char* const kBoldFaces[] = {"/usr/share/fonts/truetype/lato/Lato-Black.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kPlainFaces[] = {"/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

/// The first face file that exists: `dir`'s copy of the first face, then the system's.
std::string firstExisting(const std::string& dir, const char* const* paths, size_t n) {
    // With an error code passed in, a missing or unreadable path tests as false instead of
    // throwing.
    std::error_code ec;
    if (!dir.empty()) {
        const auto own = std::filesystem::path(dir) / std::filesystem::path(paths[0]).filename();
        if (std::filesystem::is_regular_file(own, ec)) return own.string();
    }
    for (size_t i = 0; i < n; ++i)
        if (std::filesystem::is_regular_file(paths[i], ec)) return paths[i];
    return {};
}

/// Straight-alpha "over" of src onto dst (both ARGB8888), src alpha scaled
/// by alphaMul. SDL's own surface blend darkens edges over a transparent
/// destination, which shows as grey fringes on light text.
void blendOver(SDL_Surface* dst, SDL_Surface* src, int dx, int dy, double alphaMul) {
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    for (int y = 0; y < src->h; ++y) {
        // Rows and columns that fall outside dst are skipped, so src may hang over an edge or
        // start at a negative offset.
        int ty = y + dy;
        if (ty < 0 || ty >= dst->h) continue;
        // The pitch is in bytes and can exceed four times the width, so the row is found on a byte
        // pointer before the cast.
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
            // Colours are not premultiplied, so the weighted sum is divided by the resulting
            // alpha. White at 0.5 over black at 0.5 gives oa = 0.75 and a channel of 255 * 0.5 /
            // 0.75 = 170. The divisor cannot be zero, as sa is above 0 here.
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

// Renders with opaque colour; the colour's own alpha is applied later through blendOver's
// alphaMul. The caller frees the surface, and gets null if rendering or conversion fails.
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

// Index 0 is the bold face and 1 the plain one, the same numbering drawText uses.
void Renderer::Impl::findFaces(const std::string& fontsDir) {
    facePath[0] = firstExisting(fontsDir, kBoldFaces, std::size(kBoldFaces));
    facePath[1] = firstExisting(fontsDir, kPlainFaces, std::size(kPlainFaces));
}

// Fonts are cached by face, size and outline together, so the plain and outlined variants of one
// size are separate font objects. A failed open is not stored, and the next call tries again.
TTF_Font* Renderer::Impl::font(int face, int px, int outlinePx) {
    auto key = std::make_tuple(face, px, outlinePx);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        TTF_Font* f = TTF_OpenFont(facePath[face].c_str(), px);
        if (!f) {
            SDL_Log("Renderer: cannot open %s: %s", facePath[face].c_str(), TTF_GetError());
            return nullptr;
        }
        // Set once: SDL_ttf forgets every glyph it has rendered whenever a
        // font's outline changes.
        if (outlinePx > 0) TTF_SetFontOutline(f, outlinePx);
        it = fonts.emplace(key, FontEntry{f, frame}).first;
    }
    it->second.lastUsed = frame;
    return it->second.font;
}

// Returns the cached entry, or lays out and renders the text on a miss. Null means nothing can be
// drawn; that outcome is not cached.
const TextEntry* Renderer::Impl::textTexture(const TextKey& key) {
    auto it = texts.find(key);
    if (it != texts.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    TTF_Font* f = font(key.face, key.px, 0);
    TTF_Font* outlined = key.outlinePx > 0 ? font(key.face, key.px, key.outlinePx) : nullptr;
    if (!f || (key.outlinePx > 0 && !outlined)) return nullptr;

    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = key.text.find('\n', start);
        // Empty lines are kept so they still take up height: "a\n\nb" gives three lines. Without a
        // further newline the length is npos, which takes the rest of the text.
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
    // Without a box, lines are aligned against the widest one.
    const int box = key.boxPx > 0 ? key.boxPx : widest;
    const int skip = TTF_FontLineSkip(f);
    const int lineH = TTF_FontHeight(f);
    std::vector<int> xs(lines.size(), 0);
    int minX = 0, maxX = box;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto align = static_cast<TextAlign>(key.align);
        // A line wider than its box sticks out, and the texture grows to hold it. Centring 140
        // pixels in a box of 100 gives x = -20, so minX is -20 and maxX 120; with an outline of 2,
        // originX becomes -22 and the width 144.
        xs[i] = align == TextAlign::Center ? (box - widths[i]) / 2 : align == TextAlign::Right ? box - widths[i] : 0;
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i] + widths[i]);
    }
    TextEntry entry;
    entry.originX = minX - o;
    entry.originY = -o;
    entry.width = maxX - minX + 2 * o;
    // Line skip separates the lines and the last one adds its full height: three lines with skip
    // 20, height 24 and outline 2 need 40 + 24 + 4 = 68.
    entry.height = skip * static_cast<int>(lines.size() - 1) + lineH + 2 * o;
    entry.lastUsed = frame;
    // Checked before a surface or texture exists, so there is nothing to free on this return.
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
            if (SDL_Surface* s = renderLine(outlined, lines[i], ol)) {
                // An outlined glyph surface is larger by o on each side, so shifting it back by o
                // centres it on the fill, which is drawn next and covers its middle.
                blendOver(canvas, s, x - o, y - o, ol.a / 255.0);
                SDL_FreeSurface(s);
            }
        }
        if (SDL_Surface* s = renderLine(f, lines[i], fg)) {
            blendOver(canvas, s, x, y, fg.a / 255.0);
            SDL_FreeSurface(s);
        }
    }
    entry.texture = SDL_CreateTextureFromSurface(sdl, canvas);
    // The texture has its own copy of the pixels, so the canvas can go whether or not the upload
    // worked.
    SDL_FreeSurface(canvas);
    if (!entry.texture) return nullptr;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
    return &texts.emplace(key, entry).first->second;
}

void Renderer::Impl::drawText(const TextField& text, const Matrix& m, double alpha, double tint) {
    if (!ttfReady || text.text.empty() || text.size <= 0) return;
    // The negated comparison also rejects NaN.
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
    // A thin outline is kept at one pixel or more instead of rounding away: 0.3 at scale 1 becomes
    // 1.
    key.outlinePx = text.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * sigma))) : 0;
    // Zeroed when there is no outline, so texts that differ just in an unused outline colour share
    // one texture.
    key.outline = key.outlinePx ? packColor(text.outline) : 0;
    key.align = static_cast<int>(text.align);
    key.boxPx = text.boxWidth > 0 ? static_cast<int>(std::lround(text.boxWidth * sigma)) : 0;
    const TextEntry* e = textTexture(key);
    if (!e) return;

    // One texture pixel is one device pixel; local units per pixel = 1 / sigma.
    const double k = 1 / sigma;
    // The entry is in device pixels, while the matrix expects local units: at sigma 2, a width of
    // 100 becomes 50. Culling needs these bounds, so it comes after the texture lookup.
    Rect local = Rect::of(e->originX * k, e->originY * k, e->width * k, e->height * k);
    if (culled(m, local, 1)) return;
    Point c[4];
    bool upright = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9 && m.a > 0 && std::fabs(m.a - m.d) < 1e-6 * m.a;
    if (upright) {
        // Pixel-aligned and unscaled: glyphs land exactly as SDL_ttf hinted them.
        Point o = m.apply({local.x, local.y});
        // Just the top-left corner is rounded and the texture's whole size added, so 10.4 with
        // width 37 spans 10 to 47. Rounding both sides separately could stretch the quad by a
        // pixel.
        double x0 = std::round(o.x), y0 = std::round(o.y);
        c[0] = {x0, y0};
        c[1] = {x0 + e->width, y0};
        c[2] = {x0 + e->width, y0 + e->height};
        c[3] = {x0, y0 + e->height};
    } else {
        // Same corner order as the upright case; the texture's linear filter smooths the rotated
        // or skewed glyphs.
        c[0] = m.apply({local.x, local.y});
        c[1] = m.apply({local.right(), local.y});
        c[2] = m.apply({local.right(), local.bottom()});
        c[3] = m.apply({local.x, local.bottom()});
    }
    drawTexturedQuad(e->texture, c, alpha, tint);
}

}  // namespace kb
