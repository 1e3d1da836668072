// kb_levelgen: turns a level description (assets/levels/src/levelN.txt) into
// a level file (assets/levels/levelN.json): the level table of terrain strips,
// hazards and finish zones, and the level graphics with its art and markers.
//
//   kb_levelgen SRC.txt OUT.json          one level
//   kb_levelgen --all SRC_DIR OUT_DIR     every levelN.txt of SRC_DIR
//
// The description language is documented in docs/levels.md. Output is
// deterministic: the same description always gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"

using nlohmann::json;

namespace {

// Compiles a text description of a level into the JSON file the game loads. In generate, Parser
// fills a Level with ground runs, gaps, records, markers and decorations; buildRecords turns the
// runs into collision strips and appends the other records; Art turns the same Level into drawing
// items coloured by a Theme. The model holds metres with y pointing down, and Art converts to
// pixels. Records and art only read the model, so parsing comes first. The finished text is loaded
// once as a test before it is written, and errors reach main as exceptions.
constexpr double kPi = std::numbers::pi;
constexpr double kScale = 30;           // pixels per metre
constexpr double kHeight = 7.2;         // level height, metres (216 px)
constexpr double kStrip = 0.1;          // half-thickness of a terrain strip
// The overlap covers the joint between neighbours, since centre and length are each rounded to a
// millimetre.
constexpr double kOverlap = 0.01;       // each strip reaches this far past its end points
// curve() cuts a piece into steps no longer than this, and into at least two: 3 m gives 6 steps of
// 0.5 m, and 0.6 m gives 2 of 0.3 m.
constexpr double kMaxSmoothStep = 0.5;  // sampling of curved ground, metres

// Carries this tool's own refusals, whether of a description, a look or a file, up to main, which
// prints the text and returns 1. With --all the run ends at the first one, and the levels
// generated before it stay written.
struct GenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Pt {
    double x = 0, y = 0;  // metres, y downward
};

// Rounds to three decimals, a millimetre for lengths and a thousandth of a radian for angles:
// 1.23456 becomes 1.235. Something like -0.0002 rounds to minus zero, which compares equal to 0
// and is replaced, so the written text does not switch between 0.0 and -0.0.
double r3(double v) {
    double r = std::round(v * 1000) / 1000;
    return r == 0 ? 0 : r;  // no "-0"
}
// One decimal, the precision of the drawing's pixels: 12.34 becomes 12.3, with the same care for
// minus zero.
double r1(double v) {
    double r = std::round(v * 10) / 10;
    return r == 0 ? 0 : r;
}
double px(double metres) { return r1(metres * kScale); }

/// A deterministic random source for art variety (hills, tufts, stones).
class Rng {
public:
    // The added constant gives seed 0 a state other than 0. That matters because the shifts in
    // next() turn a zero state into zero again, and the source would stand still.
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
    // Advances the state with three xor-shifts and uses its low 24 bits, so the result can be 0
    // but stays below 1. Each call moves the sequence on: one more draw, or two draws swapped,
    // changes the art that comes after it in the same level.
    double next() {  // 0..1
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return (s_ & 0xffffff) / double(0x1000000);
    }
    double range(double a, double b) { return a + (b - a) * next(); }

private:
    uint32_t s_;
};

// ---------------------------------------------------------------------------
// The level model
// ---------------------------------------------------------------------------

enum class GapKind { Plain, Pit, Water };

// An unbroken stretch of ground. It begins with the point that 'ground' or a gap command puts
// down, and x grows from point to point because lengths above 0 are demanded. Runs and gaps
// alternate: gaps[i] lies between runs[i] and runs[i + 1].
struct Run {
    std::vector<Pt> pts;  // top surface, left to right
};

// x0 is taken from the last point of the run before and x1 equals the first point of the run
// after, which lets lipPx find both lips again by comparing x.
struct Gap {
    double x0, x1;  // between the runs' ends
    GapKind kind;
};

// Becomes a named, invisible rectangle in the level graphics. x and y are its centre, and w and h
// are full sizes, unlike the half sizes in the records. A platform's name also carries its speed.
struct Marker {
    std::string name;
    double x, y;          // metres
    double w, h;          // metres
    double rotation = 0;  // degrees
};

// One type serves quite different art, so size and text depend on kind. size is a scale factor for
// plants and rocks, a width in metres for fences, spikes, lava and tiles, and the far end's
// coordinate in metres for the two rails. text is a sign's wording or a tile's height written as a
// number.
struct Deco {
    std::string kind;
    double x, y;  // metres: a point on the ground (or in the sky for clouds)
    double size;
    std::string text;
};

// Parser::parse fills this; generate then adds the truck's start marker, and Art keeps a reference
// to it while drawing. The order within runs, records, markers, decos and fronts is carried into
// the output, so reordering them changes the file.
struct Level {
    int number = 0;
    std::string title;
    std::string theme = "day";
    std::string look;  // a look of looks.json by name; wins over the table's choice and the theme
    double length = 0;
    // Below 0 means that no start was given; parse refuses the level in that case.
    double startX = -1;
    std::vector<Run> runs;
    std::vector<Gap> gaps;
    std::vector<json> records;  // hazards, finish, props, tiles (terrain is added at the end)
    std::vector<Marker> markers;
    std::vector<Deco> decos;   // behind the terrain
    std::vector<Deco> fronts;  // art drawn over the terrain (spikes, tiles, finish)
    // True from 'ground' until finishTerrain(); cursor() refuses terrain commands outside that
    // time.
    bool terrainOpen = false;
};

// ---------------------------------------------------------------------------
// Parsing the description
// ---------------------------------------------------------------------------

class Parser {
public:
    // Keeps a reference to the level, which has to outlive the parser. The file name is only used
    // in messages. turretLift and propSizes are public and have to be set before parse(), or
    // turrets stand too low and props are refused as unknown.
    Parser(std::string file, Level& level) : file_(std::move(file)), lv_(level) {}

    // Works in two passes. Terrain and header commands run as they are read; the rest is kept with
    // its line number and runs after finishTerrain(), when the ground's height is known for the
    // whole length. Quoted text is taken out before the line is split, so that its spaces survive.
    void parse(std::istream& in) {
        std::string line;
        std::vector<std::pair<int, std::vector<std::string>>> later;
        while (std::getline(in, line)) {
            ++lineNo_;
            auto hash = line.find('#');
            std::string text = line;
            std::string quoted;
            auto q = text.find('"');
            // A quote only opens a text when no # stands before it, so a quote within a comment is
            // ignored, while a # within quotes is part of the text.
            if (q != std::string::npos && (hash == std::string::npos || q < hash)) {
                auto q2 = text.find('"', q + 1);
                if (q2 == std::string::npos) fail("unclosed quote");
                quoted = text.substr(q + 1, q2 - q - 1);
                // The text gives way to the placeholder @text, which becomes one token with a
                // leading quote and no closing one: sign 12 "GO UP" gives the tokens sign, 12 and
                // "GO UP. That leading quote is how opt() and command() tell text from numbers.
                // The # is then searched for again, because its position has moved.
                text = text.substr(0, q) + " @text " + text.substr(q2 + 1);
                hash = text.find('#');
            }
            if (hash != std::string::npos) text = text.substr(0, hash);
            std::istringstream ss(text);
            std::vector<std::string> tok;
            for (std::string t; ss >> t;) tok.push_back(t == "@text" ? "\"" + quoted : t);
            if (tok.empty()) continue;
            // The terrain comes first, so that things can be placed on it
            // wherever they are written.
            static const std::set<std::string> terrain = {"level", "title",  "theme", "look", "length",
                                                          "start", "ground", "flat",  "line", "slope",
                                                          "hill",  "bumps",  "gap",   "pit",  "water"};
            if (terrain.count(tok[0]))
                command(tok);
            else
                later.emplace_back(lineNo_, tok);
        }
        // Needs the whole file read, since the 'length' line may stand below the terrain.
        finishTerrain();
        for (auto& [n, tok] : later) {
            // Puts back the number of the line the command came from, so that fail() names that
            // line and not the file's last one.
            lineNo_ = n;
            command(tok);
        }
        if (lv_.number <= 0) fail("no 'level N' line");
        if (lv_.startX < 0) fail("no 'start X' line");
    }

private:
    [[noreturn]] void fail(const std::string& msg) const {
        throw GenError(file_ + ":" + std::to_string(lineNo_) + ": " + msg);
    }

    // Reads token i as a number. The whole token has to be used up, so 12m is refused, and so are
    // inf and nan, which strtod itself accepts. The limit also keeps the later casts to int within
    // range.
    double num(const std::vector<std::string>& t, size_t i, const char* what) const {
        if (i >= t.size()) fail(std::string("missing ") + what);
        char* end = nullptr;
        double v = std::strtod(t[i].c_str(), &end);
        if (end == t[i].c_str() || *end || !std::isfinite(v))
            fail(std::string(what) + " must be a number, not '" + t[i] + "'");
        // Levels are at most 200 m long and 8 m high: nothing in one needs more.
        if (std::fabs(v) > 10000) fail(std::string(what) + " is " + t[i] + ", beyond the limit of 10000");
        return v;
    }
    // For optional numbers at the end of a command. A missing token, the word solid or a quoted
    // text counts as not given: sign 12 "GO" has its text at position 2 and gets the default size.
    // Another word there goes to num() and is refused.
    double opt(const std::vector<std::string>& t, size_t i, double dflt, const char* what) const {
        return i < t.size() && t[i] != "solid" && t[i][0] != '"' ? num(t, i, what) : dflt;
    }
    bool flag(const std::vector<std::string>& t, const char* word) const {
        return std::find(t.begin(), t.end(), word) != t.end();
    }

    /// Altitude (metres above the level's bottom) to y (metres, downward).
    static double yOf(double altitude) { return kHeight - altitude; }

    // The point where the next piece of ground starts: the last point of the last run. Callers
    // copy it before they add points, because push_back may move the vector and leave this
    // reference dangling.
    Pt& cursor() {
        if (!lv_.terrainOpen) fail("terrain commands need a 'ground ALT' line first");
        return lv_.runs.back().pts.back();
    }
    // Appends to the current run after checking the height. With y pointing down, the allowed 0.3
    // to 6.7 stands for altitudes from 6.9 m down to 0.5 m.
    void addPoint(double x, double y) {
        if (y < 0.3 || y > kHeight - 0.5)
            fail("the ground leaves the level (altitude must stay between 0.5 and " +
                 std::to_string(kHeight - 0.3).substr(0, 3) + " m)");
        lv_.runs.back().pts.push_back({x, y});
    }
    // Samples a shape into straight pieces. dy gets the fraction 0 to 1 of the length and returns
    // the offset from the starting point's y, not from the previous sample, so rounding does not
    // add up. Negative offsets go up.
    void curve(double len, const std::function<double(double)>& dy) {
        if (len <= 0) fail("the length must be above 0");
        Pt c = cursor();
        int n = std::max(2, static_cast<int>(std::ceil(len / kMaxSmoothStep)));
        for (int i = 1; i <= n; ++i) {
            double t = double(i) / n;
            addPoint(c.x + len * t, c.y + dy(t));
        }
    }

