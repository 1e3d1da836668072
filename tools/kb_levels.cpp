// kb_levels: checks level files and prints each level's figures.
//
//   kb_levels                 every levelN.json in assets/levels (levels 1 to 10 must be there)
//   kb_levels FILE...         the given level files
//   kb_levels --drive [N...] [--record DIR] [--seconds S]
//                             a playtest: a driver that waits for x-moving
//                             platforms plays each level (all ten by default)
//                             and reports how far it got; --record writes
//                             the input file of each win to DIR/levelN.jsonl
//
// A level passes when the game would load it (records well formed, graphics
// valid, `carPosition` and `bg` present), its numbers keep to three
// decimals, terrain strips are 0.2 m thick, hazard and finish zones are
// unturned, it has a finish zone, every marker has the catalogue symbols it
// needs and platforms have their direction markers, everything lies inside
// `bg`, and the truck starts above the terrain. Exits 1 when any level fails.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "autopilot/HeadlessLevel.h"
#include "autopilot/Pilot.h"
#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/level/Platforms.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using namespace kb;
using nlohmann::json;

constexpr double kScale = 30;

struct Report {
    std::vector<std::string> problems;
    void problem(const std::string& p) { problems.push_back(p); }
};

bool threeDecimals(double v) { return std::fabs(v * 1000 - std::round(v * 1000)) < 1e-6; }

/// The y (metres) where a vertical line at x first enters a record's box
/// from above, if it crosses it.
std::optional<double> topAt(const LevelRecord& r, double x) {
    const double th = r.rotation + std::numbers::pi / 2;
    const double c = std::cos(th), s = std::sin(th);
    Point p[4];
    int i = 0;
    for (auto [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        double ax = u * r.width, ay = v * r.height;
        p[i++] = {r.x + ax * c - ay * s, r.y + ax * s + ay * c};
    }
    std::optional<double> best;
    for (int k = 0; k < 4; ++k) {
        Point a = p[k], b = p[(k + 1) % 4];
        if ((x < std::min(a.x, b.x)) || (x > std::max(a.x, b.x)) || a.x == b.x) continue;
        double y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        if (!best || y < *best) best = y;
    }
    return best;
}

/// A terrain strip's top edge, left to right along its first axis: the side
/// away from its second axis, which points into the ground.
struct TopEdge {
    double x0, y0, x1, y1;
    double yAt(double x) const { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); }
};

TopEdge topEdge(const LevelRecord& r) {
    const double th = r.rotation + std::numbers::pi / 2;
    const double c = std::cos(th), s = std::sin(th);
    const double cx = r.x + s * r.height, cy = r.y - c * r.height;
    return {cx - r.width * c, cy - r.width * s, cx + r.width * c, cy + r.width * s};
}

bool isProp(const std::string& n) { return n == "bile" || n == "om" || n == "fruct" || n == "salata" || n == "viata"; }

