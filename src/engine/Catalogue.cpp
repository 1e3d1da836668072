// Reads the catalogue's JSON text into symbol definitions once, and builds
// fresh display trees from them on demand. Definitions are immutable after
// loading, so one catalogue can serve several games side by side.
#include "engine/Catalogue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "engine/JsonRead.h"
#include "engine/TextFile.h"

namespace kb {

using nlohmann::json;

namespace {

// Layer stands for the six drawn shapes (rect, circle, ellipse, poly, line, arc), which have all
// become outlines by the time they are stored.
enum class ItemKind { Layer, Text, Use, Group };

// One item of a symbol, checked and ready to build. The struct serves all four kinds: the
// placement fields apply to each, and `kind` tells which of the groups of fields below them is
// filled in.
struct ItemDef {
    ItemKind kind = ItemKind::Layer;
    std::string name;
    // First and last frame of the item, counted from 1 and both included; both stay 0 when the
    // item has no 'at'.
    int from = 0, to = 0;
    double x = 0, y = 0, rotation = 0, sx = 1, sy = 1, alpha = 1;
    bool visible = true;
    // Optional, so that a size of 0 differs from no size given. Text never sets them: its 'w' goes
    // to boxWidth.
    std::optional<double> w, h;
    // Layer: outlines already tessellated, colours resolved.
    std::vector<Path> paths;
    // Text
    std::string text;
    FontFace font = FontFace::Bold;
    double size = 20;
    Color color{255, 255, 255, 255};
    TextAlign align = TextAlign::Left;
    double boxWidth = 0;
    double outlineWidth = 0;
    Color outline;
    // Use
    std::string use;
    // Group
    int frames = 1;
    bool autoplay = false;
    std::vector<ItemDef> items;
};

}  // namespace

// A symbol as loaded. The file and the line are kept for error messages that come later, from
// validate() or while a clip is being built.
struct SymbolDef {
    std::string name;
    std::string file;
    int line = 0;
    int frames = 1;
    bool autoplay = false;
    std::vector<ItemDef> items;
};

// The catalogue's whole state, in one struct so that a load can prepare a copy and swap it in. The
// maps keep their elements in place, which the walks below count on when they hold pointers to
// SymbolDefs.
struct Catalogue::Impl {
    std::map<std::string, Color> palette;
    std::map<std::string, SymbolDef> symbols;
    struct Sound {
        std::string file;    // the WAV, relative to the sound folder
        std::string source;  // the catalogue file that named it
    };
    std::map<std::string, Sound> sounds;
};

namespace {

// --- text positions ----------------------------------------------------------

int lineAt(const std::string& text, size_t pos) {
    pos = std::min(pos, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Position of the n-th (1-based) occurrence of `"key"` used as an object key
// at or after `from`; npos when there is none.
size_t findKey(const std::string& text, const std::string& key, int n = 1, size_t from = 0) {
    std::string quoted = "\"" + key + "\"";
    size_t pos = from;
    while ((pos = text.find(quoted, pos)) != std::string::npos) {
        // A string is a key only if a colon follows it, perhaps after spaces. In {"a": "b", "b":
        // 1} a search for b passes over the first "b", which is a value, and finds the second.
        size_t after = pos + quoted.size();
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        if (after < text.size() && text[after] == ':' && --n == 0) return pos;
        pos += quoted.size();
    }
    return std::string::npos;
}

// Best-effort line of a symbol's key in the text (0 when not found).
int symbolLine(const std::string& text, const std::string& symbol) {
    // The search starts at the "symbols" key, so a palette colour of the same name earlier in the
    // file is not taken for the symbol.
    size_t section = findKey(text, "symbols");
    size_t pos = findKey(text, symbol, 1, section == std::string::npos ? 0 : section);
    return pos == std::string::npos ? 0 : lineAt(text, pos);
}

// The lines of a file's symbols, read in one pass over the text: the first
// key of each name at or after the "symbols" key, as symbolLine finds it.
class SymbolLines {
public:
    // Steps from string to string. A string not followed by a colon is a value and is dropped;
    // keys are gathered once "symbols" has been seen. Nested keys are gathered too, and emplace
    // keeps the first line of each name. The text must outlive this object, because the map's keys
    // are views into it.
    explicit SymbolLines(const std::string& text) : text_(text) {
        bool inSymbols = false;
        int line = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') ++line;
            if (text[i] != '"') continue;
            // From here `i` runs to the closing quote, taking a backslash and the character after
            // it in one step, so an escaped quote does not end the string.
            const size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            if (i >= text.size()) break;
            size_t after = i + 1;
            while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
            if (after >= text.size() || text[after] != ':') continue;
            std::string_view key(text.data() + start + 1, i - start - 1);
            if (!inSymbols) {
                inSymbols = key == "symbols";
                if (inSymbols) lines_.emplace(key, line);  // the section's own key counts as well
            } else {
                lines_.emplace(key, line);
            }
        }
    }
    int of(const std::string& symbol) const {
        auto it = lines_.find(symbol);
        if (it != lines_.end()) return it->second;
        return symbolLine(text_, symbol);  // a name written with escapes
    }

private:
    const std::string& text_;
    std::unordered_map<std::string_view, int> lines_;
};

// Opens the message of a symbol's error; a line of 0 means unknown and is left out.
std::string where(const std::string& file, const std::string& symbol, int line) {
    std::string s = file + ": symbol '" + symbol + "'";
    if (line > 0) s += " (line " + std::to_string(line) + ")";
    return s;
}

// --- colours -----------------------------------------------------------------

std::optional<Color> parseHex(const std::string& t) {
    // "#rrggbb" has 7 characters and "#rrggbbaa" has 9; no other length is accepted.
    if (t.size() != 7 && t.size() != 9) return std::nullopt;
    if (t[0] != '#') return std::nullopt;
    // Alpha starts at 255, so the short form is opaque. "#ff8000" fills the first three with 255,
    // 128 and 0 and leaves the fourth alone.
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 1; i < t.size(); i += 2) {
        int byte = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char c = t[k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return std::nullopt;
            byte = byte * 16 + d;
        }
        // The pairs start at characters 1, 3, 5 and 7, which this maps to 0, 1, 2 and 3.
        v[(i - 1) / 2] = static_cast<uint8_t>(byte);
    }
    return Color{v[0], v[1], v[2], v[3]};
}

// Text that starts with '#' is read as hex and never looked up, so a palette name beginning with
// '#' could not be reached.
std::optional<Color> resolveColor(const std::string& t, const std::map<std::string, Color>& palette) {
    if (!t.empty() && t[0] == '#') return parseHex(t);
    auto it = palette.find(t);
    if (it == palette.end()) return std::nullopt;
    return it->second;
}

// --- tessellation ------------------------------------------------------------

// Segments for a full turn of radius r: about one per 2 px of circumference,
// which stays smooth when the design stage is blown up to a 4K screen. A
// multiple of 4 puts points on the extremes, so a circle's box is its diameter.
int fullTurnSegments(double r) {
    // For r = 20 this is 62.8 / 2 / 4 = 15.7, rounded up to 16, times 4 = 64 segments. A radius of
    // 3 gives 12 and is raised to 16; one of 100 gives 316 and is cut to 128. Both bounds are
    // multiples of 4 themselves, so the clamp keeps that property.
    double n = std::ceil(2 * M_PI * std::abs(r) / 2 / 4) * 4;
    return static_cast<int>(std::clamp(n, 16.0, 128.0));
}

using Turn = std::vector<std::pair<double, double>>;  // cosines and sines

// The cosines and sines of an arc from a0 degrees in n steps of sweep / n, as
// arcPoints takes them. The art repeats a few arcs (rounded corners, circles
// of a few sizes) thousands of times, so each is worked out once per thread
// (catalogues load on threads of their own).
const Turn& arcTurn(double a0, double sweep, int n) {
    // The entries are for the unit circle, so radii with the same step count share one: 4 and 5
    // both have 16 segments to a turn. An empty entry is one just made, since a filled one has at
    // least n + 1 points. The returned reference stays good while the map grows, as a std::map
    // does not move its elements.
    thread_local std::map<std::tuple<double, double, int>, Turn> made;
    Turn& turn = made[{a0, sweep, n}];
    if (turn.empty()) {
        turn.reserve(static_cast<size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            double a = (a0 + sweep * i / n) * M_PI / 180.0;
            turn.emplace_back(std::cos(a), std::sin(a));
        }
    }
    return turn;
}

// Points of an elliptic arc from a0 to a1 degrees (clockwise on screen), ends included.
void arcPoints(std::vector<Point>& out, double cx, double cy, double rx, double ry, double a0, double a1,
               bool skipFirst = false) {
    double sweep = a1 - a0;
    // The arc gets its share of a full turn's segments, by the larger radius: a quarter turn at
    // radius 20 takes 64 * 90 / 360 = 16 steps, which is 17 points. At least two steps are made,
    // even for an arc with no sweep.
    int n = std::max(2, static_cast<int>(std::ceil(fullTurnSegments(std::max(rx, ry)) * std::abs(sweep) / 360.0)));
    const Turn& turn = arcTurn(a0, sweep, n);
    for (int i = skipFirst ? 1 : 0; i <= n; ++i) out.push_back({cx + rx * turn[i].first, cy + ry * turn[i].second});
}

// The cosines and sines of a full turn in n steps, as ellipse() takes them.
const Turn& fullTurn(int n) {
    thread_local std::map<int, Turn> made;
    Turn& turn = made[n];
    if (turn.empty()) {
        turn.reserve(static_cast<size_t>(n));
        // Stops before n, unlike arcTurn: the point at a full turn would repeat the first one, and
        // the outline is closed anyway.
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            turn.emplace_back(std::cos(a), std::sin(a));
        }
    }
    return turn;
}

// --- parsing -----------------------------------------------------------------

class SymbolParser {
public:
    SymbolParser(const std::string& file, const std::string& symbol, int line,
                 const std::map<std::string, Color>& palette)
        : file_(file), symbol_(symbol), line_(line), palette_(palette) {}

