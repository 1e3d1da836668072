// The moment a level ends: the level's last frame stays under the result
// screen, a burst goes off at the arch and the panel eases in; and the lost
// screen says what ended the run. Display only: nothing here decides a result.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "game/shell/Main.h"

namespace kb {

namespace {

constexpr int kEaseFrames = 10;   ///< the panel's ease in
constexpr int kBurstFrames = 28;  ///< the burst, from the bang to the last piece gone
constexpr Point kPanelCentre{350, 262};

/// Quick at first, a little past the end, then settling (ease-out-back).
double easeOutBack(double t) {
    constexpr double c1 = 1.70158, c3 = c1 + 1;
    const double u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}

struct Piece {
    std::shared_ptr<Shape> shape;
    double vx, vy, spin;
};

Color colorOr(const Catalogue& catalogue, const char* name, Color fallback) {
    try {
        return catalogue.color(name);
    } catch (const AssetError&) {
        return fallback;
    }
}

}  // namespace

void Main::finishMoment(Clip& screen, const std::shared_ptr<Container>& scene, Point arch) {
    if (screen.numChildren() == 0) return;
    // What eases in: everything of the screen but its backdrop (its first
    // child) and the mini ad, which keeps its own place.
    struct Base {
        std::shared_ptr<DisplayObject> object;
        double x, y, scaleX, scaleY, alpha;
    };
    auto bases = std::make_shared<std::vector<Base>>();
    for (int i = 1; i < screen.numChildren(); ++i) {
        auto c = screen.getChildAt(i);
        if (c->name == "miniAd") continue;
        bases->push_back({c, c->x, c->y, c->scaleX, c->scaleY, c->alpha});
    }
    // The level as it was on its last frame, dimmed, instead of the backdrop.
    if (scene) {
        screen.getChildAt(0)->visible = false;
        scene->x = scene->y = 0;
        screen.addChildAt(scene, 0);
        auto veil = std::make_shared<Shape>();
        Path p;
        p.points = {{-1200, -100}, {1900, -100}, {1900, 700}, {-1200, 700}};
        p.filled = true;
        p.fill = Color{0x1d, 0x24, 0x40, 0x59};
        veil->paths.push_back(std::move(p));
        veil->mouseEnabled = false;
        screen.addChildAt(veil, 1);
    }
    // The burst: bright pieces thrown up from the arch, falling and fading.
    auto burst = std::make_shared<Container>();
    burst->name = "finishBurst";
    burst->mouseEnabled = burst->mouseChildren = false;
    auto pieces = std::make_shared<std::vector<Piece>>();
    const char* colours[] = {"btn-red", "btn-yellow", "btn-green", "btn-blue", "coin", "white"};
    const Color outline = colorOr(catalogue_, "outline", Color{0x1d, 0x24, 0x40, 0xff});
    for (int i = 0; i < 36; ++i) {
        // A fixed spread, the same every time: the game's random numbers stay the game's.
        const double a = -M_PI / 2 + (i % 2 ? 1 : -1) * (0.12 + 0.09 * (i * 7 % 13));
        const double speed = 10 + (i * 5 % 11);
        auto shape = std::make_shared<Shape>();
        Path p;
        roundedRectPoints(p.points, -7, -4, 14, 8, 2.5);
        p.filled = true;
        p.fill = colorOr(catalogue_, colours[static_cast<size_t>(i) % std::size(colours)], Color{255, 255, 255, 255});
        p.strokeWidth = 1.5;
        p.stroke = outline;
        shape->paths.push_back(std::move(p));
        shape->x = arch.x;
        shape->y = arch.y;
        shape->setRotation(i * 37.0);
        burst->addChild(shape);
        pieces->push_back({shape, speed * std::cos(a), speed * std::sin(a), (i % 3 - 1) * 14.0});
    }
    screen.addChild(burst);

    auto frame = std::make_shared<int>(0);
    auto apply = [bases](double t) {
        const double s = 0.6 + 0.4 * easeOutBack(t);
        for (const Base& b : *bases) {
            b.object->x = kPanelCentre.x + (b.x - kPanelCentre.x) * s;
            b.object->y = kPanelCentre.y + (b.y - kPanelCentre.y) * s;
            b.object->scaleX = b.scaleX * s;
            b.object->scaleY = b.scaleY * s;
            b.object->alpha = b.alpha * std::min(1.0, 2 * t);
        }
    };
    apply(0);
    std::weak_ptr<DisplayObject> shown = screen.weak_from_this();
    stage_.addTicker([apply, bases, pieces, burst, frame, shown](int64_t) {
        const int k = ++*frame;
        if (k <= kEaseFrames) apply(static_cast<double>(k) / kEaseFrames);
        for (Piece& p : *pieces) {
            p.shape->x += p.vx;
            p.shape->y += p.vy;
            p.vy += 0.9;
            p.vx *= 0.97;
            p.shape->setRotation(p.shape->rotation() + p.spin);
            if (k > kBurstFrames / 2)
                p.shape->alpha = std::max(0.0, 1 - (k - kBurstFrames / 2.0) / (kBurstFrames / 2.0));
        }
        if (k < kBurstFrames && !shown.expired()) return true;
        if (burst->parent()) burst->parent()->removeChild(*burst);
        return false;
    });
}

void Main::tellLossCause(Clip& screen) const {
    struct Cause {
        const char* harm;
        const char* what;
        const char* hint;
    };
    static const Cause kCauses[] = {
        {"fall", "You fell off the road.", "Nose up, and off the throttle in the air."},
        {"hazard", "A hazard got you.", "Red teeth, lava and water kill at a touch."},
        {"turret", "The turrets shot you down.", "Fire back: each shell costs 5 life."},
        {"robots", "The robots wrecked you.", "Shoot them first: each one rammed costs 15."},
        {"props", "Rammed one crate too many.", "Shoot what stands in the road first."},
        {"crash", "The truck came down on its roof.", "Tilt in the air to land on the wheels."},
        {"platform", "A moving platform hit the cab.", "Keep the cab clear of moving platforms."},
    };
    const Cause* cause = nullptr;
    for (const Cause& c : kCauses)
        if (lossCause == c.harm) cause = &c;
    if (auto t = screen.child<TextField>("cause")) t->text = cause ? cause->what : "Dust it off and try again!";
    if (auto t = screen.child<TextField>("hint")) t->text = cause ? cause->hint : "";
}

}  // namespace kb
