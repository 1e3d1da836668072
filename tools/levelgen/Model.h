#pragma once
// The level generator's model of a level: its ground runs and gaps, its
// markers and dressing, and the units and rounding the level file uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb::levelgen {

using json = nlohmann::json;

constexpr double kPi = std::numbers::pi;
constexpr double kScale = 30;           // pixels per metre
constexpr double kHeight = 7.2;         // level height, metres (216 px)
constexpr double kStrip = 0.1;          // half-thickness of a terrain strip
constexpr double kOverlap = 0.01;       // each strip reaches this far past its end points
constexpr double kMaxSmoothStep = 0.5;  // sampling of curved ground, metres

struct GenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Pt {
    double x = 0, y = 0;  // metres, y downward
};

inline double r3(double v) {
    double r = std::round(v * 1000) / 1000;
    return r == 0 ? 0 : r;  // no "-0"
}
inline double r1(double v) {
    double r = std::round(v * 10) / 10;
    return r == 0 ? 0 : r;
}
inline double px(double metres) { return r1(metres * kScale); }

/// A deterministic random source for art variety (hills, tufts, stones).
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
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

struct Run {
    std::vector<Pt> pts;  // top surface, left to right
};

struct Gap {
    double x0, x1;  // between the runs' ends
    GapKind kind;
};

struct Marker {
    std::string name;
    double x, y;          // metres
    double w, h;          // metres
    double rotation = 0;  // degrees
};

struct Deco {
    std::string kind;
    double x, y;  // metres: a point on the ground (or in the sky for clouds)
    double size;
    std::string text;
};

struct Level {
    int number = 0;
    std::string title;
    std::string theme = "day";
    std::string look;  // a look of looks.json by name; wins over the table's choice and the theme
    double length = 0;
    double startX = -1;
    std::vector<Run> runs;
    std::vector<Gap> gaps;
    std::vector<json> records;  // hazards, finish, props, tiles (terrain is added at the end)
    std::vector<Marker> markers;
    std::vector<Deco> decos;   // behind the terrain
    std::vector<Deco> fronts;  // art drawn over the terrain (spikes, tiles, finish)
    bool terrainOpen = false;
};

}  // namespace kb::levelgen
