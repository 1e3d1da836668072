/*
 * Compares a followed sprite's stage position with a window rectangle and announces the scroll
 * that would bring it back; listeners do the moving. The constructor measures the background once,
 * scaled to the stage height, and derives the limits that updateViewport tests. resizeScreen moves
 * the horizontal limit and closes a gap at a screen edge. Without a measurable background neither
 * sends a scroll.
 */
#include "game/camera/Viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/state/GameState.h"

namespace kb {

namespace {

// Both limits, and the integers one beyond them, are exact in a double, so fits32 accepts
// 2147483647.9 and refuses 2147483648.
constexpr double kLo = std::numeric_limits<int32_t>::min();
constexpr double kHi = std::numeric_limits<int32_t>::max();

/// Whether a stage coordinate truncates into 32 bits.
bool fits32(double v) { return std::isfinite(v) && v > kLo - 1 && v < kHi + 1; }

/// Truncation toward zero into 32 bits.
int32_t truncate32(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), kLo, kHi));
}

}  // namespace

Viewport::Viewport(std::shared_ptr<RectD> window, std::shared_ptr<Container> container,
                   std::shared_ptr<DisplayObject> actor, int screenWidth, int stageHeight, int stageOffset)
    : _viewRectangle(std::move(window)),
      _container(std::move(container)),
      _actor(std::move(actor)),
      stageOffset_(stageOffset) {
    if (_container) {
        for (const DisplayPtr& child : _container->children()) {
            if (child->name != "graphics") continue;
            const Container* art = child->asContainer();
            if (DisplayPtr bg = art ? art->getChildByName("bg") : nullptr) _graphics = bg;
        }
    }
    const double bgHeight = _graphics ? _graphics->height() : 0;
    if (bgHeight > 0) {
        const double ratio = stageHeight / bgHeight;
        _gh = std::floor(_graphics->width() * ratio);
        _ge = std::floor(bgHeight * ratio);
    } else {
        // Nothing to measure the limits on: the level never scrolls.
        _graphics.reset();
    }
    // _wh is where the background's left edge stands when its right edge meets the screen's: a
    // width of 800, _gh 2000 and offset 0 give -1200.
    _wh = screenWidth - _gh + stageOffset;
    _he = stageHeight + 20;
}

Connection Viewport::addEventListener(const std::string& type, std::function<void(const ViewportScroll&)> fn) {
    if (type != ViewportScroll::ON_SCROLL) return 0;
    return onScroll_.connect(std::move(fn));
}

void Viewport::removeEventListener(Connection id) { onScroll_.disconnect(id); }

void Viewport::resizeScreen(int screenWidth, int stageOffset) {
    stageOffset_ = stageOffset;
    _wh = screenWidth - _gh + stageOffset;
    if (!_graphics || !_container) return;
    const double left = _container->localToGlobal({_graphics->x, _graphics->y}).x;
    double dx = 0;
    // The left edge has priority on a narrow background: with left -50, _gh 900, offset 0 and a
    // screen of 1000, the right gap is 150 but dx stops at 50.
    if (left > stageOffset)
        dx = stageOffset - left;  // a band on the left
    else if (left + _gh < stageOffset + screenWidth)
        dx = std::min(stageOffset - left, stageOffset + screenWidth - (left + _gh));  // a band on the right
    ViewportScroll e;
    e.x = truncate32(dx);
    if (e.x != 0) onScroll_.emit(e);
}

void Viewport::updateViewport() {
    if (!_graphics || !_actor || !_container || !_viewRectangle) return;
    const RectD& w = *_viewRectangle;
    graphicsPosition = _container->localToGlobal({_graphics->x, _graphics->y});
    actorPosition = _container->localToGlobal({_actor->x, _actor->y});
    // A followed sprite blown out of range by the physics (not a number, or
    // beyond 32 bits) would fling the level away; the camera holds still.
    if (!fits32(actorPosition.x) || !fits32(actorPosition.y)) {
        x = y = 0;
        return;
    }
    actorX = truncate32(actorPosition.x);
    actorY = truncate32(actorPosition.y);
    x = 0;
    y = 0;
    // A positive x moves the level right, and only while more than 10 pixels of background lie
    // beyond the screen's left edge: a window at 400 and an actor at 390 give 10.
    if (actorX < w.x && graphicsPosition.x < stageOffset_ - 10) x = truncate32(w.x - actorX);
    if (actorX > w.x + w.width && graphicsPosition.x > _wh) x = truncate32(w.x + w.width - actorX);
    if (actorY < w.y && graphicsPosition.y < -10) y = truncate32(w.y - actorY);
    // The sum is the background's bottom edge; an upward scroll starts only while more than 20
    // pixels of it remain below the stage.
    if (actorY > w.y + w.height && _ge + graphicsPosition.y > _he) y = truncate32(w.y + w.height - actorY);
    if (x != 0 || y != 0) {
        ViewportScroll e;
        e.x = x;
        e.y = y;
        onScroll_.emit(e);
    }
}

}  // namespace kb