    // Never returns, which the checks below rely on: the code after a failed test reads the value
    // as if the test had passed.
    [[noreturn]] void fail(const std::string& msg) const {
        throw AssetError(where(file_, symbol_, line_) + ": " + msg);
    }

    SymbolDef parseSymbol(const json& j) {
        if (!j.is_object()) fail("a symbol must be an object");
        SymbolDef def;
        def.name = symbol_;
        def.file = file_;
        def.line = line_;
        for (auto& [key, value] : j.items()) {
            if (key == "frames")
                def.frames = frameCount(value, key);
            else if (key == "autoplay")
                def.autoplay = boolean(value, key);
            else if (key != "items")
                fail("unknown key '" + key + "'");
        }
        // Read after the loop, when 'frames' is known whatever the order of the keys, because
        // parseAt checks each 'at' against it.
        if (j.contains("items")) def.items = parseItems(j["items"], def.frames);
        return def;
    }

private:
    // The reader for coordinates, lengths and other plain numbers; scales, rotations and text
    // sizes have limits of their own and call bounded() directly.
    double number(const json& v, const std::string& key) const {
        return bounded(v, key, catalogue_limits::kMaxCoordinate);
    }
    /// A finite number no larger than `limit` either way.
    double bounded(const json& v, const std::string& key, double limit) const {
        if (!v.is_number()) fail("'" + key + "' must be a number");
        double d = v.get<double>();
        if (!std::isfinite(d)) fail("'" + key + "' must be finite");
        // The limit itself is allowed, on both sides of zero.
        if (std::fabs(d) > limit)
            fail("'" + key + "' is " + formatLimit(d) + ", beyond the limit of " + formatLimit(limit));
        return d;
    }
    static std::string formatLimit(double d) {
        // A stream drops trailing zeros, so a limit of 100000 is printed as "100000" and not as
        // "100000.000000".
        std::ostringstream out;
        out << d;
        return out.str();
    }
    double nonNegative(const json& v, const std::string& key) const {
        double d = number(v, key);
        if (d < 0) fail("'" + key + "' must not be negative");
        return d;
    }
    bool boolean(const json& v, const std::string& key) const {
        if (!v.is_boolean()) fail("'" + key + "' must be true or false");
        return v.get<bool>();
    }
    std::string string(const json& v, const std::string& key) const {
        if (!v.is_string()) fail("'" + key + "' must be a string");
        return v.get<std::string>();
    }
    int frameCount(const json& v, const std::string& key) const {
        double d = number(v, key);
        // The value is read as a double, so 2.0 counts as a whole number and 2.5 does not; the
        // range test comes before the cast to int.
        if (d < 1 || d != std::floor(d) || d > 100000) fail("'" + key + "' must be a whole number of frames from 1");
        return static_cast<int>(d);
    }
    Color color(const json& v, const std::string& key) const {
        std::string t = string(v, key);
        auto c = resolveColor(t, palette_);
        if (!c) fail("bad colour '" + t + "' in '" + key + "'");
        return *c;
    }
    std::vector<double> numbers(const json& v, const std::string& key, size_t minCount, bool even) const {
        if (!v.is_array()) fail("'" + key + "' must be an array of numbers");
        // Checked before any element is converted, so an oversized array is refused at once. A
        // point takes two numbers, hence the factor of 2.
        if (v.size() > 2u * catalogue_limits::kMaxPoints)
            fail("'" + key + "' has more than the limit of " + std::to_string(catalogue_limits::kMaxPoints) +
                 " points");
        std::vector<double> out;
        for (auto& e : v) out.push_back(number(e, key));
        // `even` is for lists of x, y pairs: a line asks for at least 4 numbers, so [0, 0, 10]
        // fails for being short and [0, 0, 10, 10, 5] for its odd count.
        if (out.size() < minCount || (even && out.size() % 2 != 0))
            fail("'" + key + "' needs " + (even ? "pairs of coordinates, at least " : "") + std::to_string(minCount) +
                 " numbers");
        return out;
    }