bool checkLevel(const std::string& path, unsigned n, const std::string& catalogueDir) {
    Report rep;
    Catalogue catalogue;
    catalogue.loadDirectory(catalogueDir);
    LevelStore store;
    try {
        store.loadFile(path, n, &catalogue);
    } catch (const std::exception& e) {
        std::cout << "level" << n << " (" << path << ")\n  FAIL " << e.what() << "\n";
        return false;
    }
    const LevelList& records = store.getLevel(n);

    // Three decimals: read the raw numbers, since the loader keeps doubles.
    {
        std::ifstream in(path);
        json doc = json::parse(in, nullptr, false);
        const json& recs = doc["records"];
        for (size_t i = 0; i < recs.size(); ++i)
            for (auto& [key, value] : recs[i].items())
                if (value.is_number() && !threeDecimals(value.get<double>()))
                    rep.problem("record " + std::to_string(i) + ": field \"" + key + "\" has more than three decimals");
    }

    auto graphics = catalogue.create("Level" + std::to_string(n));
    auto bg = graphics->getChildByName("bg");
    const Rect bgBox = bg->boundsInParent();
    const double lengthM = bgBox.width / kScale, heightM = bgBox.height / kScale;

    // Everything inside bg, so that the level's height (and its scale) is the background's.
    const double tol = 0.5;
    std::map<std::string, int> markers;
    const std::vector<std::string> markerKinds = {"carPosition",   "pozitieEnemy",  "platformaX",   "platformaY",
                                                  "platformaDir1", "platformaDir2", "pozitieViata", "pozitieBile"};
    for (const auto& k : markerKinds) markers[k] = 0;
    for (int i = 0; i < graphics->numChildren(); ++i) {
        auto c = graphics->getChildAt(i);
        Rect b = c->boundsInParent();
        if (!b.empty && (b.x < bgBox.x - tol || b.y < bgBox.y - tol || b.right() > bgBox.right() + tol ||
                         b.bottom() > bgBox.bottom() + tol))
            rep.problem("graphics child " + std::to_string(i) + (c->name.empty() ? "" : " \"" + c->name + "\"") +
                        " reaches outside bg");
        const std::string& nm = c->name;
        if (nm.rfind("platformaX", 0) == 0 || nm.rfind("platformaY", 0) == 0) {
            markers[nm.substr(0, 10)]++;
            std::string rest = nm.substr(10);
            char* end = nullptr;
            std::strtod(rest.c_str(), &end);
            if (!rest.empty() && (end != rest.c_str() + rest.size()))
                rep.problem("marker \"" + nm + "\": the speed after the prefix is not a number");
            if (rest.empty() || std::strtod(rest.c_str(), nullptr) == 0)
                rep.problem("marker \"" + nm + "\": a platform of speed 0 never moves");
        } else if (markers.count(nm)) {
            markers[nm]++;
        }
        bool shown = nm.rfind("platforma", 0) == 0 || nm == "pozitieViata" || nm == "pozitieBile";
        if (shown) {
            if (b.empty || b.width <= 0 || b.height <= 0) rep.problem("marker \"" + nm + "\" has no size");
            if (auto s = std::dynamic_pointer_cast<Shape>(c))
                for (const Path& p : s->paths)
                    if (p.filled || p.strokeWidth > 0)
                        rep.problem("marker \"" + nm +
                                    "\" draws something; markers stay in the art and must be invisible");
        }
    }
    if (markers["carPosition"] != 1) rep.problem("there must be exactly one carPosition");
    if (markers["platformaX"] + markers["platformaY"] > 0 &&
        (markers["platformaDir1"] == 0 || markers["platformaDir2"] == 0))
        rep.problem("platforms without both direction markers (platformaDir1 ahead, platformaDir2 behind)");

    // Catalogue symbols the level will ask for.
    auto need = [&](const std::string& sym, const std::string& why) {
        if (!catalogue.has(sym)) rep.problem("the catalogue has no \"" + sym + "\" (needed by " + why + ")");
    };
    if (markers["pozitieEnemy"]) {
        need("EnemyT", "pozitieEnemy");
        need("EnemyTC", "pozitieEnemy");
    }
    if (markers["platformaX"] + markers["platformaY"]) need("platforma", "the platform markers");
    if (markers["platformaDir1"]) need("platformaDir12", "platformaDir1");
    if (markers["platformaDir2"]) need("platformaDir22", "platformaDir2");
    if (markers["pozitieViata"]) need("viata", "pozitieViata");
    if (markers["pozitieBile"]) need("bile", "pozitieBile");

    // Records.
    std::map<std::string, std::pair<int, int>> kinds;  // name -> (sensor, solid)
    int sensors = 0, solids = 0, finishes = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const LevelRecord& r = records[i];
        const std::string where = "record " + std::to_string(i) + " (\"" + r.name + "\")";
        if (r.type != "rectangle") continue;
        const bool sensor = r.sensor.value_or(false) || isProp(r.name);
        (sensor ? kinds[r.name].first : kinds[r.name].second)++;
        (sensor ? sensors : solids)++;
        if (r.name == "terrain" && std::fabs(r.height - 0.1) > 1e-9)
            rep.problem(where + ": terrain strips have height 0.1");
        if (r.name == "terrain" && r.sensor.value_or(false)) rep.problem(where + ": terrain is never a sensor");
        if ((r.name == "death" || r.name == "finish") && r.rotation != 0)
            rep.problem(where + ": hazard and finish zones have rotation 0");
        if (r.name == "finish") ++finishes;
        if (r.x < -0.5 || r.x > lengthM + 0.5 || r.y < -0.5 || r.y > heightM + 0.5)
            rep.problem(where + ": lies outside the level's background");
        if (isProp(r.name) || r.name == "Box" || r.name == "Key" || r.name == "bani") need(r.name, where);
    }
    if (finishes == 0) rep.problem("no finish zone");

    // Joins: where one ground strip ends, the next one's top is at the same
    // height, or a wheel feels a step.
    int joins = 0;
    double worstStep = 0, worstAt = 0;
    {
        std::optional<TopEdge> last;
        for (const LevelRecord& r : records) {
            if (r.name != "terrain" || r.type != "rectangle") continue;
            const TopEdge t = topEdge(r);
            const bool ground = std::fabs(t.x1 - t.x0) > std::fabs(t.y1 - t.y0);
            if (last && ground) {
                const double len = std::hypot(last->x1 - last->x0, last->y1 - last->y0);
                const double x = last->x1 - 0.01 * (last->x1 - last->x0) / len;
                if (x >= t.x0 - 0.05 && x <= t.x1) {
                    ++joins;
                    const double step = std::fabs(last->yAt(x) - t.yAt(x));
                    if (step > worstStep) {
                        worstStep = step;
                        worstAt = x;
                    }
                }
            }
            last = ground ? std::optional<TopEdge>(t) : std::nullopt;
        }
    }
    if (worstStep > 0.005)
        rep.problem("a step of " + std::to_string(worstStep) + " m between terrain strips at x " +
                    std::to_string(worstAt));

    // The truck starts above the terrain, with room for its wheels.
    double clearance = 1.0;  // chassis origin to the bottom of the wheels, metres
    if (catalogue.has("Masina") && catalogue.has("WheelBack")) {
        auto t = catalogue.create("Masina");
        auto w = catalogue.create("WheelBack");
        if (auto w1 = t->getChildByName("wheel1")) clearance = (w1->y + w->width() / 2) / kScale;
    }
    if (auto car = graphics->getChildByName("carPosition")) {
        const double sx = car->x / kScale, sy = car->y / kScale;
        std::optional<double> ground;
        for (const LevelRecord& r : records) {
            if (r.name != "terrain" || r.type != "rectangle") continue;
            for (double dx : {-0.8, 0.0, 0.8}) {
                auto top = topAt(r, sx + dx);
                if (top && *top > sy - 0.5 && (!ground || *top < *ground)) ground = *top;
            }
        }
        if (!ground)
            rep.problem("no terrain under the start");
        else if (*ground - sy < clearance)
            rep.problem("the truck starts in the ground: its wheels reach " + std::to_string(clearance) +
                        " m below the start, the terrain is " + std::to_string(*ground - sy) + " m below");
        else if (*ground - sy > clearance + 2)
            rep.problem("the truck starts too high above the terrain (" + std::to_string(*ground - sy) + " m)");
    }

    // Figures.
    std::cout << "level" << n << " (" << path << "): " << std::fixed << std::setprecision(1) << lengthM << " m x "
              << heightM << " m\n";
    std::cout << "  records " << records.size() << ":";
    for (auto& [name, c] : kinds) {
        std::string shown = name;
        if (name.empty())
            shown = "(empty)";
        else if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 32)
            shown = "(U+" + std::to_string(int(name[0])) + ")";
        std::cout << " " << shown << " " << c.first + c.second;
        if (name != "terrain") std::cout << " (" << c.first << " sensor / " << c.second << " solid)";
        std::cout << ",";
    }
    std::cout << "\n  sensors " << sensors << ", solids " << solids << "\n  markers:";
    for (const auto& k : markerKinds) std::cout << " " << k << " " << markers[k];
    std::cout << "\n  terrain joins " << joins << ", largest step " << std::setprecision(3) << worstStep << " m\n";
    for (const auto& p : rep.problems) std::cout << "  FAIL " << p << "\n";
    if (rep.problems.empty()) std::cout << "  ok\n";
    return rep.problems.empty();
}

