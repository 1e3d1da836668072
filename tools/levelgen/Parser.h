/*
 * Turns the text of a level description into the runs, gaps, records, markers and art of a Level.
 * parse() works in two passes: it runs the header and terrain commands as it reads them and keeps
 * the rest, then closes the ground and runs the kept ones, which look up ground heights by x.
 * command() serves both passes, and terrain commands grow the newest run from its last point.
 * Altitudes count upward in the text but y is stored downward. Errors are thrown as GenError and
 * can leave the Level partly filled. Set turretLift and propSizes before calling parse().
 */
#pragma once
// Parsing a level description (docs/levels.md) into the level model.
#include <cstdio>
#include <istream>

#include "Model.h"

namespace kb::levelgen {

// ---------------------------------------------------------------------------
// Parsing the description
// ---------------------------------------------------------------------------

class Parser {
public:
    // The level is held by reference and filled in place, so it must outlive the parser.
    Parser(std::string file, Level& level) : file_(std::move(file)), lv_(level) {}

    // Needs a fresh Level: 'ground' is refused once the level has runs, so a second description
    // cannot be parsed into the same one.
    void parse(std::istream& in) {
        std::string line;
        std::vector<std::pair<int, std::vector<std::string>>> later;
        while (std::getline(in, line)) {
            ++lineNo_;
            auto hash = line.find('#');
            std::string text = line;
            std::string quoted;
            auto q = text.find('"');
            // A quote counts only if it stands before any '#'. The quoted part is swapped for
            // @text so that its blanks survive the split, and '#' is then searched again, because
            // one inside the quotes is text: in title "Stage #2" # easy, only "# easy" is dropped.
            if (q != std::string::npos && (hash == std::string::npos || q < hash)) {
                auto q2 = text.find('"', q + 1);
                if (q2 == std::string::npos) fail("unclosed quote");
                quoted = text.substr(q + 1, q2 - q - 1);
                text = text.substr(0, q) + " @text " + text.substr(q2 + 1);
                hash = text.find('#');
            }
            if (hash != std::string::npos) text = text.substr(0, hash);
            std::istringstream ss(text);
            std::vector<std::string> tok;
            // The text token keeps a leading quote mark, which is how later code tells text from
            // words and numbers. It also keeps an empty text from giving an empty token, so
            // reading t[i][0] is valid.
            for (std::string t; ss >> t;) tok.push_back(t == "@text" ? "\"" + quoted : t);
            if (tok.empty()) continue;
            // The terrain comes first, so that things can be placed on it
            // wherever they are written.
            static const std::set<std::string> terrain = {"level", "title",  "theme", "look", "length",
                                                          "start", "ground", "flat",  "line", "slope",
                                                          "hill",  "bumps",  "gap",   "pit",  "water"};
            // Unknown words are kept for the second pass too, so they are reported only after the
            // terrain has been read without error.
            if (terrain.count(tok[0]))
                command(tok);
            else
                later.emplace_back(lineNo_, tok);
        }
        // Must run before the kept commands: it adds the last flat stretch, and an object standing
        // there would otherwise have no ground under it.
        finishTerrain();
        for (auto& [n, tok] : later) {
            // Restores the line the command was written on, so that fail() names that line and not
            // the last one read.
            lineNo_ = n;
            command(tok);
        }
        // The model's defaults, 0 for the number and -1 for the start, mean "not set", so a level
        // number below 1 or a negative start x is refused here as well.
        if (lv_.number <= 0) fail("no 'level N' line");
        if (lv_.startX < 0) fail("no 'start X' line");
    }

private:
    [[noreturn]] void fail(const std::string& msg) const {
        throw GenError(file_ + ":" + std::to_string(lineNo_) + ": " + msg);
    }

    // Accepts a token only if strtod consumes all of it, so "3m" is refused, as are "inf" and
    // "nan". The limit of 10000 also keeps the later casts to int in range.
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
    // A missing value, the word solid or a quoted text in this place gives the default. In sign 12
    // "GO" the third token is the text, so the size becomes 1.
    double opt(const std::vector<std::string>& t, size_t i, double dflt, const char* what) const {
        return i < t.size() && t[i] != "solid" && t[i][0] != '"' ? num(t, i, what) : dflt;
    }
    bool flag(const std::vector<std::string>& t, const char* word) const {
        return std::find(t.begin(), t.end(), word) != t.end();
    }