    // Reads a list of items in drawing order; `frames` is the length of the clip that directly
    // holds them, a symbol or a group.
    std::vector<ItemDef> parseItems(const json& v, int frames) {
        if (!v.is_array()) fail("'items' must be an array");
        // Art is drawn, measured and copied by recursion; deep nesting would
        // run out of stack long before it meant anything on screen.
        if (++depth_ > catalogue_limits::kMaxDepth)
            fail("groups nested deeper than the limit of " + std::to_string(catalogue_limits::kMaxDepth));
        std::vector<ItemDef> out;
        for (auto& item : v) {
            // The count runs on through nested groups, so the limit is on the symbol as a whole
            // and not on each list.
            if (++itemCount_ > catalogue_limits::kMaxItems)
                fail("more than the limit of " + std::to_string(catalogue_limits::kMaxItems) + " items");
            ItemDef def = parseItem(item, frames);
            // May extend the last item of the list instead of adding one, so the list can end up
            // shorter than the JSON array.
            mergeInto(out, std::move(def));
        }
        --depth_;
        return out;
    }

    // Consecutive unnamed, plain shapes on the same frames become one layer:
    // their placement is baked into the points so they can share a Shape.
    static void mergeInto(std::vector<ItemDef>& out, ItemDef def) {
        // A name, an alpha or being hidden belongs to a single display object, so such a layer has
        // to stay one. Sizes need no test, because parseItem refuses 'w' and 'h' on shapes.
        bool mergeable = def.kind == ItemKind::Layer && def.name.empty() && def.visible && def.alpha == 1;
        if (!mergeable) {
            out.push_back(std::move(def));
            return;
        }
        Matrix m = Matrix::transform(def.x, def.y, def.sx, def.sy, def.rotation);
        // One width has to stand in for two scales, so their geometric mean is used: with sx = 2
        // and sy = 8 a stroke of 3 becomes 3 * 4 = 12. The absolute value keeps the width positive
        // when an item is mirrored.
        double strokeScale = std::sqrt(std::abs(def.sx * def.sy));
        for (auto& path : def.paths) {
            for (auto& p : path.points) p = m.apply(p);
            path.strokeWidth *= strokeScale;
        }
        // The points now hold the placement; left in the fields, it would be applied a second time
        // when the clip is built.
        def.x = def.y = def.rotation = 0;
        def.sx = def.sy = 1;
        if (!out.empty()) {
            // Looks at the last item alone, which keeps the drawing order: a shape, a text and a
            // shape stay three items, since joining the shapes would move one of them past the
            // text.
            ItemDef& prev = out.back();
            bool prevMergeable = prev.kind == ItemKind::Layer && prev.name.empty() && prev.visible && prev.alpha == 1 &&
                                 prev.x == 0 && prev.y == 0 && prev.rotation == 0 && prev.sx == 1 && prev.sy == 1;
            // Shapes without 'at' have 0 to 0 and join each other, but not a shape that is tied to
            // a frame.
            if (prevMergeable && prev.from == def.from && prev.to == def.to) {
                for (auto& path : def.paths) prev.paths.push_back(std::move(path));
                return;
            }
        }
        out.push_back(std::move(def));
    }

