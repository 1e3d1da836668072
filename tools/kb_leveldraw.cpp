// kb_leveldraw: draws a level to a PNG, its physics bodies outlined over its
// art, so a level designer can see that the strips follow the ground and the
// hazards and markers sit where the art says.
//
//   kb_leveldraw [--sprites] <N|file.json> <out.png> [scale] [from-metres to-metres]
//
// With --sprites the level is built as the game builds it (the marker scan
// and the table build), so turrets, platforms, pickups, boxes and props are
// drawn with their sprites, and the enemy markers are gone from the art.
//
// Colours of the overlay: terrain green, solid hazards red, hazard sensors
// red and see-through, finish zones blue, other records yellow, markers
// magenta (the truck's start cyan).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/sdl/Renderer.h"

namespace {

using namespace kb;

Path outline(const std::vector<Point>& pts, Color stroke, double width, bool fill, Color fillColor) {
    Path p;
    p.points = pts;
    p.closed = true;
    p.strokeWidth = width;
    p.stroke = stroke;
    p.filled = fill;
    p.fill = fillColor;
    return p;
}

/// The four corners of a level record's box, in level pixels, as the builder
/// makes it: half-extents width and height, turned by rotation + pi/2.
std::vector<Point> corners(const LevelRecord& r) {
    const double th = r.rotation + std::numbers::pi / 2;
    const double c = std::cos(th), s = std::sin(th);
    std::vector<Point> out;
    for (auto [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        double ax = u * r.width, ay = v * r.height;
        out.push_back({(r.x + ax * c - ay * s) * 30, (r.y + ax * s + ay * c) * 30});
    }
    return out;
}

/// A prop body: an axis-aligned box of half-extents height (x) and width (y).
std::vector<Point> propCorners(const LevelRecord& r) {
    double x0 = (r.x - r.height) * 30, x1 = (r.x + r.height) * 30;
    double y0 = (r.y - r.width) * 30, y1 = (r.y + r.width) * 30;
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

bool isProp(const std::string& n) { return n == "bile" || n == "om" || n == "fruct" || n == "salata" || n == "viata"; }

}  // namespace

/// The level as the game builds it: the game harness with level `n` laid
/// out, then the marker scan, the enemy-marker removal and the table build.
struct BuiltLevel : HeadlessGame {
    BuiltLevel(const Catalogue& data, const LevelStore& table, unsigned n) : HeadlessGame(silent(), data, table) {
        prepareLevel(n);
        game->scanMarkers();
        game->removeEnemyMarkers();
        game->constructLevel(*game->_world);
        // Sprites that follow their bodies stand where the bodies are.
        for (b2Body* body : game->dinamicObjects)
            if (BodySprite* s = recordOf(body)) {
                s->x = body->GetPosition().x * game->world_scale;
                s->y = body->GetPosition().y * game->world_scale;
            }
    }

private:
    /// A drawing plays no sounds.
    static Setup silent() {
        Setup s;
        s.soundFiles = false;
        return s;
    }
};

int main(int argc, char** argv) {
    bool sprites = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]) == "--sprites")
            sprites = true;
        else
            args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    if (argc < 3) {
        std::cerr << "usage: kb_leveldraw [--sprites] <N|file.json> <out.png> [scale] [from-metres to-metres]\n";
        return 2;
    }
    const std::string which = argv[1], out = argv[2];
    const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
    if (!(scale > 0 && scale <= 8)) {
        std::cerr << "kb_leveldraw: the scale lies between 0 and 8\n";
        return 2;
    }
    try {
        Catalogue catalogue;
        const std::string assets = assetsFolder();
        catalogue.loadDirectory(assets + "/catalogue");
        LevelStore store;
        unsigned n = 0;
        char* end = nullptr;
        unsigned long asNumber = std::strtoul(which.c_str(), &end, 10);
        if (end && *end == 0 && asNumber > 0 && asNumber < 1000) {
            n = static_cast<unsigned>(asNumber);
            store.loadFile(assets + "/levels/level" + which + ".json", n, &catalogue);
        } else {
            n = 1;
            store.loadFile(which, n, &catalogue);
        }
        auto graphics = catalogue.create("Level" + std::to_string(n));
        auto bg = graphics->getChildByName("bg");
        const Rect bgBox = bg->boundsInParent();
        const Rect all = graphics->getBounds(graphics.get());

        double from = all.x, to = all.right();
        if (argc > 5) {
            from = std::atof(argv[4]) * 30;
            to = std::atof(argv[5]) * 30;
            if (!(to > from)) {
                std::cerr << "kb_leveldraw: 'to' lies after 'from'\n";
                return 2;
            }
        }
        const double top = std::min(all.y, bgBox.y), bottom = std::max(all.bottom(), bgBox.bottom());
        const int outW = static_cast<int>(std::ceil((to - from) * scale));
        const int outH = static_cast<int>(std::ceil((bottom - top) * scale));
        if (outW > 16384 || outH > 16384) {
            std::cerr << "kb_leveldraw: the picture would be " << outW << " x " << outH
                      << " pixels; use a smaller scale or a range\n";
            return 2;
        }

        // The renderer fits the 700 x 525 stage into the picture's height and
        // centres it; place the level so that one level pixel is `scale`
        // picture pixels and `from` is the picture's left edge.
        const double k = std::min(outW / 700.0, outH / 525.0);
        const double offX = (outW - 700 * k) / 2, offY = (outH - 525 * k) / 2;
        Stage stage;
        auto level = std::make_shared<Container>();
        level->scaleX = level->scaleY = scale / k;
        level->x = (-offX - from * scale) / k;
        level->y = (-offY - top * scale) / k;
        stage.root().addChild(level);

        auto bodies = std::make_shared<Shape>();
        const Color terrain{40, 230, 90, 255}, hazard{255, 40, 50, 255}, hazardFill{255, 40, 50, 90},
            finish{40, 110, 255, 255}, finishFill{40, 110, 255, 90}, other{255, 210, 0, 255}, marker{255, 0, 220, 255},
            start{0, 240, 255, 255};
        for (const LevelRecord& r : store.getLevel(n)) {
            if (r.type != "rectangle") continue;
            const bool sensor = r.sensor.value_or(false);
            if (isProp(r.name)) {
                bodies->paths.push_back(outline(propCorners(r), other, 1.5, true, Color{255, 210, 0, 70}));
                continue;
            }
            Color c = r.name == "terrain" ? terrain : r.name == "death" ? hazard : r.name == "finish" ? finish : other;
            Color f = r.name == "death" ? hazardFill : r.name == "finish" ? finishFill : Color{255, 210, 0, 70};
            bodies->paths.push_back(outline(corners(r), c, sensor ? 1 : 1.5, sensor, f));
        }
        for (int i = 0; i < graphics->numChildren(); ++i) {
            auto c = graphics->getChildAt(i);
            const std::string& nm = c->name;
            bool isMarker = nm == "carPosition" || nm == "pozitieEnemy" || nm == "pozitieViata" ||
                            nm == "pozitieBile" || nm.rfind("platforma", 0) == 0;
            if (!isMarker) continue;
            Rect b = c->boundsInParent();
            std::vector<Point> box = {{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}};
            bodies->paths.push_back(outline(box, nm == "carPosition" ? start : marker, 1.5, false, {}));
            // A cross at the marker's origin, where its body's centre goes.
            Path cross;
            cross.closed = false;
            cross.strokeWidth = 1;
            cross.stroke = nm == "carPosition" ? start : marker;
            cross.points = {{c->x - 4, c->y}, {c->x + 4, c->y}};
            bodies->paths.push_back(cross);
            cross.points = {{c->x, c->y - 4}, {c->x, c->y + 4}};
            bodies->paths.push_back(cross);
        }
        std::unique_ptr<BuiltLevel> built;
        if (sprites) {
            built = std::make_unique<BuiltLevel>(catalogue, store, n);
            auto container = built->game->levelContainer;
            if (container->parent()) container->parent()->removeChild(*container);
            level->addChild(container);
        } else {
            level->addChild(graphics);
        }
        level->addChild(bodies);

        std::string error;
        if (!renderStageToPng(stage, outW, outH, out, &error)) {
            std::cerr << "kb_leveldraw: " << error << "\n";
            return 1;
        }
        std::cout << out << ": " << outW << " x " << outH << " pixels\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kb_leveldraw: " << e.what() << "\n";
        return 1;
    }
}
