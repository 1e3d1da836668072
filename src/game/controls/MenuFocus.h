#pragma once
// Menus without a pointer: the arrow keys (and a pad's D-pad, through
// Gamepads) move a visible focus ring between the buttons of the screen on
// top, Enter (or A) presses the focused one.
//
// The buttons are found on the display tree, not listed per screen: every
// shown object with a click handler that a click at its middle would reach.
// So a locked level button, which takes no clicks, never gets the focus, and
// a screen added later gets the focus without knowing about it. The buttons
// of the topmost shell screen that has any count, together with those of
// panels that sit above the shell (the promotion panel).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Display.h"

namespace kb {

class Catalogue;

class MenuFocus {
public:
    enum class Direction { Up, Down, Left, Right };

    /// `shell` holds the screens; `active` says whether the menus take keys
    /// now (false while a level is being played, when the arrows drive).
    MenuFocus(Stage& stage, Container& shell, const Catalogue& catalogue, std::function<bool()> active);
    ~MenuFocus();
    MenuFocus(const MenuFocus&) = delete;
    MenuFocus& operator=(const MenuFocus&) = delete;

    /// The buttons that can take the focus now, in reading order.
    std::vector<DisplayObject*> buttons();
    /// Moves the focus to the nearest button that way; the first key only
    /// shows the ring on the screen's main button.
    void move(Direction direction);
    /// Clicks the focused button; with no ring shown yet, shows it.
    void press();
    /// Shows the ring on that button (one of buttons()).
    void focusOn(DisplayObject& button);
    /// The focused button while the ring is shown, else nullptr.
    DisplayObject* focused();
    /// The ring itself (for screenshots and tests); hidden when not in use.
    const Shape& ring() const { return *ring_; }
    /// Follows the screen: a new screen gets its main button, the ring
    /// follows a moving button and stays on top. Runs on every frame event.
    void refresh();

private:
    void keyDown(int code);
    DisplayObject* defaultButton(const std::vector<DisplayObject*>& buttons);
    void placeRing(const Rect& box);

    Stage& stage_;
    Container& shell_;
    std::function<bool()> active_;
    std::shared_ptr<Shape> ring_;
    Color edge_, glow_;
    std::weak_ptr<DisplayObject> focused_;
    bool shown_ = false;  ///< the player is using keys or a pad for the menus
    Rect ringBox_;
    Connection keyConnection_ = 0, touchConnection_ = 0, frameConnection_ = 0;
};

}  // namespace kb
