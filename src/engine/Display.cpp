// The display tree: placement, bounds, tree edits with stage notifications,
// clip timelines, leaf content bounds, and the stage's frame and click routing.
#include "engine/Display.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kb {

namespace {

// Keeps an object alive across a handler that may drop the last reference
// to it (a handler removing the object from its parent, say). Objects not
// owned by a shared_ptr get an empty guard, which is harmless.
std::shared_ptr<const DisplayObject> keepAlive(const DisplayObject& o) { return o.weak_from_this().lock(); }

const Clip* asClip(const Container* c) { return c ? c->asClip() : nullptr; }

// Adds the drawing of `o` and of its present descendants to `acc`, with
// `toSpace` mapping `o`'s coordinates into the target space; from the shapes'
// hulls when `Hull`.
template <bool Hull = false>
void accumulateBounds(const DisplayObject& o, const Matrix& toSpace, Rect& acc) {
    if constexpr (Hull)
        o.addHullBounds(toSpace, acc);
    else
        o.addContentBounds(toSpace, acc);
    if (const Container* c = o.asContainer()) {
        const Clip* clip = c->asClip();
        for (const auto& child : c->children()) {
            // presentInParent(), with the parent already known
            if (child->frameFrom > 0 && clip) {
                const int f = clip->currentFrame();
                if (f < child->frameFrom || f > (child->frameTo <= 0 ? clip->totalFrames() : child->frameTo)) continue;
            }
            accumulateBounds<Hull>(*child, toSpace * child->localMatrix(), acc);
        }
    }
}

// Maps `o`'s coordinates into those of `space` (nullptr: the stage).
Matrix toSpaceOf(const DisplayObject& o, const DisplayObject* space) {
    if (space == &o) return Matrix{};
    Matrix toSpace = o.globalMatrix();
    if (space) toSpace = space->globalMatrix().inverse() * toSpace;
    return toSpace;
}

// The cross product of (a - o) and (b - o): above 0 when o, a, b turn counter-
// clockwise in a y-up frame.
double turn(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

// --- DisplayObject -----------------------------------------------------------

void DisplayObject::setRotation(double degrees) {
    if (degrees >= -180 && degrees <= 180) {  // already in range (NaN is not)
        rotation_ = degrees;
        return;
    }
    if (!std::isfinite(degrees)) return;  // a NaN angle would poison every matrix below
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r < -180) r += 360;
    rotation_ = r;
}

Stage* DisplayObject::stage() const {
    const DisplayObject* top = this;
    while (top->parent_) top = top->parent_;
    const Container* root = top->asContainer();
    return root && root->isStageRoot ? root->stageOwner : nullptr;
}

Matrix DisplayObject::globalMatrix() const {
    Matrix m = localMatrix();
    for (const Container* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

Rect DisplayObject::getBounds(const DisplayObject* space) const {
    Rect acc;
    accumulateBounds(*this, toSpaceOf(*this, space), acc);
    return acc;
}

Rect DisplayObject::getHullBounds(const DisplayObject* space) const {
    Rect acc;
    accumulateBounds<true>(*this, toSpaceOf(*this, space), acc);
    return acc;
}

Rect DisplayObject::boundsInParent() const {
    Rect acc;
    accumulateBounds(*this, localMatrix(), acc);
    return acc;
}

void DisplayObject::setWidth(double w) {
    double cur = width();
    if (cur == 0 || !std::isfinite(w)) return;
    scaleX *= w / cur;
}

void DisplayObject::setHeight(double h) {
    double cur = height();
    if (cur == 0 || !std::isfinite(h)) return;
    scaleY *= h / cur;
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return getBounds(nullptr).intersects(other.getBounds(nullptr));
}

bool DisplayObject::hitTestPoint(double stageX, double stageY) const {
    return getBounds(nullptr).contains({stageX, stageY});
}

void DisplayObject::addContentBounds(const Matrix&, Rect&) const {}

bool DisplayObject::presentInParent() const {
    if (frameFrom <= 0) return true;
    const Clip* clip = asClip(parent_);
    if (!clip) return true;
    int f = clip->currentFrame();
    int last = frameTo <= 0 ? clip->totalFrames() : frameTo;
    return f >= frameFrom && f <= last;
}

void DisplayObject::notifyStage(bool added) {
    if (announcedOnStage_ == added) return;
    announcedOnStage_ = added;
    auto guard = keepAlive(*this);
    (added ? onAddedToStage : onRemovedFromStage).emit();
}

// --- Container ---------------------------------------------------------------

Container::~Container() {
    for (const DisplayPtr& child : children_)
        if (child && child->parent_ == this) child->parent_ = nullptr;
}

void Container::notifyStage(bool added) {
    if (announcedOnStage_ == added) return;
    auto guard = keepAlive(*this);
    // Children added by a handler are announced by that addChild itself.
    auto snapshot = children_;
    DisplayObject::notifyStage(added);
    // Handlers may have rearranged the tree: only tell the children that are
    // still here and whose stage state is still the one being announced.
    for (auto& child : snapshot) {
        if (child->parent_ != this) continue;
        if (child->onStage() != added) continue;
        child->notifyStage(added);
    }
}

DisplayObject& Container::addChild(DisplayPtr child) { return addChildAt(std::move(child), numChildren()); }

DisplayObject& Container::addChildAt(DisplayPtr child, int index) {
    if (!child) throw std::invalid_argument("addChild: null child");
    if (child.get() == this) throw std::invalid_argument("addChild: an object cannot contain itself");
    if (const Container* c = child->asContainer(); c && c->contains(*this))
        throw std::invalid_argument("addChild: the child contains this container");

    if (child->parent_ == this) {
        // Already here: a move within the list, no stage notifications.
        setChildIndex(*child, std::min(index, numChildren() - 1));
        return *child;
    }
    if (child->parent_) child->parent_->removeChild(*child);
    // A removed-from-stage handler may have put the child somewhere else.
    if (child->parent_) child->parent_->removeChild(*child);

    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    if (const Container* c = child->asContainer()) countPlaying(c->playingInTree_);
    if (onStage()) child->notifyStage(true);
    return *child;
}

bool Container::removeChild(const DisplayObject& child) {
    int i = getChildIndex(child);
    if (i < 0) return false;
    removeChildAt(i);
    return true;
}

DisplayPtr Container::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    DisplayPtr child = children_[static_cast<size_t>(index)];
    bool wasOnStage = onStage();
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    if (const Container* c = child->asContainer()) countPlaying(-c->playingInTree_);
    if (wasOnStage) child->notifyStage(false);
    return child;
}

void Container::countPlaying(int n) {
    if (n == 0) return;
    for (Container* p = this; p; p = p->parent_) p->playingInTree_ += n;
}

DisplayPtr Container::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

DisplayPtr Container::getChildByName(const std::string& n) const {
    for (const auto& c : children_)
        if (c->name == n) return c;
    return nullptr;
}

DisplayPtr Container::findDescendant(const std::string& n) const {
    for (const auto& c : children_) {
        if (c->name == n) return c;
        if (const Container* sub = c->asContainer())
            if (auto found = sub->findDescendant(n)) return found;
    }
    return nullptr;
}

int Container::getChildIndex(const DisplayObject& child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == &child) return static_cast<int>(i);
    return -1;
}

void Container::setChildIndex(const DisplayObject& child, int index) {
    int from = getChildIndex(child);
    if (from < 0) return;
    index = std::clamp(index, 0, numChildren() - 1);
    if (index == from) return;
    DisplayPtr keep = children_[static_cast<size_t>(from)];
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + index, std::move(keep));
}

