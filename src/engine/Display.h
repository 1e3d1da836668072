#pragma once
// The retained display tree: display objects, containers, clips with frames,
// vector shapes, text fields and pictures, and the stage that owns the tree
// and dispatches frames, keys, touches and clicks.
//
// Ownership is shared: a parent holds its children, and a sprite that is a
// physics body's user record may also be held by whoever built the body.
// Coordinates are pixels, y downward; rotation is in degrees, clockwise on
// screen, and is always read back in -180..180.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Gamepad.h"
#include "engine/Geometry.h"
#include "engine/Signal.h"

namespace kb {

class Container;
class Clip;
class Stage;

/// 8-bit RGBA colour.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

/// Decoded raster picture, RGBA8, row-major, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject() = default;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    virtual ~DisplayObject() = default;

    // --- placement -------------------------------------------------------
    std::string name;
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
    double alpha = 1;
    bool visible = true;

    double rotation() const { return rotation_; }
    /// Stores the angle wrapped into -180..180 (250 reads back as -110).
    void setRotation(double degrees);

    // --- fields a physics body's user record carries (BodySprite) ---------
    std::string nume;            ///< kind tag of turrets
    double life = 0;             ///< turret hit points
    double dir = 0;              ///< platform direction, +1 or -1
    bool self_destruct = false;  ///< a prop already shot
    Point capat1;                ///< a rod's chassis-side end, metres
    Point capat2;                ///< a rod's wheel-side end, metres

    // --- tree ---------------------------------------------------------------
    Container* parent() const { return parent_; }
    /// The stage this object is on, or nullptr while it is off the display.
    Stage* stage() const;
    bool onStage() const { return stage() != nullptr; }
    virtual Container* asContainer() { return nullptr; }
    virtual const Container* asContainer() const { return nullptr; }

    // --- geometry -----------------------------------------------------------
    /// Maps this object's own coordinates into its parent's.
    Matrix localMatrix() const { return Matrix::transform(x, y, scaleX, scaleY, rotation_); }
    /// Maps this object's own coordinates to the stage (the root of its tree).
    Matrix globalMatrix() const;
    Point localToGlobal(Point p) const { return globalMatrix().apply(p); }
    Point globalToLocal(Point p) const { return globalMatrix().inverse().apply(p); }

    /// Bounding box of this object and its descendants in the coordinate space
    /// of `space` (nullptr: the stage / root of the tree). Invisible children
    /// still count; children absent from a clip's current frame do not.
    Rect getBounds(const DisplayObject* space) const;
    /// getBounds with every shape counting only the corners of its outline's
    /// convex hull: the same box but for rounding in the last bits, from far
    /// fewer points. For quick overlap tests that settle near-ties with
    /// getBounds itself.
    Rect getHullBounds(const DisplayObject* space) const;
    /// Bounds carried through this object's own transform, i.e. in the
    /// parent's space; the same with or without a parent, so an instance can
    /// be sized before it is added anywhere.
    Rect boundsInParent() const;
    double width() const { return boundsInParent().width; }
    double height() const { return boundsInParent().height; }
    /// Sets the width of the bounding box in the parent's space by scaling
    /// scaleX (scaleY for the height); does nothing while the size is 0.
    void setWidth(double w);
    void setHeight(double h);

    /// Bounding-box overlap in stage coordinates.
    bool hitTestObject(const DisplayObject& other) const;
    /// Whether a stage point lies inside this object's stage bounding box.
    bool hitTestPoint(double stageX, double stageY) const;

    /// Adds this object's own drawing (not its children's) to `acc`,
    /// carried through `toSpace`. Shapes count their outline points only
    /// (stroke width does not widen the box).
    virtual void addContentBounds(const Matrix& toSpace, Rect& acc) const;
    /// The same from the convex hull of the drawing (getHullBounds).
    virtual void addHullBounds(const Matrix& toSpace, Rect& acc) const { addContentBounds(toSpace, acc); }

