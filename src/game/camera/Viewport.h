#pragma once
// The camera: keeps the followed sprite inside a one-pixel window of the
// screen by moving the level container, within the background's limits.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Display.h"
#include "engine/Signal.h"

namespace kb {

/// A camera window rectangle (stage coordinates).
struct RectD {
    double x = 0, y = 0, width = 0, height = 0;
};

/// The scroll notification: how far to move the container, in stage pixels.
class ViewportScroll {
public:
    static constexpr const char* ON_SCROLL = "on_scroll";
    explicit ViewportScroll(std::string type = ON_SCROLL, bool bubbles = false)
        : type_(std::move(type)), bubbles_(bubbles) {}
    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return false; }
    ViewportScroll clone() const { return *this; }
    int32_t x = 0;
    int32_t y = 0;

private:
    std::string type_;
    bool bubbles_;
};

class Viewport {
public:
    Viewport(std::shared_ptr<RectD> window, std::shared_ptr<Container> container, std::shared_ptr<DisplayObject> actor,
             int screenWidth, int stageHeight, int stageOffset);

    /// Subscribes to notifications of one type ("on_scroll").
    Connection addEventListener(const std::string& type, std::function<void(const ViewportScroll&)> fn);
    void removeEventListener(Connection id);
    void updateViewport();
    /// The screen is now `screenWidth` stage units wide from `stageOffset`:
    /// the right limit follows it, and where the background no longer
    /// reaches an edge of the screen one scroll brings it back to that edge,
    /// as far as its width allows.
    void resizeScreen(int screenWidth, int stageOffset);

    std::shared_ptr<RectD> _viewRectangle;
    std::shared_ptr<Container> _container;
    std::shared_ptr<DisplayObject> _actor;
    std::shared_ptr<DisplayObject> _graphics;
    double _wh = 0, _he = 0, _gh = 0, _ge = 0;
    Point graphicsPosition, actorPosition;
    int32_t actorX = 0, actorY = 0;
    int32_t x = 0, y = 0;

private:
    Signal<const ViewportScroll&> onScroll_;
    int stageOffset_;
};

}  // namespace kb