    // A single frame is a range of one: 3 gives 3 to 3, while [2, 5] gives 2 to 5. The last frame
    // must lie within the clip that holds the item; in a group without 'frames' that leaves just
    // frame 1.
    void parseAt(const json& v, ItemDef& def, int frames) const {
        std::vector<double> at;
        if (v.is_number())
            at = {number(v, "at")};
        else if (v.is_array() && (v.size() == 1 || v.size() == 2))
            at = numbers(v, "at", 1, false);
        else
            fail("'at' must be a frame or [from, to]");
        for (double f : at)
            if (f < 1 || f != std::floor(f)) fail("'at' frames are whole numbers from 1");
        def.from = static_cast<int>(at[0]);
        def.to = static_cast<int>(at.size() == 2 ? at[1] : at[0]);
        if (def.to < def.from) fail("'at' runs backwards");
        if (def.to > frames)
            fail("'at' frame " + std::to_string(def.to) + " is beyond the clip's " + std::to_string(frames) +
                 " frames");
    }

    // Reads one item in a fixed order: find its kind, refuse keys that kind does not take, read
    // the placement shared by all kinds, then the kind's own values.
    ItemDef parseItem(const json& j, int frames) {
        if (!j.is_object()) fail("an item must be an object");
        static const char* kinds[] = {"rect", "circle", "ellipse", "poly", "line", "arc", "text", "use", "group"};
        std::string kind;
        for (const char* k : kinds) {
            // The key that names the kind also holds its content, as in "rect": [0, 0, 10, 5], so
            // an item with two such keys is ambiguous and is refused.
            if (!j.contains(k)) continue;
            if (!kind.empty()) fail("an item cannot be both '" + kind + "' and '" + k + "'");
            kind = k;
        }
        if (kind.empty()) fail("unknown item kind (keys: " + keyList(j) + ")");

        ItemDef def;
        // The keys each kind of item takes, made once: catalogue files hold
        // tens of thousands of items.
        static const std::map<std::string, std::set<std::string>, std::less<>> kAllowed = [] {
            const std::set<std::string> common = {"name",  "at", "x",  "y",     "rotation",
                                                  "scale", "sx", "sy", "alpha", "visible"};
            std::map<std::string, std::set<std::string>, std::less<>> m;
            auto with = [&](std::initializer_list<const char*> more) {
                std::set<std::string> keys = common;
                for (const char* k : more) keys.insert(k);
                return keys;
            };
            m["text"] = with({"text", "w", "size", "font", "color", "align", "outline", "ow"});
            m["use"] = with({"use", "w", "h"});
            m["group"] = with({"group", "frames", "autoplay", "w", "h"});
            for (const char* shape : {"rect", "circle", "ellipse", "poly", "line", "arc"})
                m[shape] = with({shape, "fill", "grad", "stroke", "sw"});
            // The corner radius is accepted on a rect and on no other shape.
            m["rect"].insert("r");
            return m;
        }();
        // Cannot miss: `kind` is one of the nine names above, and each of them has an entry.
        const std::set<std::string>& allowed = kAllowed.at(kind);
        if (kind == "text")
            def.kind = ItemKind::Text;
        else if (kind == "use")
            def.kind = ItemKind::Use;
        else if (kind == "group")
            def.kind = ItemKind::Group;
        else
            def.kind = ItemKind::Layer;
        // A misspelt key stops the load here instead of leaving a default in the art unnoticed.
        for (auto& [key, value] : j.items())
            if (!allowed.count(key)) fail("unknown key '" + key + "' in a " + kind + " item");

        if (j.contains("name")) def.name = string(j["name"], "name");
        if (j.contains("at")) parseAt(j["at"], def, frames);
        if (j.contains("x")) def.x = number(j["x"], "x");
        if (j.contains("y")) def.y = number(j["y"], "y");
        if (j.contains("rotation")) def.rotation = bounded(j["rotation"], "rotation", catalogue_limits::kMaxRotation);
        // Comes before 'sx' and 'sy' so that they can override one axis: scale 2 with sy 3 gives 2
        // across and 3 down.
        if (j.contains("scale")) def.sx = def.sy = bounded(j["scale"], "scale", catalogue_limits::kMaxScale);
        if (j.contains("sx")) def.sx = bounded(j["sx"], "sx", catalogue_limits::kMaxScale);
        if (j.contains("sy")) def.sy = bounded(j["sy"], "sy", catalogue_limits::kMaxScale);
        // Out-of-range values are pulled in rather than refused: 1.5 becomes 1, and the shape can
        // then still be merged as opaque.
        if (j.contains("alpha")) def.alpha = std::clamp(number(j["alpha"], "alpha"), 0.0, 1.0);
        if (j.contains("visible")) def.visible = boolean(j["visible"], "visible");

        switch (def.kind) {
            case ItemKind::Text:
                parseText(j, def);
                break;
            case ItemKind::Use:
                def.use = string(j["use"], "use");
                if (def.use.empty()) fail("'use' names no symbol");
                break;
            case ItemKind::Group:
                if (j.contains("frames")) def.frames = frameCount(j["frames"], "frames");
                if (j.contains("autoplay")) def.autoplay = boolean(j["autoplay"], "autoplay");
                // The group's own length goes down to its items, so their 'at' is checked against
                // the group and not against the symbol around it.
                def.items = parseItems(j["group"], def.frames);
                break;
            case ItemKind::Layer:
                def.paths.push_back(parseShape(j, kind));
                break;
        }
        // For text 'w' is the width of the box and parseText has stored it; kept here as well, it
        // would be passed to setWidth when the clip is built.
        if (def.kind != ItemKind::Text) {
            if (j.contains("w")) def.w = nonNegative(j["w"], "w");
            if (j.contains("h")) def.h = nonNegative(j["h"], "h");
        }
        return def;
    }