/// Nearest solid thing below a point, ignoring sensors and the truck.
class GroundProbe : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2&, float fraction) override {
        if (f->IsSensor()) return -1;
        auto* rec = recordOf(f->GetBody());
        if (rec && (rec->name == "Masina" || rec->name == "Roata" || rec->name == "Suspensie")) return -1;
        hit = true;
        y = point.y;
        return fraction;
    }
    bool hit = false;
    float y = 0;
};

bool groundAhead(b2World& world, b2Vec2 from, double depth) {
    GroundProbe probe;
    world.RayCast(&probe, from, b2Vec2(from.x, from.y + static_cast<float>(depth)));
    return probe.hit;
}

bool touchingSolid(b2Body* wheel) {
    if (!wheel) return false;
    for (b2ContactEdge* e = wheel->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching() && !e->contact->GetFixtureA()->IsSensor() &&
            !e->contact->GetFixtureB()->IsSensor())
            return true;
    return false;
}

/// The playtest driver. Full speed ahead within a cap, keeps the chassis
/// level (tighter in the air), backs off when stuck, and crosses chasms on
/// moving platforms the way a player does: stop short of the edge, wait for
/// the platform at the near end, drive on, hold still on it, drive off at
/// the far end. It plays through the keyboard, so what it does is an
/// ordinary input file (`--record`) that `krellbound --level N --input`
/// replays to the same end.
class Driver {
public:
    explicit Driver(double cap) : cap_(cap) {}