bool Container::contains(const DisplayObject& other) const {
    for (const DisplayObject* o = &other; o; o = o->parent()) {
        if (o == this) return true;
    }
    return false;
}

// --- Clip --------------------------------------------------------------------

void Clip::setTotalFrames(int n) {
    totalFrames_ = std::max(1, n);
    currentFrame_ = std::clamp(currentFrame_, 1, totalFrames_);
}

void Clip::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    countPlaying(playing ? 1 : -1);
}

void Clip::gotoAndStop(int frame) {
    setPlaying(false);
    enterFrame(std::clamp(frame, 1, totalFrames_));
}

void Clip::gotoAndPlay(int frame) {
    setPlaying(true);
    enterFrame(std::clamp(frame, 1, totalFrames_));
}

void Clip::advance() {
    if (!playing_) return;
    enterFrame(currentFrame_ >= totalFrames_ ? 1 : currentFrame_ + 1);
}

void Clip::setFrameAction(int frame, std::function<void(Clip&)> action) {
    if (action)
        actions_[frame] = std::move(action);
    else
        actions_.erase(frame);
}

void Clip::enterFrame(int frame) {
    currentFrame_ = frame;
    auto it = actions_.find(frame);
    if (it == actions_.end()) return;
    // An action that sends its clip to its own frame again would recurse forever.
    if (runningAction_ == frame) return;
    auto guard = keepAlive(*this);
    auto action = it->second;  // the action may replace itself
    int outer = runningAction_;
    runningAction_ = frame;
    action(*this);
    runningAction_ = outer;
}