    void parseText(const json& j, ItemDef& def) const {
        def.text = string(j["text"], "text");
        if (j.contains("w")) def.boxWidth = nonNegative(j["w"], "w");
        if (j.contains("size")) {
            def.size = bounded(j["size"], "size", catalogue_limits::kMaxTextSize);
            if (def.size <= 0) fail("'size' must be above 0");
        }
        if (j.contains("font")) {
            std::string f = string(j["font"], "font");
            if (f == "bold")
                def.font = FontFace::Bold;
            else if (f == "plain")
                def.font = FontFace::Plain;
            else
                fail("unknown font '" + f + "' (bold or plain)");
        }
        if (j.contains("color")) def.color = color(j["color"], "color");
        if (j.contains("align")) {
            std::string a = string(j["align"], "align");
            if (a == "left")
                def.align = TextAlign::Left;
            else if (a == "center")
                def.align = TextAlign::Center;
            else if (a == "right")
                def.align = TextAlign::Right;
            else
                fail("unknown align '" + a + "' (left, center or right)");
        }
        if (j.contains("outline")) {
            def.outline = color(j["outline"], "outline");
            // Gives a bare 'outline' a visible width. 'ow' is read afterwards so that it can
            // replace the 2.
            def.outlineWidth = 2;
        }
        if (j.contains("ow")) def.outlineWidth = nonNegative(j["ow"], "ow");
    }

    // Builds the outline by kind first and the paint after it, because whether fills are allowed
    // depends on whether the outline is closed.
    Path parseShape(const json& j, const std::string& kind) const {
        Path path;
        const json& g = j[kind];
        if (kind == "rect") {
            auto v = numbers(g, kind, 4, false);
            // numbers() has only checked the minimum, so a fifth value is caught here.
            if (v.size() != 4) fail("'rect' is [x, y, w, h]");
            double x = v[0], y = v[1], w = v[2], h = v[3];
            if (w < 0 || h < 0) fail("'rect' has a negative size");
            double r = j.contains("r") ? nonNegative(j["r"], "r") : 0;
            roundedRectPoints(path.points, x, y, w, h, r);
        } else if (kind == "circle") {
            auto v = numbers(g, kind, 3, false);
            if (v.size() != 3 || v[2] < 0) fail("'circle' is [cx, cy, r] with r >= 0");
            ellipse(path, v[0], v[1], v[2], v[2]);
        } else if (kind == "ellipse") {
            auto v = numbers(g, kind, 4, false);
            if (v.size() != 4 || v[2] < 0 || v[3] < 0) fail("'ellipse' is [cx, cy, rx, ry] with radii >= 0");
            ellipse(path, v[0], v[1], v[2], v[3]);
        } else if (kind == "poly" || kind == "line") {
            // A poly needs three points and a line two, hence 6 and 4 numbers; the two differ
            // otherwise only in being closed.
            auto v = numbers(g, kind, kind == "poly" ? 6 : 4, true);
            for (size_t i = 0; i < v.size(); i += 2) path.points.push_back({v[i], v[i + 1]});
            path.closed = kind == "poly";
        } else if (kind == "arc") {
            auto v = numbers(g, kind, 5, false);
            if (v.size() != 5 || v[2] < 0) fail("'arc' is [cx, cy, r, startDeg, endDeg] with r >= 0");
            // Bounds the number of points: ten turns of at most 128 segments are 1280 steps. The
            // sweep may be negative, in which case the arc runs the other way.
            if (std::fabs(v[4] - v[3]) > 3600) fail("'arc' sweeps more than ten turns");
            arcPoints(path.points, v[0], v[1], v[2], v[2], v[3], v[4]);
            path.closed = false;
        }

        bool open = !path.closed;
        if (j.contains("fill") && j.contains("grad")) fail("a shape has either 'fill' or 'grad'");
        // Open outlines have no inside to paint, so a line or an arc with a fill is an error and
        // not silently ignored.
        if (open && (j.contains("fill") || j.contains("grad"))) fail("a " + kind + " is stroke only");
        if (j.contains("fill")) {
            path.filled = true;
            path.fill = color(j["fill"], "fill");
        }
        if (j.contains("grad")) {
            const json& gr = j["grad"];
            if (!gr.is_array() || gr.size() != 2) fail("'grad' is [top, bottom]");
            path.filled = true;
            // A gradient counts as filled too; fill holds its top colour and fill2 its bottom one.
            path.gradient = true;
            path.fill = color(gr[0], "grad");
            path.fill2 = color(gr[1], "grad");
        }
        if (j.contains("stroke")) {
            path.stroke = color(j["stroke"], "stroke");
            // The default width, which 'sw' just below may replace, even with 0.
            path.strokeWidth = 3;
        }
        if (j.contains("sw")) {
            if (!j.contains("stroke")) fail("'sw' without 'stroke'");
            path.strokeWidth = nonNegative(j["sw"], "sw");
        }
        return path;
    }

    // The larger radius sets the number of points, so a flat ellipse of 40 by 5 gets the 128 of a
    // circle of radius 40. Circles come here with two equal radii.
    static void ellipse(Path& path, double cx, double cy, double rx, double ry) {
        for (const auto& [c, s] : fullTurn(fullTurnSegments(std::max(rx, ry))))
            path.points.push_back({cx + rx * c, cy + ry * s});
    }

    static std::string keyList(const json& j) {
        std::string s;
        for (auto& [key, value] : j.items()) s += (s.empty() ? "" : ", ") + key;
        return s;
    }