    std::vector<InputEvent> decide(autopilot::HeadlessLevel& run, bool trace) {
        std::vector<InputEvent> out;
        Truck* truck = run.truck();
        Keys want;
        if (!truck) {
            apply(want, out);
            return out;
        }
        Main& g = run.game();
        b2World& world = *g._world;
        b2Body* chassis = truck->bodyB;
        const b2Vec2 p = chassis->GetPosition();
        const double vx = chassis->GetLinearVelocity().x;
        const double angle = Truck::Rotation(chassis->GetAngle());
        const double omega = chassis->GetAngularVelocity() * 180.0 / std::numbers::pi;
        const bool grounded = touchingSolid(truck->frontWheel) || touchingSolid(truck->backWheel);
        const int64_t frame = run.frame();
        if (p.x > bestX_ + 0.5) {
            bestX_ = p.x;
            bestFrame_ = frame;
        }

        // The platform under the truck, and the one that serves a chasm ahead.
        const Obiect* under = nullptr;
        const Obiect* serving = nullptr;
        for (const auto& pl : g.platformeArray) {
            if (!pl->bodyB) continue;
            const b2Vec2 q = pl->bodyB->GetPosition();
            const double half = pl->bodyWidth / 2 / kScale;
            if (std::fabs(q.x - p.x) < half && q.y > p.y && q.y - p.y < 2.0) under = pl.get();
            if (q.x > p.x && q.x - p.x < 16 && (!serving || q.x < serving->bodyB->GetPosition().x)) serving = pl.get();
        }
        const bool edgeAhead = !groundAhead(world, b2Vec2(p.x + 2.4f, p.y - 0.5f), 4.0);
        if (under) {
            const b2Vec2 q = under->bodyB->GetPosition();
            const double pv = under->bodyB->GetLinearVelocity().x;
            const bool farGround = groundAhead(world, b2Vec2(p.x + 2.4f, p.y - 0.5f), 2.0);
            if (farGround && pv >= -0.05) {
                mode_ = "off";
                want.up = true;  // the far edge is here: drive off
            } else {
                mode_ = "ride";
                // Hold the chassis over the platform's centre.
                const double d = p.x - q.x, rel = vx - pv;
                want.up = d < -0.15 && rel < 0.8;
                want.down = d > 0.15 && rel > -0.8;
            }
        } else if (edgeAhead && serving) {
            const b2Vec2 q = serving->bodyB->GetPosition();
            const double half = serving->bodyWidth / 2 / kScale;
            const double pv = serving->bodyB->GetLinearVelocity().x;
            // Board when the platform's near end is at the edge and it is
            // about to turn back or has just turned: it then waits for us.
            const double nearEnd = q.x - half;
            const bool atEdge = nearEnd < p.x + 2.6 && pv > -0.05;
            if (atEdge || frame - bestFrame_ > 30 * 40) {
                mode_ = "board";
                want.up = true;
            } else {
                mode_ = "wait";
                want.down = vx > 0.15;
                bestFrame_ = frame;  // waiting is not being stuck
            }
        } else {
            mode_ = "drive";
            // No progress for three seconds: back off for a moment, then go again.
            if (frame - bestFrame_ > 90 && reverseUntil_ <= frame) bestFrame_ = reverseUntil_ = frame + 25;
            want.down = reverseUntil_ > frame;
            want.up = !want.down && vx < cap_;
        }

        const double predicted = angle + omega * 0.25;
        const double tolerance = grounded ? 30 : 6;
        if (predicted > tolerance)
            want.left = true;
        else if (predicted < -tolerance)
            want.right = true;

        if (trace && frame % 3 == 0)
            std::cout << "  t " << frame / 30.0 << " x " << p.x << " y " << p.y << " angle " << angle << " v " << vx
                      << " life " << g.life << " " << mode_ << (grounded ? "" : " air") << "\n";
        apply(want, out);
        return out;
    }