// --- leaves ------------------------------------------------------------------

void Shape::addContentBounds(const Matrix& toSpace, Rect& acc) const {
    for (const auto& path : paths)
        for (const auto& p : path.points) acc.include(toSpace.apply(p));
}

void Shape::addHullBounds(const Matrix& toSpace, Rect& acc) const {
    const std::vector<Point>& hull = outlineHull();
    if (hull.empty()) return;
    Point lo = toSpace.apply(hull.front()), hi = lo;
    for (const Point& p : hull) {
        const Point q = toSpace.apply(p);
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    acc.include(lo);
    acc.include(hi);
}

size_t Shape::outlineSize() const {
    size_t n = 0;
    for (const auto& path : paths) n += path.points.size();
    return n;
}

const std::vector<Point>& Shape::outlineHull() const {
    const size_t points = outlineSize();
    if (hullMade_ && hullPaths_ == paths.size() && hullPoints_ == points) return hull_;
    hullPaths_ = paths.size();
    hullPoints_ = points;
    hullMade_ = true;
    std::vector<Point> all;
    all.reserve(points);
    for (const auto& path : paths) all.insert(all.end(), path.points.begin(), path.points.end());
    // Points that cannot be ordered all count, as they do in addContentBounds.
    if (!std::all_of(all.begin(), all.end(), [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); })) {
        hull_ = std::move(all);
        return hull_;
    }
    // Andrew's monotone chain. An affine map carries the hull onto the hull of
    // the mapped points, so its corners reach every extreme the points do.
    std::sort(all.begin(), all.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() < 3) {
        hull_ = std::move(all);
        return hull_;
    }
    std::vector<Point> h(2 * all.size());
    size_t k = 0;
    for (size_t i = 0; i < all.size(); ++i) {  // lower chain
        while (k >= 2 && turn(h[k - 2], h[k - 1], all[i]) <= 0) --k;
        h[k++] = all[i];
    }
    for (size_t i = all.size() - 1, lower = k + 1; i-- > 0;) {  // upper chain, back to the first point
        while (k >= lower && turn(h[k - 2], h[k - 1], all[i]) <= 0) --k;
        h[k++] = all[i];
    }
    h.resize(k - 1);  // without the first point's second visit
    hull_ = std::move(h);
    return hull_;
}