    // Ends the terrain by carrying the last height on to the level's length: pieces adding up to
    // 79.5 m in an 80 m level get 0.5 m of flat ground. The tolerance of 1e-9 absorbs the rounding
    // of many added lengths, so a sum meant to be exact is neither refused nor given a sliver.
    void finishTerrain() {
        if (!lv_.terrainOpen) fail("no terrain: start it with 'ground ALT'");
        Pt c = cursor();
        if (lv_.length <= 0) fail("no 'length L' line");
        if (c.x > lv_.length + 1e-9) fail("the terrain runs past the level's length");
        if (c.x < lv_.length - 1e-9) addPoint(lv_.length, c.y);
        lv_.terrainOpen = false;
    }

    // Ground y in metres at x, by linear interpolation between neighbouring points: between (10,
    // 5) and (12, 4), x 10.5 gives t 0.25 and y 4.75. The ends of a run count as ground; between
    // runs there is none, so an object placed over a gap stops the generation.
    double groundAt(double x) const {
        for (const Run& r : lv_.runs) {
            if (r.pts.empty() || x < r.pts.front().x || x > r.pts.back().x) continue;
            for (size_t i = 1; i < r.pts.size(); ++i) {
                const Pt& a = r.pts[i - 1];
                const Pt& b = r.pts[i];
                if (x >= a.x && x <= b.x) {
                    double t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 0;
                    return a.y + (b.y - a.y) * t;
                }
            }
        }
        fail("x " + std::to_string(x) + " has no ground under it (place it after its terrain, not over a gap)");
    }
    /// Objects are placed after the terrain they stand on is described.
    double ground(double x) const { return groundAt(x); }

    // Builds one body for the level table. width and height are half sizes, and a box is turned by
    // rotation + pi/2 when it is built. With rotation 0, therefore, width runs up and down and
    // height from side to side: the finish wall's 1.6 and 0.3 stand for a body 3.2 m tall and 0.6
    // m wide.
    json record(const std::string& name, double x, double y, double width, double height, double rotation,
                std::optional<bool> sensor) {
        json r = json::object();
        r["x"] = r3(x);
        r["y"] = r3(y);
        r["width"] = r3(width);
        r["height"] = r3(height);
        r["rotation"] = r3(rotation);
        r["type"] = "rectangle";
        r["name"] = name;
        r["bodyType"] = 0;
        if (sensor) {
            r["sensor"] = *sensor;
            r["f"] = 1;
            r["d"] = 1;
            r["rest"] = 0;
        } else {
            r["showLast"] = true;
        }
        return r;
    }

    // Runs one command, with its name in t[0] and its arguments after it. Terrain commands extend
    // the last run from cursor(), so their order in the file is their order on the ground. Placing
    // commands ask ground() for the height at their x and may come in any order, though that order
    // decides what is drawn over what.
    void command(const std::vector<std::string>& t) {
        const std::string& c = t[0];
        if (c == "level") {
            lv_.number = static_cast<int>(num(t, 1, "the level number"));
        } else if (c == "title") {
            if (t.size() < 2 || t[1][0] != '"') fail("title \"TEXT\"");
            // Drops the leading quote that parse() put there as a mark.
            lv_.title = t[1].substr(1);
        } else if (c == "theme") {
            if (t.size() < 2) fail("theme NAME");
            static const std::set<std::string> themes = {"day", "desert", "dusk", "snow", "night"};
            if (!themes.count(t[1])) fail("unknown theme '" + t[1] + "' (day, desert, dusk, snow, night)");
            lv_.theme = t[1];
        } else if (c == "look") {
            if (t.size() < 2) fail("look NAME");
            // Not checked here; themeFor() refuses an unknown name once the look table is read.
            lv_.look = t[1];
        } else if (c == "length") {
            lv_.length = num(t, 1, "the length");
            if (lv_.length < 20 || lv_.length > 200) fail("a level is 20 to 200 m long");
        } else if (c == "start") {
            lv_.startX = num(t, 1, "the start x");
        } else if (c == "ground") {
            if (lv_.terrainOpen || !lv_.runs.empty()) fail("'ground' starts the terrain once; use gap/pit for breaks");
            lv_.runs.push_back(Run{});
            lv_.terrainOpen = true;
            // The first point lies at x 0, so the terrain starts at the level's left edge.
            lv_.runs.back().pts.push_back({0, yOf(num(t, 1, "the altitude"))});
        } else if (c == "flat") {
            double len = num(t, 1, "the length");
            if (len <= 0) fail("the length must be above 0");
            Pt p = cursor();
            addPoint(p.x + len, p.y);
        } else if (c == "line") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the rise");
            if (len <= 0) fail("the length must be above 0");
            Pt p = cursor();
            addPoint(p.x + len, p.y - rise);
        } else if (c == "slope") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the rise");
            // Half a cosine wave, flat at both ends, so it joins level ground without a kink. With
            // rise 1 the offset is 0 at the start, -0.5 halfway and -1 at the end, up being
            // negative.
            curve(len, [rise](double u) { return -rise * (1 - std::cos(kPi * u)) / 2; });
        } else if (c == "hill") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the height");
            // A full cosine wave, which returns to the starting height: the offset is 0 at both
            // ends and -rise in the middle.
            curve(len, [rise](double u) { return -rise * (1 - std::cos(2 * kPi * u)) / 2; });
        } else if (c == "bumps") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the height");
            int count = static_cast<int>(num(t, 3, "the count"));
            if (count < 1 || count > 1000) fail("the count must be 1 to 1000");
            // The hill's wave repeated count times over the length, so one bump is len / count
            // wide.
            curve(len, [rise, count](double u) { return -rise * (1 - std::cos(2 * kPi * u * count)) / 2; });
        } else if (c == "gap" || c == "pit" || c == "water") {
            double len = num(t, 1, "the width");
            double rise = opt(t, 2, 0, "the rise");
            // Above 0.2 m the half width of the hazard below, len / 2 - 0.05, stays above 0.05 m.
            if (len <= 0.2) fail("a gap is wider than 0.2 m");
            if (lv_.runs.back().pts.size() < 2) fail("a gap needs ground before it (not right after another gap)");
            Pt p = cursor();
            GapKind kind = c == "pit" ? GapKind::Pit : c == "water" ? GapKind::Water : GapKind::Plain;
            // The gap is noted, a new run opened and its first point set at the far lip, rise
            // metres above the near one. The new run needs that point at once, as cursor() reads
            // the last point of the last run.
            lv_.gaps.push_back({p.x, p.x + len, kind});
            lv_.runs.push_back(Run{});
            double y = p.y - rise;
            if (y < 0.3 || y > kHeight - 0.5) fail("the ground leaves the level");
            lv_.runs.back().pts.push_back({p.x + len, y});
            // The hazard inside: a sensor over the lower part of the gap.
            const double inset = 0.05, depth = kind == GapKind::Water ? 1.0 : 0.9;
            if (kind != GapKind::Plain)
                lv_.records.push_back(
                    record("death", p.x + len / 2, kHeight - depth / 2 - 0.15, depth / 2, len / 2 - inset, 0, true));
        } else if (c == "finish") {
            double x = num(t, 1, "the x");
            bool solid = flag(t, "solid");
            double g = ground(x);
            if (solid) {
                // A gate wall the truck drives into: touching it wins.
                lv_.records.push_back(record("finish", x, g - 1.6, 1.6, 0.3, 0, false));
                lv_.fronts.push_back({"finishwall", x, g, 1.6, ""});
            } else {
                // A sensor 1 m wide that reaches from the ground up to 4 m, so that a truck in the
                // air below that height still passes through it.
                lv_.records.push_back(record("finish", x, g - 2.0, 2.0, 0.5, 0, true));
                lv_.fronts.push_back({"finish", x, g, 2.0, ""});
            }
        } else if (c == "turret") {
            double x = num(t, 1, "the x");
            double rot = opt(t, 2, 0, "the rotation");
            // Subtracting turretLift raises the origin, as y points down, until the lowest
            // measured part of the turret rests on the ground.
            lv_.markers.push_back({"pozitieEnemy", x, ground(x) - turretLift, 0.8, 0.8, rot});
            lv_.decos.push_back({"bunker", x, ground(x), 1, ""});
        } else if (c == "life" || c == "ammo") {
            double x = num(t, 1, "the x");
            double up = opt(t, 2, 1.0, "the height above the ground");
            double y = ground(x) - up;
            if (c == "life")
                lv_.markers.push_back({"pozitieViata", x, y, 0.8, 0.8});
            else
                lv_.markers.push_back({"pozitieBile", x, y, 0.9, 0.6});
        } else if (c == "platform") {
            // platform x|y X ALT WIDTH SPEED FROM TO
            if (t.size() < 2 || (t[1] != "x" && t[1] != "y")) fail("platform x|y X ALT WIDTH SPEED FROM TO");
            bool onX = t[1] == "x";
            double x = num(t, 2, "the x"), alt = num(t, 3, "the altitude"), w = num(t, 4, "the width");
            double speed = num(t, 5, "the speed"), from = num(t, 6, "from"), to = num(t, 7, "to");
            if (w < 0.5) fail("a platform is at least 0.5 m wide");
            if (from >= to) fail("FROM must lie below TO");
            const double thick = 0.4;
            double y = yOf(alt) + thick / 2;  // the altitude is the platform's top
            char sp[32];
            // The speed travels inside the marker's name: 2.5 on x gives platformaX2.5. %g drops
            // trailing zeros, so 2.0 is written as 2.
            std::snprintf(sp, sizeof sp, "%g", speed);
            lv_.markers.push_back({std::string(onX ? "platformaX" : "platformaY") + sp, x, y, w, thick});
            if (onX) {
                if (x < from || x > to) fail("the platform starts between FROM and TO");
                // Dir1 ahead (+x), Dir2 behind; the platform's centre turns at FROM and TO.
                lv_.markers.push_back({"platformaDir1", to + w / 2 + 0.15, y, 0.3, 1.2});
                // The inner edge of a direction marker lies where the platform's own edge arrives
                // at the turn. With TO 20 and width 2, the right marker is centred at 21.15 and
                // spans 21.0 to 21.3, and the platform's right edge is at 21.0 when its centre
                // reaches 20. This one mirrors that at FROM.
                lv_.markers.push_back({"platformaDir2", from - w / 2 - 0.15, y, 0.3, 1.2});
                lv_.decos.push_back({"railx", from - w / 2, y, to + w / 2, ""});
            } else {
                // FROM and TO are altitudes of the platform's top; + is downward.
                if (alt < from || alt > to) fail("the platform starts between FROM and TO");
                // Since y points down, the lower altitude FROM gives the larger y. FROM 1 puts the
                // platform's centre at 6.4 and its underside at 6.6, which is also the upper edge
                // of the marker below it; the marker above meets the platform's top at TO in the
                // same way.
                double yLow = yOf(from) + thick / 2, yHigh = yOf(to) + thick / 2;
                lv_.markers.push_back({"platformaDir1", x, yLow + thick / 2 + 0.15, 1.2, 0.3});
                lv_.markers.push_back({"platformaDir2", x, yHigh - thick / 2 - 0.15, 1.2, 0.3});
                lv_.decos.push_back({"raily", x, yHigh, yLow, ""});
            }
        } else if (c == "prop") {
            // prop om|fruct|salata|viata|bile X [UP]
            if (t.size() < 3) fail("prop KIND X [UP]");
            const std::string& kind = t[1];
            // The table of sizes doubles as the list of known props.
            auto it = propSizes.find(kind);
            if (it == propSizes.end()) fail("unknown prop '" + kind + "' (om, fruct, salata, viata, bile)");
            double x = num(t, 2, "the x");
            // Measured to the prop's underside, so 0 stands it on the ground. For a box, a life or
            // ammo the height is measured to the centre instead.
            double up = opt(t, 3, 0, "the height above the ground");
            auto [hx, hy] = it->second;  // half-extents along x and y
            // Prop records: half-extent `height` along x, `width` along y.
            lv_.records.push_back(record(kind, x, ground(x) - up - hy, hy, hx, 0, true));
        } else if (c == "box") {
            double x = num(t, 1, "the x");
            // The box is 0.7 m high, so with 0.75 m to its centre its underside is 0.4 m above the
            // ground.
            double up = opt(t, 2, 0.75, "the height above the ground");
            lv_.records.push_back(record("Box", x, ground(x) - up, 0.35, 0.35, 0, true));
        } else if (c == "tile") {
            // tile X ALT W H: a solid block that stops the truck's shells, drawn as bricks.
            double x = num(t, 1, "the x"), alt = num(t, 2, "the altitude of its top");
            double w = num(t, 3, "the width"), h = num(t, 4, "the height");
            if (w <= 0 || h <= 0) fail("a tile has a size above 0");
            // The altitude names the top, while y is the centre: top 3 and height 1 give 4.2 + 0.5
            // = 4.7.
            double cy = yOf(alt) + h / 2;
            lv_.records.push_back(record("box_tile", x, cy, h / 2, w / 2, 0, false));
            // Deco has a single size, taken by the width, so the tile's height travels as text and
            // front() turns it back into a number.
            lv_.fronts.push_back({"tile", x, cy, w, std::to_string(h)});
        } else if (c == "spikes") {
            // spikes X W: a solid hazard block lying on the ground.
            double x = num(t, 1, "the x"), w = num(t, 2, "the width");
            if (w <= 0) fail("spikes have a width above 0");
            // The smallest y is the highest ground. Taking the left end, the middle and the right
            // end puts the block on the highest of the three where the ground is uneven, and it
            // also refuses spikes with an end over a gap.
            double g = std::min(ground(x - w / 2), std::min(ground(x), ground(x + w / 2)));
            lv_.records.push_back(record("death", x, g - 0.25, 0.25, w / 2, 0, false));
            // Drawn 0.1 m, or 3 px, lower than the body's foot, so that the lower edge of the
            // striped plate dips below the surface.
            lv_.fronts.push_back({"spikes", x, g + 0.1, w, ""});
        } else if (c == "lava") {
            // lava X W: a sensor hazard pool on the ground (drive over it on a jump).
            double x = num(t, 1, "the x"), w = num(t, 2, "the width");
            if (w <= 0) fail("lava has a width above 0");
            double g = ground(x);
            // The sensor stays inside the drawn pool (its top is 8 px above
            // the ground), so that what kills is what the player sees.
            lv_.records.push_back(record("death", x, g - 0.12, 0.12, w / 2, 0, true));
            lv_.fronts.push_back({"lava", x, g, w, ""});
        } else if (c == "tree" || c == "pine" || c == "bush" || c == "rock" || c == "flower" || c == "fence" ||
                   c == "sign" || c == "post" || c == "crate" || c == "cactus") {
            double x = num(t, 1, "the x");
            double size = opt(t, 2, 1, "the size");
            // The text is found by its leading quote, not by its position.
            std::string text;
            for (const auto& s : t)
                if (!s.empty() && s[0] == '"') text = s.substr(1);
            if (c == "sign" && text.empty()) text = "GO";
            // opt() would turn a missing width into 1, so the fence has to ask for it here.
            if (c == "fence" && t.size() < 3) fail("fence X WIDTH");
            lv_.decos.push_back({c, x, ground(x), size, text});
        } else if (c == "cloud") {
            double x = num(t, 1, "the x"), alt = num(t, 2, "the altitude");
            lv_.decos.push_back({"cloud", x, yOf(alt), opt(t, 3, 1, "the size"), ""});
        } else {
            fail("unknown command '" + c + "'");
        }
    }