    void releaseAll(std::vector<InputEvent>& out) { apply(Keys{}, out); }
    double bestX() const { return bestX_; }

private:
    struct Keys {
        bool up = false, down = false, left = false, right = false;
    };
    static void key(std::vector<InputEvent>& out, bool now, bool was, int code) {
        if (now == was) return;
        InputEvent e;
        e.type = now ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        e.code = code;
        out.push_back(e);
    }
    void apply(const Keys& k, std::vector<InputEvent>& out) {
        key(out, k.up, held_.up, autopilot::code::Up);
        key(out, k.down, held_.down, autopilot::code::Down);
        key(out, k.left, held_.left, autopilot::code::Left);
        key(out, k.right, held_.right, autopilot::code::Right);
        held_ = k;
    }

    double cap_;
    Keys held_;
    double bestX_ = -1e9;
    int64_t bestFrame_ = 0, reverseUntil_ = 0;
    std::string mode_;
};

struct DriveResult {
    bool won = false;
    std::vector<InputEvent> events;
};

DriveResult driveLevel(unsigned n, int maxSeconds, double cap) {
    autopilot::HeadlessLevel run(static_cast<int>(n));
    Driver driver(cap);
    const bool trace = std::getenv("KB_DRIVE_TRACE") != nullptr;
    DriveResult r;
    std::vector<InputEvent> next;
    bool started = false;
    int64_t startFrame = 0;
    double minLife = 1e9;
    std::string outcome = "time out";
    for (int64_t f = 1; f <= 3000 + int64_t(maxSeconds) * 30; ++f) {
        run.tick(next);
        for (auto& e : next) {
            e.frame = f;
            r.events.push_back(e);
        }
        Main& g = run.game();
        if (g.levelRunning() && !started) {
            started = true;
            startFrame = f;
        }
        if (started) minLife = std::min(minLife, g.life);
        if (started && (g.result != "undef" || !g.levelRunning())) {
            outcome = g.result;
            r.won = outcome == "win";
            std::vector<InputEvent> last;
            driver.releaseAll(last);
            if (last.empty()) {
                InputEvent up;
                up.type = InputEvent::Type::KeyUp;
                up.code = autopilot::code::Up;
                last.push_back(up);
            }
            for (auto& e : last) {
                e.frame = f + 1;
                r.events.push_back(e);
            }
            std::cout << "level" << n << ": " << outcome << " after " << std::fixed << std::setprecision(1)
                      << (f - startFrame) / 30.0 << " s, furthest x " << driver.bestX() << " m, lowest life " << minLife
                      << ", life " << g.life << "\n";
            return r;
        }
        if (started && f - startFrame > int64_t(maxSeconds) * 30) break;
        next = driver.decide(run, trace);
    }
    std::cout << "level" << n << ": " << outcome << ", furthest x " << std::fixed << std::setprecision(1)
              << driver.bestX() << " m\n";
    return r;
}

