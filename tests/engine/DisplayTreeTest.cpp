// Display tree semantics the game relies on: placement, bounds, tree edits
// and their stage notifications, clip timelines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Display.h"
#include "engine/Timer.h"

namespace kb {
namespace {

using ::testing::ElementsAre;

// A filled box from (x, y) of size w x h in its own coordinates.
std::shared_ptr<Shape> box(double x, double y, double w, double h, const std::string& name = "") {
    auto s = std::make_shared<Shape>();
    Path p;
    // The four corners in order around the box, with no stroke set. The tests below rely on bounds
    // being exactly these points.
    p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    s->paths.push_back(p);
    s->name = name;
    return s;
}

std::shared_ptr<Container> container(const std::string& name = "") {
    auto c = std::make_shared<Container>();
    c->name = name;
    return c;
}

// An ASSERT leaves only this helper, not the calling test, so an empty rectangle is reported once
// and the test goes on. ASSERT also requires the return type to be void.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    ASSERT_FALSE(r.empty);
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

TEST(DisplayObjectTest, RotationIsReadBackWithinHalfTurns) {
    struct Case {
        double set, read;
    } cases[] = {{250, -110},  {-250, 110},  {180, 180},
                 {-180, -180}, {540, 180},   {720, 0},
                 {-190, 170},  {45.5, 45.5}, {1e6, std::fmod(1e6, 360.0) - 360}};
    // Angles are brought into -180 to 180 by whole turns: 250 - 360 = -110, and 1e6 leaves 280
    // after 2777 turns, read back as -80. Both ends are kept as they were set, so 180 and -180
    // stay different readings of the same direction.
    for (auto c : cases) {
        Shape s;
        s.setRotation(c.set);
        EXPECT_NEAR(s.rotation(), c.read, 1e-9) << "set " << c.set;
        EXPECT_GE(s.rotation(), -180);
        EXPECT_LE(s.rotation(), 180);
    }
    Shape s;
    s.setRotation(30);
    // A NaN passed on into the matrix would spoil every coordinate computed below this object, so
    // the old angle has to survive.
    s.setRotation(std::nan(""));
    EXPECT_EQ(s.rotation(), 30) << "a NaN angle is ignored";
}

// A scaled, rotated parent with a rotated child: bounds, size and
// coordinate conversion all go through the same chain of matrices.
class NestedTransformTest : public ::testing::Test {
protected:
    // The tree hangs on a stage, so bounds taken with a null space are stage coordinates. The
    // quarter turns keep the results exact enough to work out by hand, and the scale of 2 shows
    // whether the parent's matrix was applied.
    void SetUp() override {
        outer->x = 100;
        outer->y = 50;
        outer->scaleX = 2;
        outer->scaleY = 2;
        outer->setRotation(90);
        inner->x = 10;
        inner->setRotation(-90);
        inner->addChild(leaf);
        outer->addChild(inner);
        stage.root().addChild(outer);
    }
    Stage stage;
    std::shared_ptr<Container> outer = container("outer");
    std::shared_ptr<Container> inner = container("inner");
    std::shared_ptr<Shape> leaf = box(0, 0, 20, 10);
};

TEST_F(NestedTransformTest, BoundsInEverySpace) {
    // Inner cancels outer's turn: the box stays axis-aligned, doubled, with
    // inner's origin at outer (0, 10) * 2 turned = stage (100 - 0, 50 + 20).
    expectRect(leaf->getBounds(nullptr), 100, 70, 40, 20);
    // In its own space the leaf is the plain box. It has no placement of its own, so inner's space
    // gives the same numbers.
    expectRect(leaf->getBounds(leaf.get()), 0, 0, 20, 10);
    expectRect(leaf->getBounds(inner.get()), 0, 0, 20, 10);
    // In outer's space the box is turned by -90: x 10..20, y -20..0.
    expectRect(leaf->getBounds(outer.get()), 10, -20, 10, 20);
    expectRect(outer->getBounds(nullptr), 100, 70, 40, 20);
    expectRect(outer->getBounds(&stage.root()), 100, 70, 40, 20);
    // Width and height are measured in the parent's space, after the object's own scale and turn.
    // Outer is therefore 40 by 20, while inner, turned on its side but not scaled itself, is 10 by
    // 20.
    EXPECT_DOUBLE_EQ(outer->width(), 40);
    EXPECT_DOUBLE_EQ(outer->height(), 20);
    EXPECT_DOUBLE_EQ(inner->width(), 10);
    EXPECT_DOUBLE_EQ(inner->height(), 20);
}

TEST_F(NestedTransformTest, LocalAndGlobalRoundTrip) {
    // The far corner of the 20 by 10 leaf must land on the far corner of its stage bounds: 100 +
    // 40 = 140 and 70 + 20 = 90. Converting back has to undo the whole chain in reverse order.
    Point g = leaf->localToGlobal({20, 10});
    EXPECT_NEAR(g.x, 140, 1e-9);
    EXPECT_NEAR(g.y, 90, 1e-9);
    Point back = leaf->globalToLocal(g);
    EXPECT_NEAR(back.x, 20, 1e-9);
    EXPECT_NEAR(back.y, 10, 1e-9);
}

// Turns of 30 and 15 degrees add up to 45 because the scale is the same on both axes. Away from
// quarter turns the bounds are larger than the box, so all four corners must be transformed; two
// opposite ones would not do.
TEST_F(NestedTransformTest, GenericAngleBoundsEncloseTheTurnedBox) {
    outer->setRotation(30);
    inner->setRotation(15);
    Rect r = leaf->getBounds(nullptr);
    Matrix m = leaf->globalMatrix();
    for (Point p : {Point{0, 0}, Point{20, 0}, Point{0, 10}, Point{20, 10}}) {
        Point q = m.apply(p);
        EXPECT_GE(q.x, r.left() - 1e-9);
        EXPECT_LE(q.x, r.right() + 1e-9);
        EXPECT_GE(q.y, r.top() - 1e-9);
        EXPECT_LE(q.y, r.bottom() + 1e-9);
    }
    // A 45 degree turn of a 20 x 10 box scaled by 2: (20 + 10) * 2 / sqrt(2) square.
    EXPECT_NEAR(r.width, 60 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.height, 60 / std::sqrt(2.0), 1e-9);
}

TEST(DisplayObjectTest, SizeSettersScale) {
    auto c = container();
    // Starts at -5 to show that the size is the extent of the content, 10, and not its right edge.
    // Width 30 then gives a scale of 30 / 10 = 3.
    c->addChild(box(-5, 0, 10, 4));
    c->scaleY = 3;
    c->setWidth(30);
    EXPECT_DOUBLE_EQ(c->scaleX, 3);
    EXPECT_DOUBLE_EQ(c->width(), 30);
    // The new scale replaces the old one: 6 / 4 = 1.5, whatever scaleY was before. Measuring the
    // already scaled height of 12 and storing 6 / 12 would be wrong.
    c->setHeight(6);
    EXPECT_DOUBLE_EQ(c->scaleY, 1.5);
    EXPECT_DOUBLE_EQ(c->height(), 6);
    // Twice in a row does not compound.
    c->setWidth(30);
    EXPECT_DOUBLE_EQ(c->scaleX, 3);

    auto empty = container();
    empty->setWidth(50);
    EXPECT_EQ(empty->scaleX, 1) << "nothing to scale";
    // A box without height has no factor that could make it 5 high. The scale must stay 1 and not
    // become infinite or NaN from a division by zero.
    auto flat = box(0, 0, 10, 0);
    flat->setHeight(5);
    EXPECT_EQ(flat->scaleY, 1);
}

TEST(DisplayObjectTest, ContentBoundsOfTextAndPicture) {
    TextField t;
    t.size = 20;
    // Text width is estimated per character as 0.55 of the size, here 0.55 * 20 * 5 = 55, and a
    // line is 1.25 times the size high, here 25. Counting bytes instead of code points would give
    // 66.
    t.text = "h\xC3\xA9llo";  // five code points, six bytes
    expectRect(t.getBounds(&t), 0, 0, 0.55 * 20 * 5, 25);
    // A set box width takes the place of the estimate, however short the text is.
    t.boxWidth = 200;
    expectRect(t.getBounds(&t), 0, 0, 200, 25);
    // A line break adds a full line of height: 2 * 25 = 50.
    t.text = "a\nbb";
    EXPECT_EQ(t.lineCount(), 2);
    EXPECT_DOUBLE_EQ(t.height(), 50);

    Picture p;
    // Without an image there is no content, so the bounds are empty and not a rectangle of size
    // zero at the origin.
    EXPECT_TRUE(p.getBounds(nullptr).empty);
    auto img = std::make_shared<Image>();
    img->width = 64;
    img->height = 32;
    p.image = img;
    p.scaleX = 0.5;
    EXPECT_DOUBLE_EQ(p.width(), 32);
    EXPECT_DOUBLE_EQ(p.height(), 32);
}

// Two different ways of not being seen. An invisible child still takes up room, so the first
// bounds reach x = 100. A child outside its frame range is treated as not being there, so y = 200
// counts only from frame 2 on.
TEST(DisplayObjectTest, InvisibleChildrenCountAbsentOnesDoNot) {
    auto clip = std::make_shared<Clip>();
    clip->setTotalFrames(3);
    clip->addChild(box(0, 0, 10, 10));
    auto hidden = box(90, 0, 10, 10);
    hidden->visible = false;
    clip->addChild(hidden);
    auto later = box(0, 190, 10, 10);
    later->frameFrom = 2;
    later->frameTo = 3;
    clip->addChild(later);

    expectRect(clip->getBounds(clip.get()), 0, 0, 100, 10);
    EXPECT_FALSE(later->presentInParent());
    clip->gotoAndStop(2);
    EXPECT_TRUE(later->presentInParent());
    expectRect(clip->getBounds(clip.get()), 0, 0, 100, 200);
}

TEST(DisplayObjectTest, HitTestsUseStageBoundingBoxes) {
    Stage stage;
    auto a = box(0, 0, 10, 10);
    auto b = box(0, 0, 10, 10);
    auto holder = container();
    holder->x = 100;
    holder->addChild(b);
    stage.root().addChild(a);
    stage.root().addChild(holder);
    // Both boxes have the same local coordinates, but the holder moves b to stage x 100..110.
    // Comparing local bounds would wrongly report a hit.
    EXPECT_FALSE(a->hitTestObject(*b));
    b->x = -95;  // stage x 5..15
    EXPECT_TRUE(a->hitTestObject(*b));
    EXPECT_TRUE(b->hitTestObject(*a));
    // Now b covers stage x 10..20 and shares just the line x = 10 with a. The comparison must
    // therefore include equality.
    b->x = -90;  // touching edges count
    EXPECT_TRUE(a->hitTestObject(*b));
    EXPECT_TRUE(b->hitTestPoint(12, 5));
    EXPECT_FALSE(b->hitTestPoint(5, 5));
}

// An outline of many points: a wobbly ring, points inside it, and points on
// a straight stretch of its edge, over two paths.
std::shared_ptr<Shape> wobblyRing() {
    auto s = std::make_shared<Shape>();
    Path ring, inside;
    // A ring whose radius swings between 33 and 47, flattened to 0.6 in height. The dents between
    // its five bulges give points that are no corners of the hull.
    for (int i = 0; i < 90; ++i) {
        const double a = i * 2 * M_PI / 90, r = 40 + 7 * std::sin(5 * a);
        ring.points.push_back({13 + r * std::cos(a), -8 + r * 0.6 * std::sin(a)});
    }
    // Eleven points on y = 30, below the ring's lowest point, so this row forms an edge of the
    // hull. Only its two ends are corners; the nine between them must be dropped.
    for (int i = 0; i <= 10; ++i) ring.points.push_back({-60.0 + 6 * i, 30});  // a flat bottom edge
    // All of these fall well inside the ring. The pattern repeats after 7 * 5 = 35 steps, so the
    // last five are duplicates of the first five, which the hull must cope with.
    for (int i = 0; i < 40; ++i) inside.points.push_back({13 + (i % 7) * 3.1 - 9, -8 + (i % 5) * 2.3 - 4});
    s->paths = {ring, inside};
    return s;
}

// The hull is a shortcut: the extremes of a point set under any linear transform lie on its
// corners, so transforming those alone must give the same bounds as transforming all points.
// getBounds serves as the reference.
TEST(DisplayObjectTest, HullBoundsAreThePointBoundsUnderEveryTransform) {
    Stage stage;
    auto outer = container(), inner = container();
    auto art = wobblyRing();
    auto square = box(-5, 2, 30, 12);
    inner->addChild(art);
    inner->addChild(square);
    outer->addChild(inner);
    stage.root().addChild(outer);
    struct Pose {
        double outerX, outerScale, outerTurn, innerScaleX, innerScaleY, innerTurn;
    };
    // The poses mix quarter turns, turns a hair away from them, uneven scales and negative scales.
    // A mirror image reverses the direction in which the corners run, which must not matter.
    const Pose poses[] = {
        {0, 1, 0, 1, 1, 0},          {350, 1, 0, 1, 1, 90},        {-1200.5, 0.37, 180, 1, 1, -90},
        {640, 1.8, 17.3, 1, 1, 0},   {90, 1, -133.7, -1, 1, 21},   {5000, 0.5, 44.99, 2.5, -0.75, -170.2},
        {12.25, 3, 0.001, 1, 1, 60}, {-33, 1, 89.999, 1, 0.2, 45}, {7777.7, 0.9, -12, -1, -1, 179.5},
    };
    for (const Pose& p : poses) {
        outer->x = p.outerX;
        outer->scaleX = outer->scaleY = p.outerScale;
        outer->setRotation(p.outerTurn);
        inner->scaleX = p.innerScaleX;
        inner->scaleY = p.innerScaleY;
        inner->setRotation(p.innerTurn);
        for (const DisplayObject* space :
             {static_cast<const DisplayObject*>(nullptr), static_cast<const DisplayObject*>(outer.get())}) {
            // Measured once in stage space and once in outer's space, where outer's own pose must
            // drop out.
            const Rect exact = outer->getBounds(space), hull = outer->getHullBounds(space);
            SCOPED_TRACE(testing::Message() << "pose at x " << p.outerX << (space ? ", outer's space" : ", stage"));
            ASSERT_FALSE(hull.empty);
            // The tolerance grows with the coordinates, since rounding error does too: around x =
            // 5000 it is at least 5e-6, near the origin about 1e-9 plus the share of the size.
            const double tie = 1e-9 * (1 + std::abs(exact.x) + std::abs(exact.y) + exact.width + exact.height);
            EXPECT_NEAR(hull.x, exact.x, tie);
            EXPECT_NEAR(hull.y, exact.y, tie);
            EXPECT_NEAR(hull.right(), exact.right(), tie);
            EXPECT_NEAR(hull.bottom(), exact.bottom(), tie);
        }
    }
    // Inside points and those in the middle of a straight edge are no corners.
    EXPECT_LT(art->outlineHull().size(), 92u);
    // Unordered, because neither the starting corner nor the direction is promised.
    EXPECT_THAT(square->outlineHull(),
                testing::UnorderedElementsAre(Point{-5, 2}, Point{25, 2}, Point{25, 14}, Point{-5, 14}));
}

TEST(DisplayObjectTest, TheHullFollowsEditedOutlines) {
    auto s = box(0, 0, 10, 10);
    EXPECT_EQ(s->outlineHull().size(), 4u);
    // The point lies to the right of the box and becomes a fifth corner. The stored hull notices
    // the change by the number of points, so no call is needed.
    s->paths[0].points.push_back({30, 5});  // more points: made again by itself
    EXPECT_EQ(s->outlineHull().size(), 5u);
    expectRect(s->getHullBounds(s.get()), 0, 0, 30, 10);
    // The number of points stays the same, so the change cannot be noticed by counting. Code that
    // moves points in place has to call outlineChanged, or the old hull stays in use.
    s->paths[0].points.back() = {5, 40};  // moved in place: made again when told
    s->outlineChanged();
    expectRect(s->getHullBounds(s.get()), 0, 0, 10, 40);
    s->paths.push_back(Path{{{-20, -20}}});  // one more path
    // With the extra path the bounds run from -20 to 10 across and from -20 to 40 down, which is
    // 30 by 60. No call was needed here either, as the outline grew.
    expectRect(s->getHullBounds(s.get()), -20, -20, 30, 60);
    // Fewer than three distinct points, or points with no order, all count.
    auto line = box(0, 0, 0, 0);
    // Two equal points and one other span no area, so no real hull exists. The points themselves
    // must still give the bounds 1..4 by 1..3.
    line->paths[0].points = {{1, 1}, {1, 1}, {4, 3}};
    expectRect(line->getHullBounds(line.get()), 1, 1, 3, 2);
    // NaN compares false with everything and would upset the sorting of the points. Both ways of
    // measuring must leave this point out, so the bounds stay as before.
    line->paths[0].points.push_back({NAN, 2});
    expectRect(line->getBounds(line.get()), 1, 1, 3, 2);
    expectRect(line->getHullBounds(line.get()), 1, 1, 3, 2);
}

// --- tree edits ----------------------------------------------------------------

TEST(ContainerTest, ChildListEdits) {
    auto c = container();
    // d carries the same name as b, so the lookup by name below has two candidates.
    auto a = box(0, 0, 1, 1, "a"), b = box(0, 0, 1, 1, "b"), d = box(0, 0, 1, 1, "b");
    c->addChild(a);
    c->addChild(b);
    // Index 0 is the bottom of the drawing order, so this inserts below a and b.
    c->addChildAt(d, 0);
    auto names = [&] {
        std::vector<DisplayObject*> v;
        for (auto& ch : c->children()) v.push_back(ch.get());
        return v;
    };
    EXPECT_THAT(names(), ElementsAre(d.get(), a.get(), b.get()));
    EXPECT_EQ(c->getChildByName("b"), d) << "first match from the bottom";
    EXPECT_EQ(c->getChildIndex(*b), 2);
    c->setChildIndex(*b, 0);
    EXPECT_THAT(names(), ElementsAre(b.get(), d.get(), a.get()));
    // An index past the end is clamped to the top and is no error.
    c->setChildIndex(*b, 99);
    EXPECT_THAT(names(), ElementsAre(d.get(), a.get(), b.get()));
    // d is already a child here. It must be taken out of its old place first, or it would be
    // listed twice.
    c->addChild(d);  // re-adding moves to the top
    EXPECT_THAT(names(), ElementsAre(a.get(), b.get(), d.get()));
    EXPECT_EQ(c->removeChildAt(0), a);
    EXPECT_EQ(a->parent(), nullptr);
    // Positions that do not exist give a null pointer, and removing an object that is not a child
    // gives false. None of these throws, unlike the bad adds in the next test.
    EXPECT_EQ(c->removeChildAt(5), nullptr);
    EXPECT_EQ(c->getChildAt(-1), nullptr);
    EXPECT_FALSE(c->removeChild(*a));
    EXPECT_EQ(c->numChildren(), 2);
}

TEST(ContainerTest, AddingMovesFromTheOldParentAndRefusesCycles) {
    auto p1 = container(), p2 = container();
    auto child = container("child");
    p1->addChild(child);
    // An object has one parent at most, so adding it to p2 takes it out of p1 without a separate
    // remove.
    p2->addChild(child);
    EXPECT_EQ(p1->numChildren(), 0);
    EXPECT_EQ(child->parent(), p2.get());
    // p2 already holds child, so this would close a loop, and every walk up or down the tree would
    // then run forever. Adding an object to itself is the shortest such loop.
    EXPECT_THROW(child->addChild(p2), std::invalid_argument);
    EXPECT_THROW(child->addChild(child), std::invalid_argument);
    EXPECT_THROW(p1->addChild(nullptr), std::invalid_argument);
    EXPECT_TRUE(p2->contains(*child));
    // A container counts as containing itself, which lets one check cover both refused cases
    // above.
    EXPECT_TRUE(p2->contains(*p2));
    EXPECT_FALSE(child->contains(*p2));
}

TEST(ContainerTest, FindDescendantIsDepthFirst) {
    auto root = container();
    auto first = container("first");
    auto deep = box(0, 0, 1, 1, "x");
    first->addChild(deep);
    root->addChild(first);
    root->addChild(box(0, 0, 1, 1, "x"));
    // The nested "x" is found before the one directly under root, because the first child's
    // subtree is searched completely before the second child is looked at.
    EXPECT_EQ(root->findDescendant("x"), deep);
    EXPECT_EQ(root->findDescendant("nope"), nullptr);
}

// Records every stage notification as "+name" / "-name".
class StageNotificationTest : public ::testing::Test {
protected:
    std::shared_ptr<Container> tracked(const std::string& name) {
        auto c = container(name);
        watch(*c);
        return c;
    }
    // The handlers hold a plain reference: a shared pointer kept in the object's own signal would
    // keep that object alive forever. The name is read when the signal fires.
    void watch(DisplayObject& o) {
        o.onAddedToStage.connect([this, &o] { log.push_back("+" + o.name); });
        o.onRemovedFromStage.connect([this, &o] { log.push_back("-" + o.name); });
    }
    Stage stage;
    std::vector<std::string> log;
};

TEST_F(StageNotificationTest, WholeSubtreeParentFirstOnlyWhenOnStage) {
    auto a = tracked("a"), b = tracked("b"), c = tracked("c");
    a->addChild(b);
    b->addChild(c);
    EXPECT_TRUE(log.empty()) << "off-stage edits notify nobody";
    stage.root().addChild(a);
    EXPECT_THAT(log, ElementsAre("+a", "+b", "+c"));
    EXPECT_EQ(c->stage(), &stage);
    log.clear();
    auto d = tracked("d");
    // The branch is already on the stage, so only the newcomer is told. Its ancestors and its
    // sibling c must not hear it again.
    b->addChild(d);
    EXPECT_THAT(log, ElementsAre("+d"));
    log.clear();
    stage.root().removeChild(*a);
    // Parents come first on leaving as well, not children first. d follows c because it was added
    // to b later.
    EXPECT_THAT(log, ElementsAre("-a", "-b", "-c", "-d"));
    EXPECT_EQ(c->stage(), nullptr);
    log.clear();
    auto other = container();
    stage.root().addChild(other);
    // The whole subtree joins through a parent that is on the stage already. The untracked parent
    // shows that being on the stage counts, not being a direct child of the root.
    other->addChild(a);
    EXPECT_THAT(log, ElementsAre("+a", "+b", "+c", "+d"));
    log.clear();
    stage.root().addChild(a);  // moving within the stage: leaves, then joins again
    EXPECT_THAT(log, ElementsAre("-a", "-b", "-c", "-d", "+a", "+b", "+c", "+d"));
}

// The notification walks a tree that its own handlers are changing, so it must neither trust a
// child list read beforehand nor use an object that a handler has released.
TEST_F(StageNotificationTest, HandlersMayEditTheTreeDuringTheEmit) {
    auto a = tracked("a"), b = tracked("b"), c = tracked("c");
    a->addChild(b);
    a->addChild(c);
    // a's handler removes one child and adds a new one; the newcomer must
    // hear of the stage exactly once.
    auto late = tracked("late");
    // Connected after the logging handler, so "+a" is written before the edits. late joins a
    // parent that is on the stage and is told inside addChild, which puts "+late" ahead of "+b";
    // the walk must then not tell it again.
    a->onAddedToStage.connect([&] {
        a->removeChild(*c);
        a->addChild(late);
    });
    // And a handler that disconnects itself and drops its own object.
    Connection self = 0;
    // self is captured by reference because its value is known only after connect returns. When
    // the handler runs, b leaves the tree and loses its last outside owner while its own signal is
    // still firing, so the walk must keep it alive until the handler is done.
    self = b->onAddedToStage.connect([&] {
        b->onAddedToStage.disconnect(self);
        a->removeChild(*b);
        b.reset();
    });
    stage.root().addChild(a);
    // c left before it was told it had arrived, so it hears nothing at all.
    EXPECT_THAT(log, ElementsAre("+a", "+late", "+b", "-b"));
    // Only late is left: c was removed by a's handler and b by its own.
    EXPECT_EQ(a->numChildren(), 1);
}

TEST(StageLifetimeTest, TreeOutlivingItsStageIsDetachedAndJoinsTheNextOne) {
    auto a = container("a");
    auto b = container("b");
    a->addChild(b);
    int removed = 0;
    a->onRemovedFromStage.connect([&] { ++removed; });
    {
        // The inner block ends the stage's life while a, held by the test, goes on. Its parent and
        // stage pointers must be cleared, or they would point to freed memory.
        Stage first;
        first.root().addChild(a);
        EXPECT_EQ(b->stage(), &first);
    }
    EXPECT_EQ(removed, 0) << "no handlers run while a stage is destroyed";
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->stage(), nullptr);
    Stage second;
    int added = 0;
    b->onAddedToStage.connect([&] { ++added; });
    // The detached tree is in an ordinary off-stage state, so joining a new stage notifies it in
    // the usual way.
    second.root().addChild(a);
    EXPECT_EQ(added, 1);
}

TEST(StageLifetimeTest, ObjectsDyingWithTheStageMayUseItsSignalsAndTickers) {
    // A sprite owning a timer and an enter-frame hook, unhooking in its destructor.
    struct Hooked : Container {
        explicit Hooked(Stage& s) : stage(s), timer(s, 10) {
            timer.start();
            id = stage.onEnterFrame.connect([] {});
        }
        // The destructor body runs first and then the timer member is destroyed, and both still
        // reach for the stage. The stage must therefore release its tree before its signal and its
        // list of tickers go.
        ~Hooked() override { stage.onEnterFrame.disconnect(id); }
        Stage& stage;
        Timer timer;
        Connection id = 0;
    };
    auto stage = std::make_unique<Stage>();
    // The tree is the sole owner of the object, so it dies during the destruction of the stage and
    // not before.
    stage->root().addChild(std::make_shared<Hooked>(*stage));
    stage->frame(0);
    stage.reset();  // must not touch freed stage members (checked under ASan)
}

// --- clips ---------------------------------------------------------------------

TEST(ClipTest, FramesCountFromOneAndClamp) {
    Clip clip;
    clip.setTotalFrames(4);
    EXPECT_EQ(clip.currentFrame(), 1);
    struct Case {
        int go, frame;
    } cases[] = {{3, 3}, {0, 1}, {-5, 1}, {4, 4}, {9, 4}};
    for (auto c : cases) {
        clip.gotoAndStop(c.go);
        EXPECT_EQ(clip.currentFrame(), c.frame) << "goto " << c.go;
        EXPECT_FALSE(clip.isPlaying());
    }
    // Shortening the clip pulls the current frame along, from 4 to the new last frame 2.
    clip.setTotalFrames(2);
    EXPECT_EQ(clip.currentFrame(), 2);
    // A clip has at least one frame, so that frame 1 is always valid.
    clip.setTotalFrames(0);
    EXPECT_EQ(clip.totalFrames(), 1);
}

TEST(ClipTest, PlayingClipAdvancesWrapsAndRunsActions) {
    Stage stage;
    auto clip = std::make_shared<Clip>();
    clip->setTotalFrames(3);
    std::vector<int> ran;
    // f is captured by value, as each action must remember its own frame number after the loop has
    // moved on.
    for (int f = 1; f <= 3; ++f) clip->setFrameAction(f, [&ran, f](Clip&) { ran.push_back(f); });
    stage.root().addChild(clip);
    stage.frame(0);
    EXPECT_TRUE(ran.empty()) << "a stopped clip stays put";
    clip->gotoAndPlay(2);
    // A jump runs the action of its target frame at once, without waiting for the next stage
    // frame.
    EXPECT_THAT(ran, ElementsAre(2));
    // Three steps from frame 2 lead to 3, wrap to 1 and reach 2 again, and each arrival runs its
    // action once.
    for (int i = 0; i < 3; ++i) stage.frame(i);
    EXPECT_THAT(ran, ElementsAre(2, 3, 1, 2));
    clip->gotoAndStop(3);
    // The clip was stopped on frame 3, so this step neither moves it nor repeats the action.
    stage.frame(4);
    EXPECT_EQ(clip->currentFrame(), 3);
    EXPECT_THAT(ran, ElementsAre(2, 3, 1, 2, 3));
}

TEST(ClipTest, ActionsMayStopOrRemoveTheirClip) {
    // The explosion's pattern: play to the last frame, then take itself away.
    Stage stage;
    auto boom = std::make_shared<Clip>();
    boom->setTotalFrames(11);
    // The action gets its clip as an argument. Capturing the shared pointer instead would make the
    // clip own itself, and it would never be released.
    boom->setFrameAction(11, [](Clip& c) { c.parent()->removeChild(c); });
    auto sibling = std::make_shared<Clip>();
    sibling->setTotalFrames(5);
    sibling->setFrameAction(3, [](Clip& c) { c.stop(); });
    stage.root().addChild(boom);
    stage.root().addChild(sibling);
    boom->play();
    sibling->play();
    std::weak_ptr<Clip> watch = boom;
    // From here the tree is the last owner, so removeChild inside the action gives up the clip
    // while its action is still running.
    boom.reset();
    // Ten steps take the explosion from frame 1 to frame 11. The sibling needs two to reach frame
    // 3, stops there and must stay for the other eight, and the removal beside it must not disturb
    // its turn.
    for (int i = 0; i < 10; ++i) stage.frame(i);
    EXPECT_TRUE(watch.expired()) << "removed on frame 11 and released";
    EXPECT_EQ(stage.root().numChildren(), 1);
    EXPECT_EQ(sibling->currentFrame(), 3);
    EXPECT_FALSE(sibling->isPlaying());
}

TEST(ClipTest, ClipsRemovedByAnEarlierActionDoNotAdvance) {
    Stage stage;
    auto first = std::make_shared<Clip>(), second = std::make_shared<Clip>();
    first->setTotalFrames(2);
    second->setTotalFrames(2);
    // first is the lower child and advances first, so its action removes second in the same stage
    // frame, before second had its turn. A list of clips collected at the start would still
    // contain it.
    first->setFrameAction(2, [&](Clip&) { stage.root().removeChild(*second); });
    stage.root().addChild(first);
    stage.root().addChild(second);
    first->play();
    second->play();
    stage.frame(0);
    EXPECT_EQ(second->currentFrame(), 1);
}

TEST(ClipTest, GotoTheSameFrameInsideItsActionDoesNotRecurse) {
    Clip clip;
    clip.setTotalFrames(2);
    int runs = 0;
    clip.setFrameAction(2, [&](Clip& c) {
        ++runs;
        // Going to the frame the clip is already on does not run the action again; otherwise this
        // call would recurse without end.
        c.gotoAndStop(2);
    });
    clip.gotoAndPlay(2);
    EXPECT_EQ(runs, 1);
    // The stop inside the action wins over the play that led there. gotoAndPlay must start the
    // clip before running the action, not after it.
    EXPECT_FALSE(clip.isPlaying());
}

TEST(ContainerTest, AChildThatOutlivesItsContainerIsLeftWithoutAParent) {
    // An effect that holds on to a piece of a screen, as the finish burst
    // does, may ask for its parent after the screen is gone.
    auto piece = std::make_shared<Container>();
    {
        auto screen = std::make_shared<Container>();
        screen->addChild(piece);
        ASSERT_EQ(piece->parent(), screen.get());
    }
    // The parent is a plain pointer that does not keep the container alive, so the dying container
    // has to clear it in each child it leaves behind.
    EXPECT_EQ(piece->parent(), nullptr);
}

}  // namespace
}  // namespace kb