    // --- input --------------------------------------------------------------
    /// Click handlers; the argument is the object the handler is attached to.
    Signal<DisplayObject&> onClick;
    /// Can be the target of a click. On a container this does not disable its
    /// children; set mouseChildren = false as well for that.
    bool mouseEnabled = true;
    bool mouseChildren = true;  ///< children can be targets (else this one is)
    bool buttonMode = false;    ///< shows the hand cursor over it
    /// Set by the stage while a press is held on this object (drawn pressed).
    bool pressed = false;

    /// Emitted for every object of a subtree that joins a stage's tree, parent
    /// before children.
    Signal<> onAddedToStage;
    /// Emitted for every object of a subtree that has left a stage's tree,
    /// parent before children, after the removal (stage() is already null).
    Signal<> onRemovedFromStage;

    // --- clips: a child present only on some frames of its parent clip -----
    int frameFrom = 0;  ///< first frame the child is present on, 0 = all
    int frameTo = 0;    ///< last frame, inclusive; 0 = to the clip's last frame

    /// True when this object is present on its parent clip's current frame.
    bool presentInParent() const;

protected:
    friend class Container;
    friend class Stage;
    virtual void notifyStage(bool added);
    Container* parent_ = nullptr;
    double rotation_ = 0;
    /// The stage state last announced to this object's handlers, so that
    /// tree edits made by handlers never announce the same change twice.
    bool announcedOnStage_ = false;
};

using DisplayPtr = std::shared_ptr<DisplayObject>;

/// An object that holds children, drawn bottom (index 0) to top.
class Container : public DisplayObject {
public:
    /// Children that outlive their container (held elsewhere) are left
    /// without a parent rather than pointing at it.
    ~Container() override;
    Container* asContainer() override { return this; }
    const Container* asContainer() const override { return this; }
    /// This container as a clip, or nullptr (cheaper than a dynamic_cast,
    /// and asked for every child whose presence depends on a frame).
    virtual const Clip* asClip() const { return nullptr; }

    /// Adds on top; a child that already has a parent is moved. Throws
    /// std::invalid_argument for a null child or one that would make a cycle.
    DisplayObject& addChild(DisplayPtr child);
    /// Inserts at `index` (clamped into 0..numChildren()).
    DisplayObject& addChildAt(DisplayPtr child, int index);
    /// Removes the child; returns false when it is not a child of this one.
    bool removeChild(const DisplayObject& child);
    /// Removes and returns the child at `index`; nullptr when out of range.
    DisplayPtr removeChildAt(int index);
    /// nullptr when out of range.
    DisplayPtr getChildAt(int index) const;
    /// First child with that name, or nullptr.
    DisplayPtr getChildByName(const std::string& n) const;
    /// Depth-first search of the whole subtree for a name (first match).
    DisplayPtr findDescendant(const std::string& n) const;
    int numChildren() const { return static_cast<int>(children_.size()); }
    int getChildIndex(const DisplayObject& child) const;  // -1 when absent
    /// Moves a child to `index` (clamped); ignored for a non-child.
    void setChildIndex(const DisplayObject& child, int index);
    bool contains(const DisplayObject& other) const;  // self or descendant
    const std::vector<DisplayPtr>& children() const { return children_; }

    /// Typed lookup of a direct child by name.
    template <class T>
    std::shared_ptr<T> child(const std::string& n) const {
        return std::dynamic_pointer_cast<T>(getChildByName(n));
    }

    bool isStageRoot = false;  ///< set on the stage's root container only
    Stage* stageOwner = nullptr;

    /// How many playing clips this subtree holds, this container included;
    /// the frame event passes over subtrees without any.
    int playingInTree() const { return playingInTree_; }

protected:
    void notifyStage(bool added) override;
    /// Adds `n` to the playing-clip count of this container and its ancestors.
    void countPlaying(int n);
    int playingInTree_ = 0;

private:
    friend class Stage;
    std::vector<DisplayPtr> children_;
};

/// A container with a timeline of frames counted from 1. A playing clip
/// advances one frame per frame event and wraps from its last frame to 1.
class Clip : public Container {
public:
    /// The catalogue symbol this clip is an instance of ("" for groups and
    /// clips made in code), so the game can give placed symbols their logic.
    std::string linkage;
    const Clip* asClip() const override { return this; }
    int currentFrame() const { return currentFrame_; }
    int totalFrames() const { return totalFrames_; }
    void setTotalFrames(int n);
    bool isPlaying() const { return playing_; }