    /// Altitude (metres above the level's bottom) to y (metres, downward).
    static double yOf(double altitude) { return kHeight - altitude; }

    // The end of the terrain so far, from which the next piece continues. Callers copy the point,
    // because adding points can reallocate the vector and leave the reference dangling.
    Pt& cursor() {
        if (!lv_.terrainOpen) fail("terrain commands need a 'ground ALT' line first");
        return lv_.runs.back().pts.back();
    }
    // The limits are on y, which points down: y from 0.3 to 6.7 is an altitude from 6.9 down to
    // 0.5.
    void addPoint(double x, double y) {
        if (y < 0.3 || y > kHeight - 0.5)
            fail("the ground leaves the level (altitude must stay between 0.5 and " +
                 std::to_string(kHeight - 0.3).substr(0, 3) + " m)");
        lv_.runs.back().pts.push_back({x, y});
    }
    // Samples a curve into straight pieces of at most 0.5 m, with at least two pieces. dy maps the
    // fraction of the length covered, 0 to 1, to an offset from the starting y, negative for up. A
    // length of 3.2 gives 7 pieces. The loop starts at 1 because the starting point is already in
    // the run.
    void curve(double len, const std::function<double(double)>& dy) {
        if (len <= 0) fail("the length must be above 0");
        Pt c = cursor();
        int n = std::max(2, static_cast<int>(std::ceil(len / kMaxSmoothStep)));
        for (int i = 1; i <= n; ++i) {
            double t = double(i) / n;
            addPoint(c.x + len * t, c.y + dy(t));
        }
    }

    // Extends the ground level with its last point up to the level's length: terrain ending at 52
    // in a level of 60 gets a point at 60. The 1e-9 tolerance absorbs the rounding error of summed
    // lengths.
    void finishTerrain() {
        if (!lv_.terrainOpen) fail("no terrain: start it with 'ground ALT'");
        Pt c = cursor();
        if (lv_.length <= 0) fail("no 'length L' line");
        if (c.x > lv_.length + 1e-9) fail("the terrain runs past the level's length");
        if (c.x < lv_.length - 1e-9) addPoint(lv_.length, c.y);
        lv_.terrainOpen = false;
    }

    // Finds the run that spans x and interpolates between its neighbouring points: between (10, 5)
    // and (12, 4), x 10.5 gives t 0.25 and y 4.75. The ends of a run count as ground, while an x
    // strictly inside a gap fails.
    double groundAt(double x) const {
        for (const Run& r : lv_.runs) {
            if (r.pts.empty() || x < r.pts.front().x || x > r.pts.back().x) continue;
            for (size_t i = 1; i < r.pts.size(); ++i) {
                const Pt& a = r.pts[i - 1];
                const Pt& b = r.pts[i];
                if (x >= a.x && x <= b.x) {
                    // Guards against dividing by zero when two points share the same x.
                    double t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 0;
                    return a.y + (b.y - a.y) * t;
                }
            }
        }
        fail("x " + std::to_string(x) + " has no ground under it (place it after its terrain, not over a gap)");
    }
    /// Objects are placed after the terrain they stand on is described.
    double ground(double x) const { return groundAt(x); }

    // Here width is the half-extent along y and height the one along x, so callers pass the
    // vertical half first. Values are rounded to three decimals.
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
        // This tests whether a value was given, not whether it is true: a solid body passes false
        // and still gets the sensor key and the three values below.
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

