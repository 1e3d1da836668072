#include "game/controls/MenuFocus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Catalogue.h"

namespace kb {
namespace {

/// A palette colour; a catalogue without the game's palette (a test's own)
/// gets the same colour written out.
Color paletteColor(const Catalogue& catalogue, const char* name, Color fallback) {
    try {
        return catalogue.color(name);
    } catch (const AssetError&) {
        return fallback;
    }
}

Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

/// The part of a button that the screen shows: only that can be touched,
/// so only that counts for the focus.
Rect shownBox(const Stage& stage, const DisplayObject& button) {
    return button.getBounds(nullptr).intersection(stage.shownArea);
}

/// Whether a click somewhere inside the button's box would reach it: its
/// middle, or failing that a point halfway to each corner (a ring-shaped
/// button has nothing in its middle).
bool reachable(Stage& stage, DisplayObject& button, const Rect& box) {
    const Point c = centre(box);
    const Point probes[] = {c,
                            {c.x - box.width / 4, c.y - box.height / 4},
                            {c.x + box.width / 4, c.y - box.height / 4},
                            {c.x - box.width / 4, c.y + box.height / 4},
                            {c.x + box.width / 4, c.y + box.height / 4}};
    for (Point p : probes) {
        DisplayObject* hit = stage.hitTarget(p.x, p.y);
        if (!hit) continue;
        if (hit == &button) return true;
        const Container* asContainer = button.asContainer();
        if (asContainer && asContainer->contains(*hit)) return true;
    }
    return false;
}

void collect(Stage& stage, DisplayObject& object, std::vector<DisplayObject*>& out) {
    if (!object.visible || !object.presentInParent()) return;
    if (!object.onClick.empty()) {
        const Rect box = shownBox(stage, object);
        if (!box.empty && reachable(stage, object, box)) out.push_back(&object);
    }
    Container* container = object.asContainer();
    if (!container || !container->mouseChildren) return;  // its children take no clicks of their own
    for (const auto& child : container->children()) collect(stage, *child, out);
}

/// Top to bottom, then left to right; buttons whose middles lie within a
/// few pixels of each other in height count as one row.
void readingOrder(const Stage& stage, std::vector<DisplayObject*>& buttons) {
    std::vector<std::pair<Point, DisplayObject*>> keyed;
    for (DisplayObject* b : buttons) keyed.push_back({centre(shownBox(stage, *b)), b});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (std::abs(a.first.y - b.first.y) > 8) return a.first.y < b.first.y;
        return a.first.x < b.first.x;
    });
    for (size_t i = 0; i < keyed.size(); ++i) buttons[i] = keyed[i].second;
}

}  // namespace

MenuFocus::MenuFocus(Stage& stage, Container& shell, const Catalogue& catalogue, std::function<bool()> active)
    : stage_(stage), shell_(shell), active_(std::move(active)), ring_(std::make_shared<Shape>()) {
    ring_->name = "focusRing";
    ring_->visible = false;
    ring_->mouseEnabled = false;  // drawn over the button, never in the way of its clicks
    edge_ = paletteColor(catalogue, "outline", Color{0x1d, 0x24, 0x40, 0xff});
    glow_ = paletteColor(catalogue, "title", Color{0xff, 0xd2, 0x3a, 0xff});
    keyConnection_ = stage_.onKeyDown.connect([this](int code) { keyDown(code); });
    // A finger or the mouse on the screen: the player is pointing again.
    touchConnection_ = stage_.onTouchBegin.connect([this](const TouchEvent&) {
        shown_ = false;
        refresh();
    });
    frameConnection_ = stage_.onEnterFrame.connect([this] { refresh(); });
}

MenuFocus::~MenuFocus() {
    stage_.onKeyDown.disconnect(keyConnection_);
    stage_.onTouchBegin.disconnect(touchConnection_);
    stage_.onEnterFrame.disconnect(frameConnection_);
    if (ring_->parent()) ring_->parent()->removeChild(*ring_);
}

std::vector<DisplayObject*> MenuFocus::buttons() {
    std::vector<DisplayObject*> out;
    if (!shell_.visible) return out;
    // The topmost shell screen with a button of its own; the screens under a
    // popup or the pause screen wait for it to close.
    const auto& screens = shell_.children();
    for (auto it = screens.rbegin(); it != screens.rend() && out.empty(); ++it) collect(stage_, **it, out);
    // Panels above the shell (the promotion panel) are on top of every screen.
    const auto& top = stage_.root().children();
    auto self = std::find_if(top.begin(), top.end(), [this](const DisplayPtr& c) { return c.get() == &shell_; });
    if (self != top.end())
        for (auto it = self + 1; it != top.end(); ++it)
            if (it->get() != ring_.get()) collect(stage_, **it, out);
    readingOrder(stage_, out);
    return out;
}