double TextField::estimatedTextWidth() const {
    // Widest line, in UTF-8 code points (continuation bytes do not count).
    size_t widest = 0, line = 0;
    for (unsigned char ch : text) {
        if (ch == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if ((ch & 0xC0) != 0x80) {
            ++line;
        }
    }
    widest = std::max(widest, line);
    return 0.55 * size * static_cast<double>(widest);
}

int TextField::lineCount() const { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void TextField::addContentBounds(const Matrix& toSpace, Rect& acc) const {
    double w = boxWidth > 0 ? boxWidth : estimatedTextWidth();
    acc.include(toSpace.applyRect(Rect::of(0, 0, w, 1.25 * size * lineCount())));
}

void Picture::addContentBounds(const Matrix& toSpace, Rect& acc) const {
    if (image)
        acc.include(toSpace.applyRect(Rect::of(0, 0, image->width, image->height)));
    else if (blankWidth > 0 && blankHeight > 0)
        acc.include(toSpace.applyRect(Rect::of(0, 0, blankWidth, blankHeight)));
}

// --- Stage -------------------------------------------------------------------

Stage::Stage() : root_(std::make_shared<Container>()) {
    root_->isStageRoot = true;
    root_->stageOwner = this;
}

namespace {

// Clears the announced stage state of a subtree without running handlers.
void forgetStage(DisplayObject& o, void (*clear)(DisplayObject&)) {
    clear(o);
    if (Container* c = o.asContainer())
        for (auto& child : c->children()) forgetStage(*child, clear);
}

}  // namespace

void Stage::clearAnnounced(DisplayObject& o) { o.announcedOnStage_ = false; }

Stage::~Stage() {
    // Take the tree down while the stage's signals and tickers still exist:
    // objects that die with it may unhook themselves from them. No removal
    // handlers run here; whatever they would touch may already be gone.
    root_->stageOwner = nullptr;
    root_->isStageRoot = false;
    std::vector<DisplayPtr> tree;
    tree.swap(root_->children_);
    root_->playingInTree_ = 0;
    for (auto& child : tree) {
        child->parent_ = nullptr;
        forgetStage(*child, clearAnnounced);
    }
    tree.clear();
}

namespace {

void collectPlaying(const DisplayPtr& o, std::vector<std::shared_ptr<Clip>>& out) {
    auto* c = o->asContainer();
    if (!c || c->playingInTree() == 0) return;
    if (const Clip* clip = asClip(c); clip && clip->isPlaying()) out.push_back(std::static_pointer_cast<Clip>(o));
    for (const auto& child : c->children()) {
        const Container* sub = child->asContainer();
        if (sub && sub->playingInTree() > 0 && child->presentInParent()) collectPlaying(child, out);
    }
}

}  // namespace

void Stage::frame(int64_t nowMs) {
    now_ = nowMs;
    // Gather first: actions run by advancing may add, remove or stop clips.
    std::vector<std::shared_ptr<Clip>> playing;
    collectPlaying(root_, playing);
    for (auto& clip : playing)
        if (clip->stage() == this) clip->advance();

    auto tickers = tickers_;
    for (auto& t : tickers) {
        if (!t->alive) continue;
        if (!t->fn(nowMs) && t->alive) removeTicker(t->id);
    }
    onEnterFrame.emit();
}

Connection Stage::addTicker(std::function<bool(int64_t)> fn) {
    auto t = std::make_shared<Ticker>();
    t->id = ++lastTicker_;
    t->fn = std::move(fn);
    tickers_.push_back(t);
    return t->id;
}

void Stage::removeTicker(Connection id) {
    for (auto it = tickers_.begin(); it != tickers_.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->alive = false;
            tickers_.erase(it);
            return;
        }
    }
}

namespace {

// Whether a visible, present leaf of the subtree of `o` covers the point;
// mouse flags do not matter here (used under mouseChildren = false).
bool anyContentUnder(const DisplayObject& o, const Matrix& toStage, Point p) {
    Rect r;
    o.addContentBounds(toStage, r);
    if (r.contains(p)) return true;
    if (const Container* c = o.asContainer()) {
        for (const auto& child : c->children()) {
            if (!child->visible || !child->presentInParent()) continue;
            if (anyContentUnder(*child, toStage * child->localMatrix(), p)) return true;
        }
    }
    return false;
}

// The innermost container of the subtree of `c` whose drawing lies under the
// point, searching top-most children first; nullptr when nothing is hit.
DisplayObject* hitWithin(Container& c, const Matrix& toStage, Point p) {
    if (!c.mouseChildren) return c.mouseEnabled && anyContentUnder(c, toStage, p) ? &c : nullptr;
    const auto& kids = c.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        DisplayObject& child = **it;
        if (!child.visible || !child.presentInParent()) continue;
        Matrix m = toStage * child.localMatrix();
        if (Container* sub = child.asContainer()) {
            // mouseEnabled = false on a container only stops it being the
            // target itself; its children still take clicks.
            if (DisplayObject* t = hitWithin(*sub, m, p)) return t;
            continue;
        }
        if (!child.mouseEnabled) continue;
        Rect r;
        child.addContentBounds(m, r);
        // A container that does not take clicks lets them through to what lies below.
        if (r.contains(p) && c.mouseEnabled) return &c;
    }
    Rect own;
    c.addContentBounds(toStage, own);
    return own.contains(p) && c.mouseEnabled ? &c : nullptr;
}

}  // namespace

DisplayObject* Stage::hitTarget(double x, double y) {
    if (!root_->visible) return nullptr;
    return hitWithin(*root_, root_->localMatrix(), {x, y});
}

void Stage::pointerDown(double x, double y) {
    if (auto prev = pressTarget_.lock()) prev->pressed = false;
    pressTarget_.reset();
    DisplayObject* t = hitTarget(x, y);
    if (!t) return;
    pressTarget_ = t->weak_from_this();
    t->pressed = true;
}

void Stage::pointerUp(double x, double y) {
    auto pressed = pressTarget_.lock();
    pressTarget_.reset();
    if (!pressed) return;
    pressed->pressed = false;
    if (hitTarget(x, y) == pressed.get()) dispatchClick(*pressed);
}

void Stage::dispatchClick(DisplayObject& target) {
    // The path is fixed before any handler runs, as handlers may clear screens.
    std::vector<DisplayObject*> path;
    std::vector<std::shared_ptr<const DisplayObject>> guards;
    for (DisplayObject* o = &target; o; o = o->parent()) {
        path.push_back(o);
        guards.push_back(keepAlive(*o));
    }
    for (DisplayObject* o : path) o->onClick.emit(*o);
}

}  // namespace kb