    void command(const std::vector<std::string>& t) {
        const std::string& c = t[0];
        if (c == "level") {
            lv_.number = static_cast<int>(num(t, 1, "the level number"));
        } else if (c == "title") {
            if (t.size() < 2 || t[1][0] != '"') fail("title \"TEXT\"");
            lv_.title = t[1].substr(1);
        } else if (c == "theme") {
            if (t.size() < 2) fail("theme NAME");
            static const std::set<std::string> themes = {"day", "desert", "dusk", "snow", "night"};
            if (!themes.count(t[1])) fail("unknown theme '" + t[1] + "' (day, desert, dusk, snow, night)");
            lv_.theme = t[1];
        } else if (c == "look") {
            if (t.size() < 2) fail("look NAME");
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
            // The first run starts at x 0, so that the ground begins at the level's left edge.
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
            // A positive rise goes up, which means a smaller y.
            addPoint(p.x + len, p.y - rise);
        } else if (c == "slope") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the rise");
            // Half a cosine wave: the offset is 0 at the start, half the rise in the middle and
            // the full rise at the end, level at both ends so that it joins flat ground without a
            // kink.
            curve(len, [rise](double u) { return -rise * (1 - std::cos(kPi * u)) / 2; });
        } else if (c == "hill") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the height");
            // A full cosine wave: it reaches the height at the middle and comes back to the
            // starting altitude.
            curve(len, [rise](double u) { return -rise * (1 - std::cos(2 * kPi * u)) / 2; });
        } else if (c == "bumps") {
            double len = num(t, 1, "the length");
            double rise = num(t, 2, "the height");
            int count = static_cast<int>(num(t, 3, "the count"));
            // Tested after the cast, which drops the fraction: 3.9 counts as 3, and 0.5 becomes 0
            // and is refused. A whole count makes the last bump end at the starting altitude.
            if (count < 1 || count > 1000) fail("the count must be 1 to 1000");
            curve(len, [rise, count](double u) { return -rise * (1 - std::cos(2 * kPi * u * count)) / 2; });
        } else if (c == "gap" || c == "pit" || c == "water") {
            double len = num(t, 1, "the width");
            double rise = opt(t, 2, 0, "the rise");
            // The minimum width also keeps the hazard's half-width, len / 2 - 0.05, above zero.
            if (len <= 0.2) fail("a gap is wider than 0.2 m");
            if (lv_.runs.back().pts.size() < 2) fail("a gap needs ground before it (not right after another gap)");
            // Copied before the new run is added, because cursor() reads the newest run, which has
            // no point until the far edge is pushed below.
            Pt p = cursor();
            GapKind kind = c == "pit" ? GapKind::Pit : c == "water" ? GapKind::Water : GapKind::Plain;
            lv_.gaps.push_back({p.x, p.x + len, kind});
            lv_.runs.push_back(Run{});
            double y = p.y - rise;
            if (y < 0.3 || y > kHeight - 0.5) fail("the ground leaves the level");
            lv_.runs.back().pts.push_back({p.x + len, y});
            // The hazard inside: a sensor over the lower part of the gap.
            const double inset = 0.05, depth = kind == GapKind::Water ? 1.0 : 0.9;
            // A water gap 4 m wide starting at x 10 gets a sensor centred at (12, 6.55) with
            // half-extents 1.95 along x and 0.5 along y. It stays 0.05 m clear of each edge and
            // ends 0.15 m above the level's bottom.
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
                // The centre lies one vertical half-extent above the ground, so the sensor's lower
                // edge rests on it. The solid wall above is placed the same way.
                lv_.records.push_back(record("finish", x, g - 2.0, 2.0, 0.5, 0, true));
                lv_.fronts.push_back({"finish", x, g, 2.0, ""});
            }
        } else if (c == "turret") {
            double x = num(t, 1, "the x");
            double rot = opt(t, 2, 0, "the rotation");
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
            // The speed travels inside the marker's name, and %g keeps that short: 1.5 gives
            // platformaX1.5 and 2 gives platformaX2.
            std::snprintf(sp, sizeof sp, "%g", speed);
            lv_.markers.push_back({std::string(onX ? "platformaX" : "platformaY") + sp, x, y, w, thick});
            if (onX) {
                // Each stop marker is 0.3 m wide and just touches the platform's edge at the
                // turning point. With width 2 and TO 25, the edge reaches 26 and the marker,
                // centred at 26.15, begins there.
                if (x < from || x > to) fail("the platform starts between FROM and TO");
                // Dir1 ahead (+x), Dir2 behind; the platform's centre turns at FROM and TO.
                lv_.markers.push_back({"platformaDir1", to + w / 2 + 0.15, y, 0.3, 1.2});
                lv_.markers.push_back({"platformaDir2", from - w / 2 - 0.15, y, 0.3, 1.2});
                // For a rail the size field holds the coordinate of its far end, not a length.
                lv_.decos.push_back({"railx", from - w / 2, y, to + w / 2, ""});
            } else {
                // FROM and TO are altitudes of the platform's top; + is downward.
                if (alt < from || alt > to) fail("the platform starts between FROM and TO");
                // FROM is the lower altitude and so the larger y. FROM 2 and TO 4 give centres at
                // 5.4 and 3.4, with the stop markers at 5.75 below and 3.05 above.
                double yLow = yOf(from) + thick / 2, yHigh = yOf(to) + thick / 2;
                lv_.markers.push_back({"platformaDir1", x, yLow + thick / 2 + 0.15, 1.2, 0.3});
                lv_.markers.push_back({"platformaDir2", x, yHigh - thick / 2 - 0.15, 1.2, 0.3});
                lv_.decos.push_back({"raily", x, yHigh, yLow, ""});
            }
        } else if (c == "prop") {
            // prop om|fruct|salata|viata|bile X [UP]
            if (t.size() < 3) fail("prop KIND X [UP]");
            const std::string& kind = t[1];
            auto it = propSizes.find(kind);
            if (it == propSizes.end()) fail("unknown prop '" + kind + "' (om, fruct, salata, viata, bile)");
            double x = num(t, 2, "the x");
            // Measured to the prop's lower edge, since hy is added below; for box, life and ammo
            // the height leads to the stored point itself.
            double up = opt(t, 3, 0, "the height above the ground");
            auto [hx, hy] = it->second;  // half-extents along x and y
            // Prop records: half-extent `height` along x, `width` along y.
            lv_.records.push_back(record(kind, x, ground(x) - up - hy, hy, hx, 0, true));
        } else if (c == "box") {
            double x = num(t, 1, "the x");
            double up = opt(t, 2, 0.75, "the height above the ground");
            lv_.records.push_back(record("Box", x, ground(x) - up, 0.35, 0.35, 0, true));
        } else if (c == "tile") {
            // tile X ALT W H: a solid block that stops the truck's shells, drawn as bricks.
            double x = num(t, 1, "the x"), alt = num(t, 2, "the altitude of its top");
            double w = num(t, 3, "the width"), h = num(t, 4, "the height");
            if (w <= 0 || h <= 0) fail("a tile has a size above 0");
            double cy = yOf(alt) + h / 2;
            lv_.records.push_back(record("box_tile", x, cy, h / 2, w / 2, 0, false));
            // Deco has a single size, which takes the width, so the height is passed as text. The
            // y is the block's centre, not a ground point.
            lv_.fronts.push_back({"tile", x, cy, w, std::to_string(h)});
        } else if (c == "spikes") {
            // spikes X W: a solid hazard block lying on the ground.
            double x = num(t, 1, "the x"), w = num(t, 2, "the width");
            if (w <= 0) fail("spikes have a width above 0");
            // The smallest y is the highest of the three ground points, so on a slope the block
            // sits at the upper level. Both ends need ground as well, so spikes reaching over a
            // gap fail.
            double g = std::min(ground(x - w / 2), std::min(ground(x), ground(x + w / 2)));
            lv_.records.push_back(record("death", x, g - 0.25, 0.25, w / 2, 0, false));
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
            std::string text;
            for (const auto& s : t)
                if (!s.empty() && s[0] == '"') text = s.substr(1);
            if (c == "sign" && text.empty()) text = "GO";
            // A fence uses its size as the width, so the default of 1 is not accepted for it.
            if (c == "fence" && t.size() < 3) fail("fence X WIDTH");
            lv_.decos.push_back({c, x, ground(x), size, text});
        } else if (c == "cloud") {
            double x = num(t, 1, "the x"), alt = num(t, 2, "the altitude");
            // Placed by altitude without looking up the ground, so a cloud may hang over a gap.
            lv_.decos.push_back({"cloud", x, yOf(alt), opt(t, 3, 1, "the size"), ""});
        } else {
            fail("unknown command '" + c + "'");
        }
    }

public:
    /// How far above the ground a turret's origin sits (its template's base).
    double turretLift = 0.0;
    // Half-extents along x, then y, by prop kind. A kind missing here is refused, so the map must
    // be filled before parsing.
    std::map<std::string, std::pair<double, double>> propSizes;

private:
    std::string file_;
    Level& lv_;
    int lineNo_ = 0;
};

}  // namespace kb::levelgen