public:
    /// How far above the ground a turret's origin sits (its template's base).
    double turretLift = 0.0;
    // Half sizes along x and y in metres, by prop name.
    std::map<std::string, std::pair<double, double>> propSizes;

private:
    std::string file_;
    Level& lv_;
    int lineNo_ = 0;
};

// ---------------------------------------------------------------------------
// The level table
// ---------------------------------------------------------------------------

json strip(Pt a, Pt b) {
    // Builds the collision box whose top face runs from a to b. For a (0, 6) and b (4, 6) the
    // angle is 0, the centre (2, 6.1), the half length 2.01 and the half thickness 0.1, so the top
    // face lies at y 6, where the surface is drawn.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double ang = std::atan2(dy, dx);
    // The strip hangs below its top line, on the right of the direction of
    // travel: the second axis (-sin, cos) points into the ground.
    const double cx = (a.x + b.x) / 2 - std::sin(ang) * kStrip;
    const double cy = (a.y + b.y) / 2 + std::cos(ang) * kStrip;
    json r = json::object();
    r["x"] = r3(cx);
    r["y"] = r3(cy);
    r["width"] = r3(len / 2 + kOverlap);
    r["height"] = kStrip;
    // pi/2 is added to the rotation again when the box is built; taking it off here lays the width
    // along the strip.
    r["rotation"] = r3(ang - kPi / 2);
    r["type"] = "rectangle";
    r["name"] = "terrain";
    r["bodyType"] = 0;
    r["showLast"] = true;
    return r;
}

std::vector<json> buildRecords(const Level& lv) {
    std::vector<json> out;
    // Walls inside the level end at y 6.95, 5 cm above the sensor strip that begins at 7.0.
    const double wallBottom = kHeight - 0.25;
    for (size_t ri = 0; ri < lv.runs.size(); ++ri) {
        const Run& run = lv.runs[ri];
        // Strips hang on the right of the direction of travel, so walking the
        // run's outline clockwise (up its left wall, along the ground, down its
        // right wall) puts every strip inside the ground. The level's first
        // and last runs carry the start and end walls up to the top instead.
        std::vector<Pt> outline;
        // The start wall is walked downward from y 0, which puts its strip to the left of x 0,
        // outside the level; the end wall is walked upward and lies outside on the right. At a gap
        // the near wall is walked downward and the far wall upward, so there the strips lie inside
        // the ground.
        outline.push_back({run.pts.front().x, ri == 0 ? 0.0 : wallBottom});
        for (const Pt& p : run.pts) outline.push_back(p);
        outline.push_back({run.pts.back().x, ri + 1 == lv.runs.size() ? 0.0 : wallBottom});
        for (size_t i = 1; i < outline.size(); ++i) {
            // A strip of no length has no direction, so points that coincide are passed over.
            if (std::hypot(outline[i].x - outline[i - 1].x, outline[i].y - outline[i - 1].y) < 1e-6) continue;
            out.push_back(strip(outline[i - 1], outline[i]));
        }
    }
    // Terrain comes first, then the description's records in the order of their commands, then the
    // strip along the bottom.
    for (const json& r : lv.records) out.push_back(r);
    // Falling off the level kills: a sensor strip along the whole bottom.
    json death = json::object();
    death["x"] = r3(lv.length / 2);
    death["y"] = r3(kHeight - 0.1);
    death["width"] = 0.1;
    // As with the other records at rotation 0, height is the half size along the level: 80 m gives
    // 41, which reaches 1 m past either end.
    death["height"] = r3(lv.length / 2 + 1);
    death["rotation"] = 0;
    death["type"] = "rectangle";
    death["name"] = "death";
    death["bodyType"] = 0;
    death["sensor"] = true;
    death["f"] = 1;
    death["d"] = 1;
    death["rest"] = 0;
    out.push_back(death);
    return out;
}

// ---------------------------------------------------------------------------
// The level graphics
// ---------------------------------------------------------------------------

struct Theme {
    // These hold names of palette colours, not colour values, and themeFromLook() fills them. An
    // added field has to be set there too, or it goes into the file as an empty name.
    std::string skyTop, skyBottom, sun, cloud, hillsFar, hillsMid, hillsNear, dirt, dirtDark, grass, grassDark, outline,
        pit, water, waterLight, rock, trunk, leaves, leavesDark, metal, metalDark, brick, brickDark, lava, lavaLight,
        flagA, flagB, wood, woodDark, white, accent, signText;
    std::string cloudShade = "cloud-shade", pitDeep = "pit-deep", flower = "accent", treeStyle = "round";
    // No look sets these two names; they stay as given here.
    std::string lampLight = "window-lit", lampGlow = "lamp-glow";
    bool snow = false, lamps = false;
    std::vector<std::string> extras;  ///< the look's own dressing, set along the ground
};

// Builds the drawing as one flat list in which a later item covers an earlier one, so the order of
// calls in build() is part of the picture. An object serves for one build(), as items_ is not
// emptied.
class Art {
public:
    // Seeding with the level number lets a level get the same stones and tufts whenever it is
    // generated again. The level and the theme are held by reference and have to outlive this
    // object.
    Art(const Level& lv, const Theme& th) : lv_(lv), th_(th), rng_(static_cast<uint32_t>(lv.number)) {}