    void gotoAndStop(int frame);
    void gotoAndPlay(int frame);
    void play() { setPlaying(true); }
    void stop() { setPlaying(false); }
    /// One frame event: moves the play head if playing and runs the action
    /// of the frame reached.
    void advance();

    /// Runs whenever the play head arrives on that frame (also by goto); an
    /// empty function clears it. An action may stop the clip or remove it
    /// from its parent. A goto to the same frame from inside that frame's
    /// action does not run it again.
    void setFrameAction(int frame, std::function<void(Clip&)> action);

private:
    void setPlaying(bool playing);
    void enterFrame(int frame);
    int runningAction_ = 0;
    int currentFrame_ = 1;
    int totalFrames_ = 1;
    bool playing_ = false;
    std::map<int, std::function<void(Clip&)>> actions_;
};

/// One filled and/or stroked outline of a vector shape.
struct Path {
    std::vector<Point> points;
    bool closed = true;
    bool filled = false;
    Color fill;
    bool gradient = false;  ///< vertical gradient from `fill` (top) to `fill2` (bottom)
    Color fill2;
    double strokeWidth = 0;  ///< 0: no outline
    Color stroke;
};

/// Vector drawing: a list of paths, drawn in order.
class Shape : public DisplayObject {
public:
    std::vector<Path> paths;
    void addContentBounds(const Matrix& toSpace, Rect& acc) const override;
    void addHullBounds(const Matrix& toSpace, Rect& acc) const override;

    /// The corners of the convex hull of every outline point, in order
    /// around it from the leftmost. Made on first use and again when the
    /// number of paths or of their points changes; code that moves points in
    /// place afterwards calls outlineChanged().
    const std::vector<Point>& outlineHull() const;
    void outlineChanged() { hullMade_ = false; }

private:
    size_t outlineSize() const;
    mutable std::vector<Point> hull_;
    mutable size_t hullPaths_ = 0, hullPoints_ = 0;
    mutable bool hullMade_ = false;
};

enum class FontFace { Bold, Plain };
enum class TextAlign { Left, Center, Right };

/// A single- or multi-line text; (0, 0) is the top-left of its box.
class TextField : public DisplayObject {
public:
    std::string text;
    FontFace font = FontFace::Bold;
    double size = 20;  ///< pixel height of the font
    Color color{255, 255, 255, 255};
    TextAlign align = TextAlign::Left;
    double boxWidth = 0;  ///< 0: as wide as the text
    double outlineWidth = 0;
    Color outline;
    /// Layout estimate used for bounds (renderers draw the real glyphs):
    /// 0.55 x size per UTF-8 code point of the widest line.
    double estimatedTextWidth() const;
    /// Lines separated by '\n'; the box is 1.25 x size high per line.
    int lineCount() const;
    void addContentBounds(const Matrix& toSpace, Rect& acc) const override;
};

/// A raster picture drawn at its natural size, scaled by scaleX/scaleY.
class Picture : public DisplayObject {
public:
    std::shared_ptr<const Image> image;
    /// Without an image, the box it takes all the same: nothing is drawn
    /// there, but it has bounds and takes clicks (0 x 0: none).
    double blankWidth = 0, blankHeight = 0;
    void addContentBounds(const Matrix& toSpace, Rect& acc) const override;
};

/// Key codes the platform layer hands to the game (virtual-key numbering).
namespace keys {
constexpr int Enter = 13, Shift = 16, Ctrl = 17, Space = 32;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Digit0 = 48;      ///< the digits 0 to 9: Digit0 to Digit0 + 9
constexpr int A = 65;           ///< the letters A to Z, whatever the shift: A to A + 25
constexpr int Numpad0 = 96;     ///< the numeric keypad's 0 to 9: Numpad0 to Numpad0 + 9
constexpr int F1 = 112;         ///< the function keys F1 to F12: F1 to F1 + 11
constexpr int Back = 16777238;  ///< the device back key (Escape on desktop)
/// The code of a letter key: letter('D') is 68.
constexpr int letter(char upper) { return A + (upper - 'A'); }
}  // namespace keys