DisplayObject* MenuFocus::defaultButton(const std::vector<DisplayObject*>& buttons) {
    // A question that can end the game starts on its harmless answer: a stray
    // Enter on the exit popup must keep the game running.
    for (DisplayObject* b : buttons)
        if (b->name == "noBtn" && shell_.contains(*b)) return b;
    // Otherwise the main button of a screen is its biggest (PLAY over MORE GAMES).
    DisplayObject* best = nullptr;
    double bestArea = -1;
    for (DisplayObject* b : buttons) {
        if (!shell_.contains(*b)) continue;
        const Rect r = shownBox(stage_, *b);
        if (r.width * r.height > bestArea + 1e-9) {
            best = b;
            bestArea = r.width * r.height;
        }
    }
    return best ? best : (buttons.empty() ? nullptr : buttons.front());
}

DisplayObject* MenuFocus::focused() {
    if (!shown_ || !active_()) return nullptr;
    auto f = focused_.lock();
    if (!f) return nullptr;
    auto all = buttons();
    return std::find(all.begin(), all.end(), f.get()) != all.end() ? f.get() : nullptr;
}

void MenuFocus::move(Direction direction) {
    if (!active_()) return;
    auto all = buttons();
    DisplayObject* current = focused();
    if (!current) {
        // The first key shows where the focus is rather than moving it.
        shown_ = true;
        DisplayObject* d = defaultButton(all);
        focused_ = d ? d->weak_from_this() : std::weak_ptr<DisplayObject>();
        refresh();
        return;
    }
    const Rect from = shownBox(stage_, *current);
    const Point c = centre(from);
    DisplayObject* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (DisplayObject* b : all) {
        if (b == current) continue;
        const Rect to = shownBox(stage_, *b);
        const Point p = centre(to);
        // Distance that way and sideways; a button must lie clearly that way
        // (more than a quarter of the smaller box), not beside in the same row.
        double ahead = 0, aside = 0, minSize = 0;
        switch (direction) {
            case Direction::Up:
                ahead = c.y - p.y, aside = p.x - c.x, minSize = std::min(from.height, to.height);
                break;
            case Direction::Down:
                ahead = p.y - c.y, aside = p.x - c.x, minSize = std::min(from.height, to.height);
                break;
            case Direction::Left:
                ahead = c.x - p.x, aside = p.y - c.y, minSize = std::min(from.width, to.width);
                break;
            case Direction::Right:
                ahead = p.x - c.x, aside = p.y - c.y, minSize = std::min(from.width, to.width);
                break;
        }
        if (ahead <= minSize / 4) continue;
        // Within 45 degrees of the key's direction first; beyond that only
        // when nothing lies within (the end of a row goes on to what follows).
        const bool inCone = std::abs(aside) <= ahead;
        const double score = ahead + 2 * std::abs(aside) + (inCone ? 0 : 1e6);
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (best) focused_ = best->weak_from_this();
    refresh();
}

void MenuFocus::focusOn(DisplayObject& button) {
    shown_ = true;
    focused_ = button.weak_from_this();
    refresh();
}

void MenuFocus::press() {
    if (!active_()) return;
    DisplayObject* target = focused();
    if (!target) {
        move(Direction::Up);  // shows the ring on the main button
        return;
    }
    stage_.dispatchClick(*target);
    refresh();
}

void MenuFocus::keyDown(int code) {
    if (!active_()) return;
    switch (code) {
        case keys::Up:
            move(Direction::Up);
            break;
        case keys::Down:
            move(Direction::Down);
            break;
        case keys::Left:
            move(Direction::Left);
            break;
        case keys::Right:
            move(Direction::Right);
            break;
        case keys::Enter:
            press();
            break;
        default:
            break;
    }
}

void MenuFocus::refresh() {
    if (!ring_->parent() || ring_->parent() != &stage_.root() ||
        stage_.root().getChildIndex(*ring_) != stage_.root().numChildren() - 1)
        stage_.root().addChild(ring_);  // on top of anything added since
    DisplayObject* f = nullptr;
    if (shown_ && active_()) {
        f = focused();
        if (!f) {
            // The screen changed under the focus: its main button takes it.
            f = defaultButton(buttons());
            focused_ = f ? f->weak_from_this() : std::weak_ptr<DisplayObject>();
        }
    }
    ring_->visible = f != nullptr;
    if (f) placeRing(shownBox(stage_, *f));
}

void MenuFocus::placeRing(const Rect& box) {
    if (!ringBox_.empty && box.x == ringBox_.x && box.y == ringBox_.y && box.width == ringBox_.width &&
        box.height == ringBox_.height)
        return;
    ringBox_ = box;
    // A bright band with the navy outline on both sides, clear of the
    // button's own outline and rounded like the buttons.
    constexpr double gap = 5, band = 5, radius = 18;
    auto loop = [&](double grow, double width, Color color) {
        Path p;
        roundedRectPoints(p.points, box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow,
                          radius + grow);
        p.closed = true;
        p.strokeWidth = width;
        p.stroke = color;
        ring_->paths.push_back(std::move(p));
    };
    ring_->paths.clear();
    loop(gap + band / 2, band + 6, edge_);
    loop(gap + band / 2, band, glow_);
}

}  // namespace kb