    // References, not copies: the file name, the symbol name and the palette must outlive the
    // parser.
    const std::string& file_;
    const std::string& symbol_;
    int line_;
    const std::map<std::string, Color>& palette_;
    // Groups open around the item being read; parseItems raises it on entry and lowers it on a
    // normal return.
    int depth_ = 0;
    int itemCount_ = 0;
};

// Parses JSON text, reporting syntax errors and duplicate keys (which the
// library would otherwise silently collapse) with their line.
json parseDocument(const std::string& text, const std::string& source) {
    try {
        return parseJson(text, kMaxJsonDepth, /*rejectDuplicates=*/true);
    } catch (const JsonTooDeep&) {
        throw AssetError(source + ": nested deeper than the limit of " + std::to_string(kMaxJsonDepth) + " levels");
    } catch (const json::parse_error& e) {
        // e.byte is 1-based and points one past the text at its end.
        size_t pos = std::max<size_t>(e.byte, 1);
        size_t last = std::min(pos - 1, text.size());  // offset of the offending byte
        // The search begins before the bad byte, so a newline that is itself at fault counts as
        // the end of its line. At offset 0 there is nothing before it, and last - 1 would wrap
        // round to the largest size_t.
        size_t lineStart = last == 0 ? std::string::npos : text.rfind('\n', last - 1);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        int line = lineAt(text, last);
        size_t column = pos - lineStart;
        std::string msg = e.what();
        // The library's message opens with an error number and a position of its own; these are
        // cut off up to the first colon and space, since the position is given below.
        size_t p = msg.find("parse error");
        size_t colon = p == std::string::npos ? std::string::npos : msg.find(": ", p);
        if (colon != std::string::npos) msg = msg.substr(colon + 2);
        throw AssetError(source + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + msg);
    } catch (const JsonDuplicateKey& d) {
        // Finds the repeated key itself by its occurrence, so the line is that of the repetition
        // and not of the first use. If the search fails, the message goes without a line.
        size_t pos = findKey(text, d.key, d.occurrence);
        std::string at = pos == std::string::npos ? "" : ": line " + std::to_string(lineAt(text, pos));
        if (d.path.size() == 1 && d.path[0] == "symbols")
            throw AssetError(source + at + ": linkage name '" + d.key + "' defined twice");
        throw AssetError(source + at + ": duplicate key '" + d.key + "'");
    }
}

std::string readFile(const std::string& path) {
    std::string text, error;
    if (!readTextFile(path, text, error)) throw AssetError(path + ": " + error);
    return text;
}

// A file between parsing and compiling. The text is kept beside the document because parsed JSON
// no longer knows its lines; errors look the key up in the text again.
struct ParsedFile {
    std::string source;
    std::string text;
    json doc;
    /// Handed over parsed, without its text: every line is line 1.
    bool oneLine = false;
};

// Guarantees that each section present is an object, which mergePalette and compile rely on when
// they walk the sections without asking.
void checkTopLevel(const ParsedFile& f, const std::string& source) {
    if (!f.doc.is_object()) throw AssetError(source + ": a catalogue file is one JSON object");
    for (auto& [key, value] : f.doc.items()) {
        if (key != "palette" && key != "symbols" && key != "sounds")
            throw AssetError(source + ": line " + std::to_string(lineAt(f.text, findKey(f.text, key))) +
                             ": unknown key '" + key + "' (palette, symbols or sounds)");
        if (!value.is_object()) throw AssetError(source + ": '" + key + "' must be an object");
    }
}

ParsedFile parseFile(std::string text, const std::string& source) {
    ParsedFile f{source, std::move(text), {}};
    // Parses the text that was moved into `f`, so the positions in errors refer to the copy kept
    // there.
    f.doc = parseDocument(f.text, source);
    checkTopLevel(f, source);
    return f;
}

// Colours must be written as hex here; one palette name cannot stand for another. A name that
// exists already is overwritten without an error, unlike symbols and sounds. Callers pass a copy
// of the palette, because a bad colour throws halfway through.
void mergePalette(const ParsedFile& f, std::map<std::string, Color>& palette) {
    if (!f.doc.contains("palette")) return;
    for (auto& [name, value] : f.doc["palette"].items()) {
        std::optional<Color> c;
        if (value.is_string()) c = parseHex(value.get<std::string>());
        if (!c)
            throw AssetError(f.source + ": line " + std::to_string(lineAt(f.text, findKey(f.text, name))) +
                             ": palette colour '" + name + "' must be \"#rrggbb\" or \"#rrggbbaa\"");
        palette[name] = *c;
    }
}

// Compiles a parsed file's symbols and sounds into `into`; nothing of `into`
// changes when the file has an error.
void compile(const ParsedFile& f, const std::map<std::string, Color>& palette, Catalogue::Impl& into) {
    // Filled on the side and joined to the catalogue at the very end, when no more errors can come
    // from this file.
    std::map<std::string, SymbolDef> symbols;
    if (f.doc.contains("symbols")) {
        const SymbolLines lines(f.text);
        for (auto& [name, value] : f.doc["symbols"].items()) {
            // A document handed over without its text has no lines to find, so 1 is given.
            int line = f.oneLine ? 1 : lines.of(name);
            if (auto it = into.symbols.find(name); it != into.symbols.end())
                throw AssetError(where(f.source, name, line) + ": linkage name already defined in " + it->second.file);
            SymbolParser parser(f.source, name, line, palette);
            symbols.emplace(name, parser.parseSymbol(value));
        }
    }
    std::map<std::string, Catalogue::Impl::Sound> sounds;
    if (f.doc.contains("sounds")) {
        for (auto& [name, value] : f.doc["sounds"].items()) {
            // A function and not a value, because finding the line means scanning the text and is
            // needed just for the error messages.
            auto line = [&f, &name] {
                return std::to_string(lineAt(f.text, findKey(f.text, name, 1, findKey(f.text, "sounds"))));
            };
            if (auto it = into.sounds.find(name); it != into.sounds.end())
                throw AssetError(f.source + ": line " + line() + ": sound '" + name + "' already defined in " +
                                 it->second.source);
            if (!value.is_string() || value.get<std::string>().empty())
                throw AssetError(f.source + ": line " + line() + ": sound '" + name + "' must name a file");
            sounds[name] = {value.get<std::string>(), f.source};
        }
    }
    // merge() leaves behind names that are already present, but the checks above have ruled those
    // out, so the whole set moves over.
    into.symbols.merge(symbols);
    into.sounds.merge(sounds);
}

}  // namespace

// --- Catalogue -----------------------------------------------------------------

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}
// This and the moves are defined here because Impl is complete only in this source.
Catalogue::~Catalogue() = default;
Catalogue::Catalogue(Catalogue&&) noexcept = default;
Catalogue& Catalogue::operator=(Catalogue&&) noexcept = default;