struct TouchEvent {
    int id = 0;    ///< touch-point id, from 1
    double x = 0;  ///< stage coordinates
    double y = 0;
};

/// The root of the display tree (the 700 x 525 design stage) and the place
/// where frames, timers, keys, touches and clicks enter the game.
class Stage {
public:
    Stage();
    /// Releases the tree while the stage is still whole, so objects dying
    /// with it can unhook from its signals and tickers; no removed-from-stage
    /// handlers run. Objects held elsewhere come out detached, off any stage.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    Container& root() { return *root_; }
    std::shared_ptr<Container> rootPtr() { return root_; }

    /// One frame event at clock time `nowMs`: advances every playing clip on
    /// the stage, runs due timers and tweens, then emits onEnterFrame.
    void frame(int64_t nowMs);
    int64_t now() const { return now_; }

    Signal<> onEnterFrame;
    Signal<int> onKeyDown;
    Signal<int> onKeyUp;
    Signal<const TouchEvent&> onTouchBegin;
    Signal<const TouchEvent&> onTouchEnd;
    Signal<> onActivate;
    Signal<> onDeactivate;
    Signal<> onNetworkChange;
    /// Emitted by whoever draws the stage, just before and just after it is
    /// drawn. Display-only touches (a camera shake, layers that follow the
    /// camera) go on here and come off again, so nothing the game computes
    /// between frames ever sees them.
    Signal<> onBeforeDraw;
    Signal<> onAfterDraw;
    /// Game controllers: a button pressed or released, an axis moved, a pad
    /// plugged in or unplugged (only `pad` counts for the last two).
    Signal<const PadEvent&> onPadDown;
    Signal<const PadEvent&> onPadUp;
    Signal<const PadEvent&> onPadAxis;
    Signal<const PadEvent&> onPadAdded;
    Signal<const PadEvent&> onPadRemoved;
    /// The device's screen (the desktop window) changed size.
    Signal<> onResize;

    void keyDown(int code) { onKeyDown.emit(code); }
    void keyUp(int code) { onKeyUp.emit(code); }
    void touchBegin(const TouchEvent& t) { onTouchBegin.emit(t); }
    void touchEnd(const TouchEvent& t) { onTouchEnd.emit(t); }

    /// Pointer press and release in stage coordinates; a release over the
    /// object that took the press is a click on it (bubbling to its parents).
    void pointerDown(double x, double y);
    void pointerUp(double x, double y);
    /// Press and release at one point.
    void click(double x, double y) {
        pointerDown(x, y);
        pointerUp(x, y);
    }
    /// The topmost visible click target under a stage point, or nullptr: the
    /// innermost container whose own leaf (shape, text, picture) bounding box
    /// holds the point, searched top-most child first; invisible objects and
    /// children absent from their clip's frame are skipped; a container with
    /// mouseChildren = false is the target for everything inside it.
    DisplayObject* hitTarget(double x, double y);
    /// Dispatches a click on `target` and its ancestors, as a real click does.
    void dispatchClick(DisplayObject& target);

    /// Which object holds the keyboard focus; informational on desktop.
    DisplayObject* focus = nullptr;
    /// The part of the stage that the device's screen shows, in stage
    /// coordinates (the game sets it from its geometry). Whatever lies
    /// outside it cannot be touched, so the menu focus and clicks by name
    /// pass it over as well.
    Rect shownArea = Rect::of(0, 0, 700, 525);

    /// Registers a per-frame ticker run after clips advance; returns an id.
    /// A ticker returning false is removed. One added during a frame first
    /// runs on the next; one removed during a frame does not run again.
    Connection addTicker(std::function<bool(int64_t nowMs)> fn);
    void removeTicker(Connection id);

private:
    static void clearAnnounced(DisplayObject& o);
    std::shared_ptr<Container> root_;
    int64_t now_ = 0;
    std::weak_ptr<DisplayObject> pressTarget_;
    struct Ticker {
        Connection id;
        std::function<bool(int64_t)> fn;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Ticker>> tickers_;
    Connection lastTicker_ = 0;
};

}  // namespace kb