    json build() {
        // Set first, because cx() and cy() clamp against these two; while they are 0, points would
        // all land in the corner.
        W = lv_.length * kScale;
        H = kHeight * kScale;
        // The background only measures: the sky and the far layers behind the
        // level are the backdrop's, which moves at its own pace.
        items_.push_back({{"name", "bg"}, {"rect", {0, 0, r1(W), r1(H)}}});
        // Worked out before dressing(), which keeps its distance from the signs.
        warnings_ = warningPlaces();
        if (th_.lamps) lamps();
        dressing();
        for (const Deco& d : lv_.decos) deco(d);
        for (double x : warnings_) warningSign(x * kScale, groundAt(x * kScale));
        // Gaps go before the terrain, whose outline then covers the edges where the two meet.
        for (const Gap& g : lv_.gaps) gapArt(g);
        for (const Run& r : lv_.runs) terrain(r);
        for (const Deco& d : lv_.fronts) front(d);
        markers();
        return json{{"frames", 1}, {"items", items_}};
    }

private:
    // Rounds a pixel position and holds it inside the level, so that a point beyond the edge moves
    // onto it and a polygon is squashed there. For circles only the centre is held, not the
    // radius.
    double cx(double x) const { return std::clamp(r1(x), 0.0, r1(W)); }
    double cy(double y) const { return std::clamp(r1(y), 0.0, r1(H)); }
    json poly(const std::vector<Pt>& pts) const {  // pixels
        json a = json::array();
        for (const Pt& p : pts) {
            a.push_back(cx(p.x));
            a.push_back(cy(p.y));
        }
        return a;
    }
    void add(json item) { items_.push_back(std::move(item)); }
    // A filled polygon outlined everywhere but along the level's own edges
    // (left, right, bottom): those edges meet the screen's, where an outline
    // would show as a dark line down the side or along the bottom.
    void outlinedPoly(const std::vector<Pt>& pts, const std::string& fill, double sw) {
        // The fill goes in first, and the outline follows as separate lines over it. For ground
        // between two gaps only the bottom edge is on the border: the walk starts at the lower
        // left corner, goes up the wall, along the surface and down the other wall, and comes out
        // as one line.
        add({{"poly", poly(pts)}, {"fill", fill}});
        auto onBorder = [&](const Pt& a, const Pt& b) {
            // Rounded positions that differ are about 0.1 apart or more, so 0.05 tells equal from
            // different.
            auto same = [](double u, double v) { return std::abs(u - v) < 0.05; };
            return (same(cx(a.x), 0) && same(cx(b.x), 0)) || (same(cx(a.x), r1(W)) && same(cx(b.x), r1(W))) ||
                   (same(cy(a.y), r1(H)) && same(cy(b.y), r1(H)));
        };
        // Start the walk just after a border edge, so each outlined stretch
        // comes out as one line.
        const size_t n = pts.size();
        size_t start = 0;
        for (size_t i = 0; i < n; ++i)
            if (onBorder(pts[i], pts[(i + 1) % n])) {
                start = (i + 1) % n;
                break;
            }
        std::vector<Pt> run;
        // Writes the stretch collected so far and makes room for the next; with no edge collected
        // it writes nothing.
        auto flush = [&] {
            if (run.size() >= 2) add({{"line", poly(run)}, {"stroke", th_.outline}, {"sw", sw}});
            run.clear();
        };
        bool anyBorder = false;
        for (size_t k = 0; k < n; ++k) {
            const Pt& a = pts[(start + k) % n];
            const Pt& b = pts[(start + k + 1) % n];
            if (onBorder(a, b)) {
                anyBorder = true;
                flush();
                continue;
            }
            if (run.empty()) run.push_back(a);
            run.push_back(b);
        }
        if (!anyBorder) {  // nothing on the edges: the usual closed outline
            // Without a border edge flush() has not run yet, so the last item is still the plain
            // fill, and it is replaced by one closed shape that carries its outline.
            items_.pop_back();
            add({{"poly", poly(pts)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
            return;
        }
        flush();
    }
    void shape(const char* kind, json geom, const std::string& fill, const std::string& stroke = "", double sw = 0) {
        json j = {{kind, std::move(geom)}};
        // An empty fill or stroke leaves the key out of the item instead of writing an empty
        // colour name.
        if (!fill.empty()) j["fill"] = fill;
        if (!stroke.empty()) {
            j["stroke"] = stroke;
            if (sw > 0) j["sw"] = sw;
        }
        add(j);
    }

    /// The title's cloud (blobs outlined by fatter copies of themselves), in
    /// the look's colours, at level scale.
    void cloudAt(double x, double y, double s) {
        // Each row is a blob's x, y and radius before scaling. All outlines come first, then all
        // shades, then all fills; drawn blob by blob, the dark rims would show inside the cloud.
        // At size 1 the blob of 26 gets radius 13.2 for the rim, 11.7 for the shade and 10.7 for
        // the fill.
        static const double blobs[5][3] = {{-34, 6, 20}, {-12, -8, 26}, {16, -4, 22}, {36, 8, 16}, {0, 10, 22}};
        s *= 0.45;
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s), r1(b[2] * s + 1.5)}, th_.outline);
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s + 1.5 * s), r1(b[2] * s)}, th_.cloudShade);
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s - 0.5), r1(b[2] * s - 1)}, th_.cloud);
    }

    /// Where the warning signs stand (metres): one ahead of each lethal
    /// stretch (a chasm, spikes, lava) that has no warning yet in the stretch
    /// the player sees a second before getting there. The camera shows about
    /// 7 m of road ahead of the truck on a 4:3 screen (its nose is 2.3 m of
    /// that), and the top engine drives about 12 m a second: a warning
    /// 7.5 m to 11 m before the hazard is on the screen a second ahead.
    std::vector<double> warningPlaces() const {
        struct Span {
            double x0, x1;
        };
        std::vector<Span> spans;
        // Plain gaps count too, since the strip along the bottom kills there as well.
        for (const Gap& g : lv_.gaps) spans.push_back({g.x0, g.x1});
        for (const Deco& d : lv_.fronts)
            if (d.kind == "spikes" || d.kind == "lava") spans.push_back({d.x - d.size / 2, d.x + d.size / 2});
        // From left to right, so that a sign set for one hazard is known when the next one is
        // looked at.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        // A place is clear when one run carries 0.6 m on both sides of it, no hazard is within 0.8
        // m, no tile or finish is centred within 1.5 m, and it is more than 1 m from the level's
        // start.
        auto clear = [&](double x) {
            bool ground = false;
            for (const Run& r : lv_.runs) ground = ground || (r.pts.front().x <= x - 0.6 && r.pts.back().x >= x + 0.6);
            for (const Span& h : spans)
                if (x > h.x0 - 0.8 && x < h.x1 + 0.8) return false;
            for (const Deco& d : lv_.fronts)
                if ((d.kind == "tile" || d.kind == "finish" || d.kind == "finishwall") && std::abs(d.x - x) < 1.5)
                    return false;
            return ground && x > 1;
        };
        std::vector<double> out;
        // One sign can serve neighbouring hazards. For stretches starting at 30 and 32 m, the
        // first gets a sign at 21.5 if that place is clear; the second accepts one from 20.5 to
        // 24.5 and so needs none of its own. A hazard with no clear place at the listed distances
        // goes without.
        for (const Span& h : spans) {
            bool warned = false;
            for (double w : out) warned = warned || (w >= h.x0 - 11.5 && w <= h.x0 - 7.5);
            if (warned) continue;
            // Failing that, nearer: such a stretch comes right after a lift or
            // a shuttle, which the truck leaves from a standstill.
            for (double lead : {8.5, 9.0, 9.5, 10.0, 10.5, 11.0, 8.0, 7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5, 4.0, 3.5, 3.0})
                if (clear(h.x0 - lead)) {
                    out.push_back(h.x0 - lead);
                    break;
                }
        }
        return out;
    }
    /// The ground's height (pixels) at x (pixels), on whichever run is there.
    double groundAt(double xPx) const {
        // Over a gap there is no run, and the level's bottom is returned instead.
        for (const Run& r : lv_.runs)
            if (xPx >= r.pts.front().x * kScale && xPx <= r.pts.back().x * kScale) return groundPx(r, xPx);
        return H;
    }

    /// The look's own dressing (sandbags on the battlefield, a snowman in the
    /// snow, ...), every 11 m on level ground, clear of everything the
    /// description placed.
    void dressing() {
        if (th_.extras.empty()) return;
        // Centres of what has been placed so far, in metres; a piece of dressing stays more than
        // 1.8 m from each.
        std::vector<double> taken;
        for (const Marker& m : lv_.markers) taken.push_back(m.x);
        for (const Deco& d : lv_.decos) taken.push_back(d.x);
        for (const Deco& d : lv_.fronts) taken.push_back(d.x);
        for (double w : warnings_) taken.push_back(w);
        size_t next = 0;
        for (const Run& run : lv_.runs) {
            const double x0 = run.pts.front().x, x1 = run.pts.back().x;
            // Starts 7 m into a run and stops 1.5 m short of its end, so short runs stay bare and
            // the slope test below finds ground on both sides.
            for (double x = x0 + 7; x < x1 - 1.5; x += 11) {
                bool clear = true;
                for (double t : taken) clear = clear && std::abs(t - x) > 1.8;
                const double px = x * kScale, gy = groundPx(run, px);
                // Compares the ground 15 px to the left and to the right: more than 4 px of
                // difference over that metre counts as too steep.
                if (!clear || std::abs(groundPx(run, px - 15) - groundPx(run, px + 15)) > 4) continue;
                // The counter moves on only when a piece is set, so the kinds take turns without
                // one being skipped.
                extra(th_.extras[next++ % th_.extras.size()], px, gy);
            }
        }
    }
    // Draws one piece of dressing standing on the ground at x, y in pixels. An unknown kind draws
    // nothing, which is why themeFromLook() holds the same list of names and refuses others; a new
    // kind has to be added in both places.
    void extra(const std::string& kind, double x, double y) {
        auto o = [&](const char* k, json g, const std::string& fill, double sw = 1.5) {
            add({{k, std::move(g)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
        };
        // A coloured line with a rim: the wider dark line goes first and shows 1.25 px on either
        // side.
        auto ln = [&](std::vector<Pt> pts, const std::string& colour, double sw) {
            add({{"line", poly(pts)}, {"stroke", th_.outline}, {"sw", sw + 2.5}});
            add({{"line", poly(pts)}, {"stroke", colour}, {"sw", sw}});
        };
        if (kind == "sandbags") {
            // Rows of 4, 3 and 2 bags, each shifted by half a bag's spacing so that it rests on
            // the joints below.
            for (int row = 0; row < 3; ++row)
                for (int i = 0; i < 4 - row; ++i)
                    o("ellipse", {cx(x - 15 + row * 5 + i * 10), cy(y - 3 - row * 6), 6, 3.6}, "sandbag");
        } else if (kind == "hedgehog") {
            ln({{x - 10, y + 1}, {x + 8, y - 17}}, th_.metalDark, 3);
            ln({{x + 10, y + 1}, {x - 8, y - 17}}, th_.metalDark, 3);
            ln({{x - 12, y - 6}, {x + 12, y - 6}}, th_.metal, 3);
        } else if (kind == "barrels") {
            for (double bx : {x - 8.0, x + 4.0}) {
                add({{"rect", {cx(bx - 5), cy(y - 16), 10, 17}},
                     {"r", 2},
                     {"fill", th_.metalDark},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
                add({{"rect", {cx(bx - 5), cy(y - 11), 10, 3}}, {"fill", th_.metal}});
            }
        } else if (kind == "snowman") {
            o("circle", {cx(x), cy(y - 7), 8}, "snow");
            o("circle", {cx(x), cy(y - 19), 5.5}, "snow");
            add({{"poly", poly({{x + 3, y - 20}, {x + 10, y - 18.5}, {x + 3, y - 17.5}})}, {"fill", "fruit-orange"}});
            for (double ex : {x - 2.0, x + 1.5}) add({{"circle", {cx(ex), cy(y - 21), 0.9}}, {"fill", th_.outline}});
            ln({{x - 7, y - 10}, {x - 13, y - 15}}, th_.woodDark, 1.2);
        } else if (kind == "umbrella") {
            ln({{x, y + 1}, {x + 2, y - 24}}, th_.white, 1.5);
            o("poly", poly({{x - 13, y - 20}, {x - 9, y - 27}, {x + 2, y - 31}, {x + 13, y - 27}, {x + 17, y - 20}}),
              th_.accent);
            add({{"poly", poly({{x - 3, y - 21}, {x + 2, y - 31}, {x + 7, y - 21}})}, {"fill", th_.white}});
        } else if (kind == "haybale") {
            o("rect", {cx(x - 11), cy(y - 14), 22, 15}, "sand", 1.5);
            o("ellipse", {cx(x + 11), cy(y - 6.5), 3.5, 7.5}, "sand-dark", 1.5);
            add({{"line", {cx(x - 9), cy(y - 9), cx(x + 7), cy(y - 9)}}, {"stroke", "sand-dark"}, {"sw", 1.2}});
        } else if (kind == "tumbleweed") {
            o("circle", {cx(x), cy(y - 7), 7}, th_.grassDark, 1.5);
            // Steps of 1.1 radians up to 5.5 give six crossing twigs.
            for (double a = 0; a < 6.2; a += 1.1)
                add({{"line",
                      {cx(x + 6 * std::cos(a)), cy(y - 7 + 6 * std::sin(a)), cx(x - 5 * std::cos(a + 2)),
                       cy(y - 7 - 5 * std::sin(a + 2))}},
                     {"stroke", th_.woodDark},
                     {"sw", 1}});
        } else if (kind == "hydrant") {
            o("rect", {cx(x - 3.5), cy(y - 13), 7, 14}, th_.accent, 1.5);
            o("rect", {cx(x - 6), cy(y - 9), 12, 3}, th_.accent, 1.2);
            o("circle", {cx(x), cy(y - 14), 3.5}, "accent-dark", 1.2);
        } else if (kind == "pumpkin") {
            o("ellipse", {cx(x - 4), cy(y - 6), 6, 6}, "fruit-orange");
            o("ellipse", {cx(x + 4), cy(y - 6), 6, 6}, "fruit-orange");
            o("ellipse", {cx(x), cy(y - 6.5), 4.5, 6.5}, "fruit-orange");
            ln({{x, y - 12}, {x + 2, y - 16}}, "leaf", 1.5);
        } else if (kind == "crystal") {
            o("poly", poly({{x - 8, y + 1}, {x - 6, y - 12}, {x - 3, y + 1}}), "ice", 1.2);
            o("poly", poly({{x - 3, y + 1}, {x + 1, y - 20}, {x + 5, y + 1}}), "ice", 1.2);
            o("poly", poly({{x + 4, y + 1}, {x + 8, y - 10}, {x + 10, y + 1}}), "ice-dark", 1.2);
        }
    }

    /// Street lamps along the ground, about every 9 m, glowing into the night.
    void lamps() {
        for (const Run& run : lv_.runs) {
            const double x0 = run.pts.front().x, x1 = run.pts.back().x;
            // Lamps begin 4 m into a run and stop 2 m before its end. They are the first art after
            // the background, so whatever shares their place stands in front of them.
            for (double x = x0 + 4; x < x1 - 2; x += 9) {
                const double px = x * kScale, gy = groundPx(run, px);
                add({{"circle", {cx(px + 8), cy(gy - 40), 16}}, {"fill", th_.lampGlow}});
                add({{"circle", {cx(px + 8), cy(gy - 40), 9}}, {"fill", th_.lampGlow}});
                add({{"rect", {cx(px - 1.5), cy(gy - 44), 3, 46}},
                     {"fill", th_.metalDark},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
                add({{"line", {cx(px), cy(gy - 43), cx(px + 8), cy(gy - 43)}}, {"stroke", th_.outline}, {"sw", 2.5}});
                add({{"rect", {cx(px + 5), cy(gy - 43), 7, 4}},
                     {"r", 1.5},
                     {"fill", th_.lampLight},
                     {"stroke", th_.outline},
                     {"sw", 1.2}});
            }
        }
    }

    void terrain(const Run& run) {
        std::vector<Pt> surf;
        for (const Pt& p : run.pts) surf.push_back({p.x * kScale, p.y * kScale});
        std::vector<Pt> fill = surf;
        // Carries the surface down to the level's bottom at both ends, which closes the shape; the
        // wall at a gap is a side of this polygon.
        fill.push_back({surf.back().x, H});
        fill.push_back({surf.front().x, H});
        outlinedPoly(fill, th_.dirt, 3);
        // Stones in the dirt.
        double x0 = surf.front().x, x1 = surf.back().x;
        // Places and sizes come from the one random source, so a changed limit here also moves the
        // tufts below and the art of the runs that follow.
        for (double x = x0 + rng_.range(20, 60); x < x1 - 20; x += rng_.range(50, 110)) {
            double top = groundPx(run, x);
            // At least 26 px below the surface, clear of the 9 px band. Where the ground is low no
            // room is left: a surface at 201 px gives 227 to 231, past the limit of 208, and the
            // stone is dropped after its draw has been made.
            double y = rng_.range(top + 26, std::max(top + 30, H - 12));
            if (y > H - 8) continue;
            // A braced list is evaluated from left to right, so the width is drawn before the
            // height whatever the compiler. The repeatable output depends on that.
            shape("ellipse", {cx(x), cy(y), r1(rng_.range(4, 9)), r1(rng_.range(3, 5))}, th_.dirtDark);
        }
        // The light top band, following the surface.
        std::vector<Pt> band = surf;
        // The surface is followed to the right and then back again 9 px lower, which gives a
        // closed strip of even height.
        const double bandPx = 9;
        for (auto it = surf.rbegin(); it != surf.rend(); ++it) band.push_back({it->x, it->y + bandPx});
        add({{"poly", poly(band)}, {"fill", th_.grass}});
        // The surface line over the band, and tufts of grass: thin blades
        // that bend, never solid points, which are the spikes' shape.
        add({{"line", poly(surf)}, {"stroke", th_.outline}, {"sw", 3}});
        for (double x = x0 + rng_.range(10, 30); x < x1 - 10; x += rng_.range(28, 70)) {
            double y = groundPx(run, x) + 1;
            for (const auto& blade : {std::vector<Pt>{{x - 1, y}, {x - 3, y - 3.5}, {x - 6, y - 5}},
                                      std::vector<Pt>{{x, y}, {x + 0.5, y - 4}, {x - 0.5, y - 7}},
                                      std::vector<Pt>{{x + 1, y}, {x + 3, y - 3}, {x + 6, y - 4}}})
                add({{"line", poly(blade)}, {"stroke", th_.grassDark}, {"sw", 1.6}});
        }
    }
    // The drawing's counterpart of Parser::groundAt, in pixels and for one given run. Instead of
    // failing, it gives an x outside the run the height of the run's last point.
    static double groundPx(const Run& run, double xPx) {
        double x = xPx / kScale;
        for (size_t i = 1; i < run.pts.size(); ++i) {
            const Pt& a = run.pts[i - 1];
            const Pt& b = run.pts[i];
            if (x >= a.x && x <= b.x) return (a.y + (b.y - a.y) * (b.x > a.x ? (x - a.x) / (b.x - a.x) : 0)) * kScale;
        }
        return run.pts.back().y * kScale;
    }

    /// The ground's height (pixels) where a run ends at x0 or starts at x1.
    double lipPx(double xMetres, bool runEnds) const {
        // Takes the run whose end or start lies nearest to the given x. The ends of a gap match
        // those of its runs, so the right one is at distance 0.
        double best = H, dist = 1e9;
        for (const Run& r : lv_.runs) {
            const Pt& p = runEnds ? r.pts.back() : r.pts.front();
            if (std::abs(p.x - xMetres) < dist) dist = std::abs(p.x - xMetres), best = p.y * kScale;
        }
        return best;
    }

    /// A chasm drawn with depth: its far wall fading into the dark, ledges and
    /// strata on it, the shadow under the lips, then what lies at the bottom.
    void gapArt(const Gap& g) {
        const double x0 = g.x0 * kScale, x1 = g.x1 * kScale;
        const double left = lipPx(g.x0, true), right = lipPx(g.x1, false);
        // The far rim runs level with the lower lip; above it, between a
        // high side and a low one, the country behind shows.
        const double rim = std::max(left, right) + 4, top = rim + 2;
        // The larger y is the lower lip: lips at 120 and 150 px give a rim at 154, and the wall's
        // detail is measured from 156.
        add({{"poly", poly({{x0, rim}, {x1, rim}, {x1, H}, {x0, H}})}, {"grad", {th_.pit, th_.pitDeep}}});
        // Strata across the far wall, fainter with depth.
        for (double y = top + 14; y < H - 6; y += 16) {
            std::vector<Pt> seam;
            // Six steps across the gap, or fewer where they would be shorter than 4 px. The
            // tolerance keeps the last point when the steps add up to slightly more than the
            // width, and min() holds it at the edge.
            for (double x = x0; x <= x1 + 0.01; x += std::max(4.0, (x1 - x0) / 6))
                seam.push_back({std::min(x, x1), y + 2.5 * std::sin(x / 9 + y)});
            add({{"line", poly(seam)}, {"stroke", "#1d244040"}, {"sw", 2}});
        }
        // Ledges jutting from the side walls.
        for (double y = top + 20; y < H - 20; y += 34) {
            // At most 10 px and at most 18% of the width, so ledges from both sides do not meet in
            // a narrow gap.
            const double w = std::min(10.0, (x1 - x0) * 0.18);
            add({{"poly", poly({{x0, y}, {x0 + w, y + 3}, {x0 + w * 0.6, y + 8}, {x0, y + 9}})},
                 {"fill", th_.pit},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            add({{"poly", poly({{x1, y + 15}, {x1 - w, y + 18}, {x1 - w * 0.6, y + 23}, {x1, y + 24}})},
                 {"fill", th_.pit},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        }
        // The lips cast a shadow down the wall.
        add({{"poly", poly({{x0, rim - 1}, {x1, rim - 1}, {x1, rim + 14}, {x0, rim + 14}})}, {"fill", "#1d244059"}});
        if (g.kind == GapKind::Pit) {
            // About one tooth per 12 px, stretched to fill the width less 1.5 px at each side: a
            // pit of 90 px gets 7 teeth of 12.4 px.
            const int n = std::max(1, static_cast<int>((x1 - x0 - 3) / 12));
            const double step = (x1 - x0 - 3) / n;
            // The tips end 30 px above the bottom, at y 6.2 m, just inside the pit's sensor, which
            // starts at 6.15 m. If one changes the other has to follow, or the art and what kills
            // come apart.
            for (int i = 0; i < n; ++i) tooth(x0 + 1.5 + i * step, H - 8, step, 22);
            stripes(x0, H - 9, x1 - x0, 9);
        } else if (g.kind == GapKind::Water) {
            // The water stands 26 px deep, with its surface at y 6.33 m; its sensor starts a
            // little above that, at 6.05 m.
            add({{"rect", {cx(x0), cy(H - 26), r1(x1 - x0), 26}}, {"grad", {th_.water, "water-dark"}}});
            std::vector<Pt> wave;
            for (double x = x0; x <= x1 + 0.01; x += 6) wave.push_back({x, H - 26 + 2 * std::sin(x / 5)});
            add({{"line", poly(wave)}, {"stroke", th_.waterLight}, {"sw", 3}});
        }
    }

    void deco(const Deco& d) {
        // The item's foot in pixels. Trunks, posts and rocks reach 2 to 4 px below y, into the
        // ground that is drawn over them later, so no slit shows under them on a slight slope.
        const double x = d.x * kScale, y = d.y * kScale, s = d.size;
        auto outlined = [&](const char* kind, json geom, const std::string& fill, double sw = 2) {
            add({{kind, std::move(geom)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
        };
        auto cap = [&](double ccx, double ccy, double rx, double ry) {  // a lump of snow
            add({{"ellipse", {cx(ccx), cy(ccy), r1(rx), r1(ry)}},
                 {"fill", "snow"},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        };
        auto pine = [&] {
            outlined("rect", {cx(x - 3 * s), cy(y - 14 * s), r1(6 * s), r1(14 * s + 4)}, th_.trunk);
            // Three tiers with half widths of 22, 17 and 12, each 16 higher than the last; the
            // upper ones are drawn later and overlap the lower.
            for (int i = 0; i < 3; ++i) {
                double base = y - 10 * s - i * 16 * s, half = (22 - i * 5) * s;
                outlined("poly", poly({{x - half, base}, {x, base - 26 * s}, {x + half, base}}), th_.leavesDark);
                if (th_.snow)
                    add({{"poly", poly({{x - half * 0.45, base - 14 * s},
                                        {x, base - 26 * s},
                                        {x + half * 0.45, base - 14 * s},
                                        {x + half * 0.2, base - 11 * s},
                                        {x - half * 0.15, base - 13 * s}})},
                         {"fill", "snow"}});
            }
        };
        auto cactus = [&] {
            add({{"rect", {cx(x - 5 * s), cy(y - 36 * s), r1(10 * s), r1(36 * s + 3)}},
                 {"r", 5 * s},
                 {"fill", th_.leaves},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            outlined("rect", {cx(x + 5 * s), cy(y - 22 * s), r1(8 * s), r1(6 * s)}, th_.leaves);
            add({{"rect", {cx(x + 9 * s), cy(y - 32 * s), r1(6 * s), r1(14 * s)}},
                 {"r", 3 * s},
                 {"fill", th_.leaves},
                 {"stroke", th_.outline},
                 {"sw", 2}});
        };
        const std::string& style = th_.treeStyle;
        // 'tree' takes the shape the look asks for, while 'pine' and 'cactus' keep their own shape
        // in any look.
        if (d.kind == "tree" && (style == "round" || style == "autumn")) {
            outlined("rect", {cx(x - 4 * s), cy(y - 34 * s), r1(8 * s), r1(34 * s + 4)}, th_.trunk);
            // Autumn crowns turn two colours.
            const std::string& second = style == "autumn" ? th_.leavesDark : th_.leaves;
            outlined("circle", {cx(x), cy(y - 48 * s), r1(20 * s)}, th_.leaves);
            outlined("circle", {cx(x - 12 * s), cy(y - 36 * s), r1(13 * s)}, second);
            outlined("circle", {cx(x + 13 * s), cy(y - 38 * s), r1(12 * s)}, second);
            add({{"circle", {cx(x - 6 * s), cy(y - 54 * s), r1(7 * s)}}, {"fill", "#ffffff30"}});
            if (th_.snow) cap(x - 2 * s, y - 64 * s, 14 * s, 5 * s);
        } else if ((d.kind == "tree" && style == "pine") || d.kind == "pine") {
            pine();
        } else if (d.kind == "tree" && style == "palm") {
            std::vector<Pt> trunk = {{x, y + 2}, {x + 5 * s, y - 28 * s}, {x + 12 * s, y - 54 * s}};
            // The wide dark line under the narrower trunk leaves a rim of 1.5 px at size 1.
            add({{"line", poly(trunk)}, {"stroke", th_.outline}, {"sw", 8 * s}});
            add({{"line", poly(trunk)}, {"stroke", th_.trunk}, {"sw", 5 * s}});
            for (double deg : {-165.0, -125.0, -70.0, -25.0, 20.0, 160.0}) {
                const double r = deg * std::numbers::pi / 180.0;
                // Fronds reach 30 sideways but only 14 up or down, and then sink by 10, which
                // flattens the crown and lets it droop. At 20 degrees and size 1 the tip is 28 px
                // right of the crown's centre and 15 px below it.
                const Pt tip{x + 12 * s + std::cos(r) * 30 * s, y - 54 * s + std::sin(r) * 14 * s + 10 * s};
                outlined("poly",
                         poly({{x + 12 * s, y - 57 * s}, {tip.x, tip.y - 5 * s}, tip, {x + 12 * s, y - 51 * s}}),
                         deg < -90 || deg > 90 ? th_.leavesDark : th_.leaves, 1.5);
            }
            add({{"circle", {cx(x + 12 * s), cy(y - 52 * s), r1(3 * s)}}, {"fill", "wood-dark"}});
        } else if (d.kind == "tree" && style == "dead") {
            std::vector<std::vector<Pt>> limbs = {{{x, y + 2}, {x, y - 36 * s}},
                                                  {{x, y - 20 * s}, {x - 12 * s, y - 32 * s}, {x - 14 * s, y - 40 * s}},
                                                  {{x, y - 27 * s}, {x + 11 * s, y - 38 * s}},
                                                  {{x, y - 34 * s}, {x + 4 * s, y - 44 * s}}};
            // All rims first, then all the wood: drawn limb by limb, a rim would cut across the
            // joint with an earlier limb.
            for (const auto& l : limbs) add({{"line", poly(l)}, {"stroke", th_.outline}, {"sw", 6 * s}});
            for (const auto& l : limbs) add({{"line", poly(l)}, {"stroke", th_.trunk}, {"sw", 3.5 * s}});
        } else if (d.kind == "tree" && style == "cactus") {
            cactus();
        } else if (d.kind == "bush") {
            outlined("ellipse", {cx(x - 9 * s), cy(y - 6 * s), r1(11 * s), r1(9 * s)}, th_.leaves);
            outlined("ellipse", {cx(x + 8 * s), cy(y - 7 * s), r1(12 * s), r1(10 * s)}, th_.leaves);
            if (th_.snow) cap(x, y - 15 * s, 15 * s, 4 * s);
        } else if (d.kind == "rock") {
            outlined("poly",
                     poly({{x - 14 * s, y + 3},
                           {x - 10 * s, y - 10 * s},
                           {x - 2 * s, y - 15 * s},
                           {x + 9 * s, y - 11 * s},
                           {x + 15 * s, y + 3}}),
                     th_.rock);
            if (th_.snow) cap(x - 2 * s, y - 13 * s, 9 * s, 3 * s);
        } else if (d.kind == "flower") {
            add({{"line", {cx(x), cy(y), cx(x), cy(y - 12 * s)}}, {"stroke", th_.grassDark}, {"sw", 2}});
            outlined("circle", {cx(x), cy(y - 13 * s), r1(4 * s)}, th_.flower, 1.5);
        } else if (d.kind == "cactus") {
            cactus();
        } else if (d.kind == "fence") {
            double w = s * kScale;
            // x is the fence's left end, and the ground's height there serves for the whole fence.
            // Posts stand every 18 px with both ends included: 3 m is 90 px and gets 6. The
            // tolerance keeps the last post when rounding puts it a hair past the end.
            for (double fx = x; fx <= x + w + 0.01; fx += 18)
                add({{"rect", {cx(fx - 2), cy(y - 20), 4, 22}},
                     {"fill", th_.wood},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
            add({{"rect", {cx(x - 3), cy(y - 16), r1(w + 6), 4}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            add({{"rect", {cx(x - 3), cy(y - 8), r1(w + 6), 4}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        } else if (d.kind == "sign") {
            add({{"rect", {cx(x - 2), cy(y - 30), 4, 32}},
                 {"fill", th_.woodDark},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            // Nine pixels a character plus a margin, and 30 at least: GO gives 32. size() counts
            // bytes, so a letter outside ASCII takes more room.
            double w = std::max(30.0, 9.0 * static_cast<double>(d.text.size()) + 14);
            add({{"poly", poly({{x - w / 2, y - 44},
                                {x + w / 2 - 6, y - 44},
                                {x + w / 2 + 4, y - 36},
                                {x + w / 2 - 6, y - 28},
                                {x - w / 2, y - 28}})},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            add({{"text", d.text},
                 {"x", cx(x - w / 2)},
                 {"y", cy(y - 43)},
                 {"w", r1(w - 4)},
                 {"size", 12},
                 {"font", "bold"},
                 {"color", th_.signText},
                 {"align", "center"}});
        } else if (d.kind == "post") {
            add({{"rect", {cx(x - 3), cy(y - 26), 6, 28}}, {"fill", th_.white}, {"stroke", th_.outline}, {"sw", 1.5}});
            add({{"rect", {cx(x - 3), cy(y - 26), 6, 7}}, {"fill", th_.accent}});
        } else if (d.kind == "crate") {
            double w = 18 * s;
            add({{"rect", {cx(x - w / 2), cy(y - w), r1(w), r1(w + 2)}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            add({{"line", {cx(x - w / 2), cy(y - w), cx(x + w / 2), cy(y)}}, {"stroke", th_.woodDark}, {"sw", 2}});
        } else if (d.kind == "cloud") {
            // Kept under the HUD's two rows of plates (the top fifth of the stage).
            cloudAt(x, std::max(y, 0.22 * H), s);
        } else if (d.kind == "bunker") {
            // A concrete pad under each turret.
            add({{"rect", {cx(x - 24), cy(y - 6), 48, 10}},
                 {"r", 3},
                 {"fill", th_.metalDark},
                 {"stroke", th_.outline},
                 {"sw", 2}});
        } else if (d.kind == "railx") {
            // A platform's track: a thin rail with end posts, behind it.
            double x1 = s * kScale, yy = y + 10;
            // The rail spans the outermost reach of the platform's edges and lies 10 px below its
            // centre line.
            add({{"line", {cx(x), cy(yy), cx(x1), cy(yy)}}, {"stroke", th_.metalDark}, {"sw", 2}});
            for (double px0 : {x, x1})
                add({{"circle", {cx(px0), cy(yy), 4}}, {"fill", th_.metal}, {"stroke", th_.outline}, {"sw", 1.5}});
        } else if (d.kind == "raily") {
            // The track runs from the platform's highest centre, y, down to its lowest, which is
            // in s here, with 8 px more at each end.
            double y1 = s * kScale;
            add({{"rect", {cx(x - 3), cy(y - 8), 6, r1(y1 - y + 16)}},
                 {"fill", th_.metalDark},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        }
    }

    void front(const Deco& d) {
        const double x = d.x * kScale, y = d.y * kScale;
        if (d.kind == "finish" || d.kind == "finishwall") {
            bool wall = d.kind == "finishwall";
            // 96 px is 3.2 m, the height of the solid finish body, and the 18 px plate below
            // matches its width of 0.6 m; art and wall have to change together. The open gate is
            // 110 px high, a little lower than its 4 m sensor.
            double top = y - (wall ? 96 : 110);
            // Two posts and a chequered banner across the top.
            double half = wall ? 12 : 30;
            if (!wall) {
                add({{"rect", {cx(x - half - 4), cy(top), 8, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                add({{"rect", {cx(x + half - 4), cy(top), 8, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                chequer(x - half - 4, top, 2 * half + 8, 16, 8);
            } else {
                add({{"rect", {cx(x - 9), cy(top), 18, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                chequer(x - 9, top, 18, y - top, 9);
            }
        } else if (d.kind == "spikes") {
            // Red teeth on a striped plate: the one shape and colours that kill.
            double w = d.size * kScale;
            // About 8 px a tooth, two at least, then stretched to fit: 1 m is 30 px and gets 4
            // teeth of 7.5 px.
            int n = std::max(2, static_cast<int>(std::round(w / 8)));
            double step = w / n;
            for (int i = 0; i < n; ++i) tooth(x - w / 2 + i * step, y - 8, step, 13);
            stripes(x - w / 2, y - 9, w, 7);
        } else if (d.kind == "lava") {
            double w = d.size * kScale;
            add({{"rect", {cx(x - w / 2), cy(y - 8), r1(w), 10}},
                 {"r", 4},
                 {"fill", th_.lava},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            for (double bx = x - w / 2 + 8; bx < x + w / 2 - 4; bx += 16)
                add({{"circle", {cx(bx), cy(y - 6), 2.5}}, {"fill", th_.lavaLight}});
        } else if (d.kind == "tile") {
            // The height comes back out of the text that the tile command wrote; stod throws on
            // text that is no number.
            double w = d.size * kScale, h = std::stod(d.text) * kScale;
            add({{"rect", {cx(x - w / 2), cy(y - h / 2), r1(w), r1(h)}},
                 {"fill", th_.brick},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            int row = 0;
            for (double by = y - h / 2 + 10; by < y + h / 2 - 1; by += 10, ++row)
                add({{"line", {cx(x - w / 2), cy(by), cx(x + w / 2), cy(by)}}, {"stroke", th_.brickDark}, {"sw", 1.5}});
            row = 0;
            // Bricks are 16 px long. Even rows have their first joint at 16 and odd rows at 8, so
            // the joints of neighbouring rows do not line up, and min() ends those of a cut last
            // row at the tile's edge.
            for (double by = y - h / 2; by < y + h / 2 - 1; by += 10, ++row)
                for (double bx = x - w / 2 + (row % 2 ? 8 : 16); bx < x + w / 2 - 2; bx += 16)
                    add({{"line", {cx(bx), cy(by), cx(bx), cy(std::min(by + 10, y + h / 2))}},
                         {"stroke", th_.brickDark},
                         {"sw", 1.5}});
        }
    }
    /// One spike tooth standing on `base` (pixels), `w` wide and `h` tall,
    /// in the danger red with a lit left face.
    void tooth(double x, double base, double w, double h) {
        const Pt a{x, base}, tip{x + w / 2, base - h}, b{x + w, base};
        add({{"poly", poly({a, tip, b})}, {"fill", "danger"}});
        add({{"poly", poly({a, tip, {x + w * 0.42, base}})}, {"fill", "danger-light"}});
        // The outline goes on last, since the lit face would otherwise cover part of it.
        add({{"poly", poly({a, tip, b})}, {"stroke", th_.outline}, {"sw", 1.5}});
    }
    /// A plate of yellow and navy hazard stripes, slanting at 45 degrees.
    void stripes(double x, double y, double w, double h) {
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"fill", "hazard"}});
        // Each navy band is a parallelogram cut to the plate's two ends.
        auto cut = [](std::vector<Pt> pts, double at, bool keepRight) {
            // Keeps the part of a polygon on one side of a vertical line. Corners on that side or
            // on the line stay, and where an edge crosses the line the crossing point is added.
            // The division cannot meet 0, because an edge is only cut when its ends lie on
            // different sides and so differ in x.
            std::vector<Pt> out;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Pt a = pts[i], b = pts[(i + 1) % pts.size()];
                const bool ina = keepRight ? a.x >= at : a.x <= at, inb = keepRight ? b.x >= at : b.x <= at;
                if (ina) out.push_back(a);
                if (ina != inb) out.push_back({at, a.y + (b.y - a.y) * (at - a.x) / (b.x - a.x)});
            }
            return out;
        };
        const double band = 3, period = 6;
        // Bands lean right by h, so the first one starts h before the plate for its upper end to
        // meet the left corner. A band with fewer than three points left after the cuts has no
        // area and is dropped.
        for (double sx = x - h; sx < x + w; sx += period) {
            auto p =
                cut(cut({{sx, y + h}, {sx + h, y}, {sx + h + band, y}, {sx + band, y + h}}, x, true), x + w, false);
            if (p.size() >= 3) add({{"poly", poly(p)}, {"fill", th_.outline}});
        }
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"stroke", th_.outline}, {"sw", 2}});
    }
    /// The warning that stands ahead of a lethal stretch: a striped post with
    /// a red triangle and its exclamation mark, on the ground at `x` (pixels).
    void warningSign(double x, double y) {
        // The post runs from 44 px above the ground to 2 px below it. Its bands are 7 px high and
        // alternate from the top; 46 px make six full ones and a last one of 4.
        const double top = y - 44;
        for (int i = 0; i * 7 < 46; ++i)
            add({{"rect", {cx(x - 2.5), cy(top + i * 7), 5, r1(std::min(7.0, y + 2 - top - i * 7))}},
                 {"fill", i % 2 ? th_.outline : "hazard"}});
        add({{"rect", {cx(x - 2.5), cy(top), 5, r1(y + 2 - top)}}, {"stroke", th_.outline}, {"sw", 1.5}});
        // The triangle's base lies 6 px above the post's top, so the tip is 76 px above the
        // ground.
        const double h = 26, half = 15, ty = top - 6;
        add({{"poly", poly({{x, ty - h}, {x + half, ty}, {x - half, ty}})},
             {"fill", "danger"},
             {"stroke", th_.outline},
             {"sw", 2}});
        add({{"poly", poly({{x, ty - h + 8}, {x + half - 6, ty - 3.5}, {x - half + 6, ty - 3.5}})},
             {"fill", th_.white}});
        add({{"rect", {cx(x - 1.6), cy(ty - h + 12), 3.2, 6.5}}, {"r", 1.5}, {"fill", th_.outline}});
        add({{"circle", {cx(x), cy(ty - 5.6), 1.8}}, {"fill", th_.outline}});
    }

    void chequer(double x, double y, double w, double h, double cell) {
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"fill", th_.flagA}, {"stroke", th_.outline}, {"sw", 2}});
        // The cells are fitted to the area, so no cut squares appear: a banner of 68 x 16 with
        // cells of 8 gives 9 columns of about 7.6 px and 2 rows.
        int cols = std::max(1, static_cast<int>(std::round(w / cell)));
        int rows = std::max(1, static_cast<int>(std::round(h / cell)));
        double cw = w / cols, ch = h / rows;
        // The plate already has the first colour, so only the squares with an odd sum of row and
        // column are drawn.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if ((r + c) % 2) add({{"rect", {cx(x + c * cw), cy(y + r * ch), r1(cw), r1(ch)}}, {"fill", th_.flagB}});
    }

    void markers() {
        // Named shapes without fill or stroke: they give position and size
        // and draw nothing.
        for (const Marker& m : lv_.markers) {
            // The rectangle is centred on the marker's origin: 0.8 m gives -12, -12, 24, 24.
            // Positions go through px() and not cx(), so a marker beyond the level's edge keeps
            // its true place.
            double w = m.w * kScale, h = m.h * kScale;
            json j = {
                {"name", m.name}, {"x", px(m.x)}, {"y", px(m.y)}, {"rect", {r1(-w / 2), r1(-h / 2), r1(w), r1(h)}}};
            if (m.rotation != 0) j["rotation"] = r1(m.rotation);
            add(j);
        }
    }

public:
    // The level's size in pixels, 0 until build() sets it.
    double W = 0, H = 0;

private:
    const Level& lv_;
    const Theme& th_;
    Rng rng_;
    std::vector<json> items_;
    std::vector<double> warnings_;  ///< where the warning signs stand, metres
};

/// Palette names (assets/catalogue/palette.json) for each part of the art,
/// from a look of the look table (assets/levels/src/looks.json): the ground's
/// bands, the trees, rocks and flowers, the chasms, the clouds, snow and
/// lamps. The sky and the far layers are the backdrop's (the game draws them
/// behind the level); everything else keeps the game's one look.
Theme themeFromLook(const std::string& name, const json& look) {
    Theme t;
    t.outline = "outline";
    t.sun = "sun";
    t.skyTop = "sky-top";
    t.skyBottom = "sky-bottom";
    t.hillsFar = "hills-far";
    t.hillsMid = "hills-mid";
    t.hillsNear = "hills-near";
    t.water = "water";
    t.waterLight = "cloud-shade";
    t.metal = "metal";
    t.metalDark = "metal-dark";
    t.brick = "rock";
    t.brickDark = "rock-dark";
    t.lava = "lava";
    t.lavaLight = "lava-glow";
    t.flagA = "white";
    t.flagB = "outline";
    t.wood = "wood";
    t.woodDark = "wood-dark";
    t.white = "white";
    t.accent = "accent";
    t.signText = "text";
    // at() throws on a missing key, and the conversions throw on a wrong type, so a broken look is
    // refused here by name instead of leaving a colour empty. Only extras may be left out.
    try {
        const json& g = look.at("ground");
        t.grass = g.at("top");
        t.grassDark = g.at("topDark");
        t.dirt = g.at("fill");
        t.dirtDark = g.at("dark");
        const json& trees = look.at("trees");
        t.treeStyle = trees.at("style");
        t.leaves = trees.at("leaves");
        t.leavesDark = trees.at("leavesDark");
        t.trunk = trees.at("trunk");
        t.rock = look.at("rock").at(0);
        t.pit = look.at("pit").at(0);
        t.pitDeep = look.at("pit").at(1);
        t.cloud = look.at("clouds").at("fill");
        t.cloudShade = look.at("clouds").at("shade");
        t.flower = look.at("flowers");
        t.snow = look.at("snow");
        t.lamps = look.at("lamps");
        if (look.contains("extras")) t.extras = look.at("extras").get<std::vector<std::string>>();
    } catch (const json::exception& e) {
        throw GenError("look '" + name + "': " + e.what());
    }
    // deco() draws no tree for a style it does not know, so the names are checked here. The set
    // has to match its branches.
    static const std::set<std::string> styles = {"round", "autumn", "pine", "palm", "dead", "cactus"};
    if (!styles.count(t.treeStyle)) throw GenError("look '" + name + "': unknown tree style '" + t.treeStyle + "'");
    static const std::set<std::string> extras = {"sandbags", "hedgehog",   "barrels", "snowman", "umbrella",
                                                 "haybale",  "tumbleweed", "hydrant", "pumpkin", "crystal"};
    for (const std::string& e : t.extras)
        if (!extras.count(e)) throw GenError("look '" + name + "': unknown dressing '" + e + "'");
    return t;
}

/// The look of a level: the description's `look`, else the look table's
/// choice for its number, else the look its `theme` stands for.
Theme themeFor(const Level& lv, const json& looks) {
    // Has to hold each theme that the 'theme' command lets through, or a level passes the parser
    // and is refused here.
    static const std::map<std::string, std::string> byTheme = {
        {"day", "meadow"}, {"desert", "desert"}, {"dusk", "canyon"}, {"snow", "snow"}, {"night", "nightcity"}};
    std::string name = lv.look;
    // contains() is asked first, because reading a missing key from a constant json value with []
    // is undefined.
    if (name.empty() && looks.contains("levels") && looks["levels"].contains(std::to_string(lv.number)))
        name = looks["levels"][std::to_string(lv.number)];
    if (name.empty()) {
        auto it = byTheme.find(lv.theme);
        if (it == byTheme.end()) throw GenError("unknown theme '" + lv.theme + "' (day, desert, dusk, snow, night)");
        name = it->second;
    }
    // Catches a wrong look name from the description, the table's choice and the theme alike.
    if (!looks.contains("looks") || !looks["looks"].contains(name)) throw GenError("no look named '" + name + "'");
    return themeFromLook(name, looks["looks"][name]);
}

/// The look table next to the description, else the game's own.
json readLooks(const std::string& src) {
    namespace fs = std::filesystem;
    for (const fs::path& p :
         {fs::path(src).parent_path() / "looks.json", fs::path(KB_SOURCE_ASSETS_DIR) / "levels/src/looks.json"}) {
        // The first file that opens decides. If the one beside the description is not valid JSON
        // the run ends; the game's own table is not tried in its place.
        std::ifstream in(p);
        if (!in) continue;
        // With exceptions switched off a bad file gives a discarded value, so the message can name
        // the path.
        json looks = json::parse(in, nullptr, false);
        if (looks.is_discarded()) throw GenError(p.string() + ": not valid JSON");
        return looks;
    }
    throw GenError("no look table (looks.json) beside " + src + " or in the game's assets");
}

/// Writes the level file: one record a line, one graphics item a line, so
/// that a change to a level shows as a readable diff.
std::string writeLevel(const Level& lv, const std::vector<json>& records, const json& graphics) {
    // Only the frame is laid out by hand. Records, items and the comment line go through dump(),
    // which escapes quotes in a title and writes an object's keys in sorted order, so equal input
    // gives equal bytes.
    std::ostringstream o;
    o << "{\n";
    o << "  \"comment\": "
      << json("Level " + std::to_string(lv.number) + ": " + lv.title + ". Generated by kb_levelgen from src/level" +
              std::to_string(lv.number) + ".txt; edit that and regenerate.")
             .dump()
      << ",\n";
    o << "  \"records\": [\n";
    // JSON allows no comma after the last entry, hence the test for it.
    for (size_t i = 0; i < records.size(); ++i)
        o << "    " << records[i].dump() << (i + 1 < records.size() ? ",\n" : "\n");
    o << "  ],\n";
    o << "  \"graphics\": {\"frames\": " << graphics["frames"].dump() << ", \"items\": [\n";
    const json& items = graphics["items"];
    for (size_t i = 0; i < items.size(); ++i) o << "    " << items[i].dump() << (i + 1 < items.size() ? ",\n" : "\n");
    o << "  ]}\n";
    o << "}\n";
    return o.str();
}

/// Reads the sizes that the art gives to turrets and props, so that the
/// level's markers and prop records fit the catalogue's sprites.
struct ArtFacts {
    // Kept when the catalogue cannot be read or has no turret to measure.
    double turretLift = 0.35;
    std::map<std::string, std::pair<double, double>> props = {{"om", {0.3, 0.6}},
                                                              {"fruct", {0.3, 0.3}},
                                                              {"salata", {0.35, 0.3}},
                                                              {"viata", {0.3, 0.3}},
                                                              {"bile", {0.35, 0.25}}};
};

// Measures the catalogue's sprites and keeps the preset size for each one it cannot measure. A
// catalogue that cannot be read is only noted, so levels can be made without it.
ArtFacts readArtFacts(const std::string& catalogueDir) {
    ArtFacts f;
    kb::Catalogue cat;
    try {
        cat.loadDirectory(catalogueDir);
    } catch (const std::exception& e) {
        std::cerr << "kb_levelgen: note: catalogue not read (" << e.what() << "); using default sizes\n";
        return f;
    }
    if (cat.has("EnemyT")) {
        auto t = cat.create("EnemyT");
        // With y pointing down, the lowest part has the largest y. The start value still stands if
        // none of the four parts exists, and then the preset lift is kept. A lowest y of 10.5 px
        // gives 0.35 m.
        double lowest = -1e9;
        for (const char* p : {"p1", "p2", "p3", "p4"})
            if (auto c = t->getChildByName(p)) lowest = std::max(lowest, c->y);
        if (lowest > -1e9) f.turretLift = lowest / kScale;
    }
    // size refers into the map, so the assignment below replaces the preset. A sprite 54 px wide
    // is shown 18 px wide and gives a half size of 0.3 m; one without width or height leaves the
    // preset.
    for (auto& [name, size] : f.props) {
        if (!cat.has(name)) continue;
        auto s = cat.create(name);
        // Prop sprites are shown at a third of their natural size.
        double w = s->width() / 3, h = s->height() / 3;
        if (w > 0 && h > 0) size = {w / 2 / kScale, h / 2 / kScale};
    }
    return f;
}

// Makes one level file. The parser needs the measured sizes before it runs, the art needs the
// start marker added below, and the output is opened only after the text has passed the check, so
// a level that is refused leaves an earlier file untouched.
void generate(const std::string& src, const std::string& out, const ArtFacts& facts) {
    std::ifstream in(src);
    if (!in) throw GenError(src + ": cannot open");
    Level lv;
    Parser p(src, lv);
    p.turretLift = facts.turretLift;
    p.propSizes = facts.props;
    p.parse(in);
    Theme th = themeFor(lv, readLooks(src));
    std::vector<json> records = buildRecords(lv);
    // The start: above the ground at its x.
    double gy = -1;
    // The same interpolation as Parser::groundAt. gy stays at -1 when the start lies over a gap or
    // past the end, which the test below refuses.
    for (const Run& r : lv.runs)
        if (lv.startX >= r.pts.front().x && lv.startX <= r.pts.back().x)
            for (size_t i = 1; i < r.pts.size(); ++i)
                if (lv.startX >= r.pts[i - 1].x && lv.startX <= r.pts[i].x) {
                    // max() avoids a division by 0 where two points share an x.
                    double t = (lv.startX - r.pts[i - 1].x) / std::max(1e-9, r.pts[i].x - r.pts[i - 1].x);
                    gy = r.pts[i - 1].y + (r.pts[i].y - r.pts[i - 1].y) * t;
                }
    if (gy < 0) throw GenError(src + ": the start x has no ground under it");
    // The wheels (0.62 m) just touch the ground under the chassis origin.
    lv.markers.insert(lv.markers.begin(), Marker{"carPosition", lv.startX, gy - 0.65, 0.4, 0.4});
    Art art(lv, th);
    // Has to follow the insert above, since markers() writes what the level holds at this moment.
    json graphics = art.build();
    std::string text = writeLevel(lv, records, graphics);
    // Never write a file that the game would refuse.
    kb::LevelStore check;
    check.loadString(text, out, static_cast<unsigned>(lv.number), nullptr);
    // Binary mode writes plain line feeds on each platform, so the bytes do not depend on where
    // the tool runs.
    std::ofstream o(out, std::ios::binary);
    if (!o) throw GenError(out + ": cannot write");
    o << text;
    if (!o) throw GenError(out + ": cannot write");
    std::cout << out << ": " << records.size() << " records, " << graphics["items"].size() << " graphics items\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string catalogueDir = KB_SOURCE_ASSETS_DIR "/catalogue";
    // Takes the option and its value out of the list wherever they stand, so the tests below can
    // go by count and position.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--catalogue") {
            catalogueDir = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            break;
        }
    try {
        // Measured once and shared by all levels of the run.
        ArtFacts facts = readArtFacts(catalogueDir);
        if (args.size() == 3 && args[0] == "--all") {
            namespace fs = std::filesystem;
            std::vector<fs::path> files;
            // The whole name has to match, so level12.txt is taken, while level1.txt.bak and
            // notes.txt are not.
            for (const auto& e : fs::directory_iterator(args[1]))
                if (std::regex_match(e.path().filename().string(), std::regex("level[0-9]+\\.txt")))
                    files.push_back(e.path());
            // A directory is listed in no fixed order. Sorting goes by text, so level10.txt comes
            // before level2.txt.
            std::sort(files.begin(), files.end());
            if (files.empty()) throw GenError(args[1] + ": no levelN.txt files");
            for (const auto& f : files)
                generate(f.string(), (fs::path(args[2]) / f.filename().replace_extension(".json")).string(), facts);
            return 0;
        }
        if (args.size() == 2) {
            generate(args[0], args[1], facts);
            return 0;
        }
        std::cerr << "usage: kb_levelgen [--catalogue DIR] SRC.txt OUT.json\n"
                     "       kb_levelgen [--catalogue DIR] --all SRC_DIR OUT_DIR\n";
        // 2 stands for wrong usage, 1 for a failure while generating.
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kb_levelgen: " << e.what() << "\n";
        return 1;
    }
}