int driveMain(const std::vector<unsigned>& which, int seconds, const std::string& recordDir) {
    int wins = 0;
    for (unsigned n : which) {
        DriveResult best;
        // Slower caps first fail less on jumps; the first win is kept.
        for (double cap : {99.0, 3.5, 3.0}) {
            best = driveLevel(n, seconds, cap);
            if (best.won) break;
        }
        if (!best.won) continue;
        ++wins;
        if (!recordDir.empty()) {
            const std::string path = autopilot::replayPath(recordDir, static_cast<int>(n));
            autopilot::saveEvents(path, best.events);
            std::cout << "  -> " << path << "\n";
        }
    }
    std::cout << wins << " of " << which.size() << " levels won by the driver\n";
    return wins == static_cast<int>(which.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string levelsDir = KB_SOURCE_ASSETS_DIR "/levels";
    const std::string catalogueDir = KB_SOURCE_ASSETS_DIR "/catalogue";
    std::vector<std::pair<std::string, unsigned>> files;
    bool ok = true;
    try {
        if (argc > 1 && std::string(argv[1]) == "--drive") {
            std::vector<unsigned> which;
            int seconds = 120;
            std::string recordDir;
            for (int i = 2; i < argc; ++i) {
                if (std::string(argv[i]) == "--seconds" && i + 1 < argc)
                    seconds = std::atoi(argv[++i]);
                else if (std::string(argv[i]) == "--record" && i + 1 < argc)
                    recordDir = argv[++i];
                else
                    which.push_back(static_cast<unsigned>(std::atoi(argv[i])));
            }
            if (which.empty())
                for (unsigned n = 1; n <= 10; ++n) which.push_back(n);
            return driveMain(which, seconds, recordDir);
        }
        if (argc > 1) {
            for (int i = 1; i < argc; ++i) {
                std::smatch m;
                std::string name = std::filesystem::path(argv[i]).filename().string();
                unsigned n = 1;
                if (std::regex_match(name, m, std::regex("level([1-9][0-9]{0,3})\\.json")))
                    n = static_cast<unsigned>(std::stoul(m[1]));
                if (n == 0 || n > 1000) n = 1;
                files.emplace_back(argv[i], n);
            }
        } else {
            for (unsigned n = 1; n <= 10; ++n) {
                std::string p = levelsDir + "/level" + std::to_string(n) + ".json";
                if (!std::filesystem::exists(p)) {
                    std::cout << "level" << n << ": FAIL " << p << " is missing\n";
                    ok = false;
                    continue;
                }
                files.emplace_back(p, n);
            }
        }
        for (const auto& [path, n] : files) ok = checkLevel(path, n, catalogueDir) && ok;
    } catch (const std::exception& e) {
        std::cout << "kb_levels: " << e.what() << "\n";
        return 1;
    }
    std::cout << (ok ? "all levels ok\n" : "some levels have problems\n");
    return ok ? 0 : 1;
}