// Loads a folder's .json files as one unit: all are parsed, then their palettes are merged, then
// their symbols are compiled into a copy of the catalogue. An error at any stage leaves the
// catalogue as it was. Subfolders are not entered.
void Catalogue::loadDirectory(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw AssetError(dir + ": not a catalogue folder");
    std::vector<fs::path> paths;
    for (auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") paths.push_back(entry.path());
    // If the folder cannot be opened the loop simply has no entries, so the error is looked at
    // after it.
    if (ec) throw AssetError(dir + ": " + ec.message());
    // A folder is listed in no particular order. Sorting fixes which file wins when two define the
    // same colour, and which one is named when two define the same symbol.
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    // The palette comes first from every file, so a file may use a colour
    // that a later file (by name order) defines.
    std::vector<ParsedFile> files;
    for (auto& p : paths) files.push_back(parseFile(readFile(p.string()), p.string()));
    auto palette = impl_->palette;
    for (auto& f : files) mergePalette(f, palette);
    // Starts from what is already loaded, so new symbols are checked against the old ones for
    // repeated names.
    Impl next{palette, impl_->symbols, impl_->sounds};
    for (auto& f : files) compile(f, palette, next);
    // validate() reads the live catalogue, so the new one goes in first; `next` then holds the old
    // one, ready to be swapped back if the check throws.
    std::swap(*impl_, next);
    try {
        validate();
    } catch (...) {
        std::swap(*impl_, next);
        throw;
    }
}

// Like loadString, it does not call validate(), so a file may use symbols that are loaded after
// it.
void Catalogue::loadFile(const std::string& path) { loadString(readFile(path), path); }

namespace {

void loadParsed(const ParsedFile& f, Catalogue::Impl& impl) {
    auto palette = impl.palette;
    mergePalette(f, palette);
    // compile() changes nothing of the catalogue until it has succeeded.
    compile(f, palette, impl);
    // The palette is replaced last, so a file that fails to compile leaves no colours behind.
    // Symbols compiled earlier keep the colours they were given, even if a name now means another.
    impl.palette = std::move(palette);
}

}  // namespace

void Catalogue::loadString(const std::string& text, const std::string& source) {
    loadParsed(parseFile(text, source), *impl_);
}

void Catalogue::loadDocument(nlohmann::json document, const std::string& source) {
    // The text stays empty, so line lookups in error messages come out as 1.
    ParsedFile f{source, {}, std::move(document), true};
    checkTopLevel(f, source);
    loadParsed(f, *impl_);
}

namespace {

void checkUses(const Catalogue::Impl& impl, const SymbolDef& top, const std::vector<ItemDef>& items,
               std::vector<const SymbolDef*>& path, std::map<std::string, int>& state);

// Depth-first walk over `use` edges; state 1 = on the current path, 2 = done.
void visit(const Catalogue::Impl& impl, const SymbolDef& sym, std::vector<const SymbolDef*>& path,
           std::map<std::string, int>& state) {
    // A symbol that is done is not walked again, however many others use it. State 1 does not
    // arrive here, because checkUses stops at it first.
    int& s = state[sym.name];
    if (s == 2) return;
    s = 1;
    path.push_back(&sym);
    checkUses(impl, sym, sym.items, path, state);
    path.pop_back();
    state[sym.name] = 2;
}

void checkUses(const Catalogue::Impl& impl, const SymbolDef& top, const std::vector<ItemDef>& items,
               std::vector<const SymbolDef*>& path, std::map<std::string, int>& state) {
    for (const auto& item : items) {
        // A group is part of the symbol that holds it, so `top` stays the same and errors name
        // that symbol.
        if (item.kind == ItemKind::Group) checkUses(impl, top, item.items, path, state);
        if (item.kind != ItemKind::Use) continue;
        auto it = impl.symbols.find(item.use);
        if (it == impl.symbols.end())
            throw AssetError(where(top.file, top.name, top.line) + ": uses unknown symbol '" + item.use + "'");
        auto st = state.find(item.use);
        // A used symbol that is still on the current path closes a loop. With the path A, B, C and
        // C using B, the names before B are skipped and the chain reads "B -> C -> B".
        if (st != state.end() && st->second == 1) {
            std::string chain;
            bool on = false;
            for (const SymbolDef* p : path) {
                if (p->name == item.use) on = true;
                if (on) chain += p->name + " -> ";
            }
            chain += item.use;
            throw AssetError(where(it->second.file, it->second.name, it->second.line) + ": contains itself (" + chain +
                             ")");
        }
        visit(impl, it->second, path, state);
    }
}

}  // namespace

// Starts a walk from each symbol with one shared state, so symbols that nothing else uses are
// checked as well.
void Catalogue::validate() const {
    std::map<std::string, int> state;
    std::vector<const SymbolDef*> path;
    for (const auto& [name, sym] : impl_->symbols) visit(*impl_, sym, path, state);
}

bool Catalogue::has(const std::string& linkage) const { return impl_->symbols.count(linkage) != 0; }

// Does not look for symbols that use this one; if there are any, validate() and the building of
// their clips will throw.
void Catalogue::remove(const std::string& linkage) { impl_->symbols.erase(linkage); }

// An unknown name gives an empty string, not an exception.
std::string Catalogue::sourceOf(const std::string& linkage) const {
    auto it = impl_->symbols.find(linkage);
    return it == impl_->symbols.end() ? std::string() : it->second.file;
}

namespace {

// Builds the display tree of one symbol. symbol() and build() call each other through `use` items,
// and clipOf() serves symbols and groups alike. createClip makes a new Builder for each call, so
// the stack starts empty and need not be tidied up after an exception.
class Builder {
public:
    explicit Builder(const Catalogue::Impl& impl) : impl_(impl) {}

    std::shared_ptr<Clip> symbol(const SymbolDef& def) {
        // Stops endless recursion in a catalogue that was loaded without validate(). Comparing
        // addresses is enough, as each definition exists once in the map.
        if (std::find(stack_.begin(), stack_.end(), &def) != stack_.end())
            throw AssetError(where(def.file, def.name, def.line) + ": contains itself");
        stack_.push_back(&def);
        auto clip = clipOf(def.frames, def.autoplay, def.items, def);
        // Set on clips made from a symbol; the clip of a group passes through clipOf() alone and
        // gets no linkage here.
        clip->linkage = def.name;
        stack_.pop_back();
        return clip;
    }

private:
    std::shared_ptr<Clip> clipOf(int frames, bool autoplay, const std::vector<ItemDef>& items, const SymbolDef& owner) {
        auto clip = std::make_shared<Clip>();
        clip->setTotalFrames(frames);
        // Children are added in the order of the items, which is the order of the catalogue file.
        for (const auto& item : items) clip->addChild(build(item, owner));
        if (autoplay) clip->play();
        return clip;
    }

    // Makes the object for the item's kind, then gives it the item's placement. `owner` is the
    // symbol that holds the item and serves the error message.
    DisplayPtr build(const ItemDef& item, const SymbolDef& owner) {
        DisplayPtr obj;
        switch (item.kind) {
            case ItemKind::Layer: {
                auto s = std::make_shared<Shape>();
                s->paths = item.paths;
                obj = s;
                break;
            }
            case ItemKind::Text: {
                auto t = std::make_shared<TextField>();
                t->text = item.text;
                t->font = item.font;
                t->size = item.size;
                t->color = item.color;
                t->align = item.align;
                t->boxWidth = item.boxWidth;
                t->outlineWidth = item.outlineWidth;
                t->outline = item.outline;
                obj = t;
                break;
            }
            case ItemKind::Use: {
                auto it = impl_.symbols.find(item.use);
                if (it == impl_.symbols.end())
                    throw AssetError(where(owner.file, owner.name, owner.line) + ": uses unknown symbol '" + item.use +
                                     "'");
                // A whole new clip for each use, so two uses of one symbol do not share their
                // display objects.
                obj = symbol(it->second);
                break;
            }
            case ItemKind::Group:
                obj = clipOf(item.frames, item.autoplay, item.items, owner);
                break;
        }
        // For a `use` item these are the values of the item and not of the symbol used, so each
        // use has its own name and place.
        obj->name = item.name;
        obj->frameFrom = item.from;
        obj->frameTo = item.to;
        obj->x = item.x;
        obj->y = item.y;
        obj->setRotation(item.rotation);
        obj->scaleX = item.sx;
        obj->scaleY = item.sy;
        obj->alpha = item.alpha;
        obj->visible = item.visible;
        // Applied after the scale has been set, and only when the item gave a size.
        if (item.w) obj->setWidth(*item.w);
        if (item.h) obj->setHeight(*item.h);
        return obj;
    }

    const Catalogue::Impl& impl_;
    std::vector<const SymbolDef*> stack_;
};

}  // namespace

// The same clip as createClip(), handed out as a Container for callers that need no frames.
std::shared_ptr<Container> Catalogue::create(const std::string& linkage) const { return createClip(linkage); }

std::shared_ptr<Clip> Catalogue::createClip(const std::string& linkage) const {
    auto it = impl_->symbols.find(linkage);
    if (it == impl_->symbols.end()) throw AssetError("unknown linkage name '" + linkage + "'");
    return Builder(*impl_).symbol(it->second);
}

// Forgives just an unknown name. A symbol that exists but uses an unknown one still throws.
std::shared_ptr<Clip> Catalogue::createClipOrEmpty(const std::string& linkage) const {
    return has(linkage) ? createClip(linkage) : std::make_shared<Clip>();
}

bool Catalogue::hasSound(const std::string& name) const { return impl_->sounds.count(name) != 0; }

// The name as written in the catalogue, relative to the sound folder; the caller has to add the
// folder.
std::string Catalogue::soundFile(const std::string& name) const {
    auto it = impl_->sounds.find(name);
    if (it == impl_->sounds.end()) throw AssetError("unknown sound '" + name + "'");
    return it->second.file;
}

// The names come out sorted, since the map is ordered by them.
std::vector<std::string> Catalogue::soundNames() const {
    std::vector<std::string> out;
    for (auto& [name, s] : impl_->sounds) out.push_back(name);
    return out;
}

std::vector<std::string> Catalogue::symbolNames() const {
    std::vector<std::string> out;
    for (auto& [name, s] : impl_->symbols) out.push_back(name);
    return out;
}

// Takes palette names only; parseColor() below also accepts hex text.
Color Catalogue::color(const std::string& name) const {
    auto it = impl_->palette.find(name);
    if (it == impl_->palette.end()) throw AssetError("unknown palette colour '" + name + "'");
    return it->second;
}

Color Catalogue::parseColor(const std::string& text) const {
    auto c = resolveColor(text, impl_->palette);
    if (!c) throw AssetError("bad colour '" + text + "'");
    return *c;
}

// Appends the outline clockwise from the top right corner. The straight sides are not added as
// such: they are the gaps between the end of one corner's arc and the start of the next.
void roundedRectPoints(std::vector<Point>& out, double x, double y, double w, double h, double r) {
    // Keeps opposite corners from overlapping: a 100 by 20 box with r = 15 gets 10, and its short
    // sides become half circles. A box without width or height ends up with 0 and takes the plain
    // path below.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        out.insert(out.end(), {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        return;
    }
    // Angles count from the right and y points down, so -90 is straight up: this arc runs from (x
    // + w - r, y) to (x + w, y + r). At r = 10 each corner has 8 steps and 9 points, 36 in all.
    arcPoints(out, x + w - r, y + r, r, r, -90, 0);
    arcPoints(out, x + w - r, y + h - r, r, r, 0, 90);
    arcPoints(out, x + r, y + h - r, r, r, 90, 180);
    arcPoints(out, x + r, y + r, r, r, 180, 270);
}

}  // namespace kb
