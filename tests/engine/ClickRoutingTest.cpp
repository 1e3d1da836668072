// Click routing: which object a point hits, how a click bubbles, and what
// counts as a click.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Display.h"

namespace kb {
namespace {

using ::testing::ElementsAre;

std::shared_ptr<Shape> box(double x, double y, double w, double h) {
    auto s = std::make_shared<Shape>();
    Path p;
    p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    s->paths.push_back(p);
    return s;
}

// A screen with two overlapping buttons (each a container with a face and a
// label) and a panel underneath; every onClick appends to `clicks`.
class ClickFixture : public ::testing::Test {
protected:
    void SetUp() override {
        screen = button("screen", 0, 0, 0);
        screen->addChild(box(0, 0, 700, 525));  // the screen's own backdrop
        lower = button("lower", 100, 100, 100);
        upper = button("upper", 150, 100, 100);
        label = std::make_shared<TextField>();
        label->text = "OK";
        label->name = "label";
        upper->addChild(label);
        screen->addChild(lower);
        screen->addChild(upper);
        stage.root().addChild(screen);
    }
    std::shared_ptr<Container> button(const std::string& name, double x, double y, double size) {
        auto b = std::make_shared<Container>();
        b->name = name;
        b->x = x;
        b->y = y;
        if (size > 0) b->addChild(box(0, 0, size, size));
        b->onClick.connect([this](DisplayObject& o) { clicks.push_back(o.name); });
        return b;
    }
    Stage stage;
    std::shared_ptr<Container> screen, lower, upper;
    std::shared_ptr<TextField> label;
    std::vector<std::string> clicks;
};

TEST_F(ClickFixture, TopmostInnermostContainerIsTheTarget) {
    struct Case {
        double x, y;
        const char* target;
    } cases[] = {
        {120, 150, "lower"},   // only the lower button
        {170, 150, "upper"},   // overlap: the one added later is on top
        {160, 110, "upper"},   // on the label, which belongs to the upper button
        {20, 20, "screen"},    // the backdrop
        {260, 150, "screen"},  // beside both buttons
    };
    for (auto c : cases) {
        DisplayObject* t = stage.hitTarget(c.x, c.y);
        ASSERT_NE(t, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(t->name, c.target) << c.x << "," << c.y;
    }
    EXPECT_EQ(stage.hitTarget(800, 20), nullptr) << "outside everything";
}

TEST_F(ClickFixture, SkippedObjectsLetThePointThrough) {
    upper->visible = false;
    EXPECT_EQ(stage.hitTarget(170, 150)->name, "lower");
    upper->visible = true;
    upper->mouseEnabled = false;
    EXPECT_EQ(stage.hitTarget(170, 150)->name, "lower");
    upper->mouseEnabled = true;
    upper->children()[0]->mouseEnabled = false;  // the face; the label still takes clicks
    EXPECT_EQ(stage.hitTarget(170, 150)->name, "lower");
    EXPECT_EQ(stage.hitTarget(160, 110)->name, "upper");
}

TEST_F(ClickFixture, ChildrenAbsentFromTheFrameAreNotHit) {
    auto clip = std::make_shared<Clip>();
    clip->name = "clip";
    clip->setTotalFrames(2);
    auto onTwo = std::make_shared<Container>();
    onTwo->name = "onTwo";
    onTwo->addChild(box(0, 0, 50, 50));
    onTwo->frameFrom = onTwo->frameTo = 2;
    clip->addChild(onTwo);
    stage.root().addChild(clip);
    EXPECT_EQ(stage.hitTarget(10, 10)->name, "screen");
    clip->gotoAndStop(2);
    EXPECT_EQ(stage.hitTarget(10, 10)->name, "onTwo");
}

TEST_F(ClickFixture, MouseChildrenFalseMakesTheAncestorTheTarget) {
    auto inner = button("inner", 10, 10, 20);
    upper->addChild(inner);
    EXPECT_EQ(stage.hitTarget(165, 115)->name, "inner");
    upper->mouseChildren = false;
    EXPECT_EQ(stage.hitTarget(165, 115)->name, "upper");
    screen->mouseChildren = false;
    EXPECT_EQ(stage.hitTarget(165, 115)->name, "screen");
}

TEST_F(ClickFixture, ClickBubblesFromTheTargetThroughEveryParent) {
    std::vector<DisplayObject*> args;
    stage.root().onClick.connect([&](DisplayObject& o) { args.push_back(&o); });
    stage.click(170, 150);
    EXPECT_THAT(clicks, ElementsAre("upper", "screen"));
    EXPECT_THAT(args, ElementsAre(&stage.root())) << "each handler gets its own object";
}

TEST_F(ClickFixture, AClickIsPressAndReleaseOverTheSameTarget) {
    stage.pointerDown(170, 150);
    EXPECT_TRUE(upper->pressed);
    EXPECT_TRUE(clicks.empty());
    stage.pointerUp(120, 150);  // released over the other button
    EXPECT_FALSE(upper->pressed);
    EXPECT_TRUE(clicks.empty());

    stage.pointerDown(170, 150);
    stage.pointerUp(180, 160);  // moved, but still on the same button
    EXPECT_THAT(clicks, ElementsAre("upper", "screen"));

    clicks.clear();
    stage.pointerUp(170, 150);  // a release without a press
    EXPECT_TRUE(clicks.empty());

    stage.pointerDown(170, 150);
    screen->removeChild(*upper);  // the screen changes under the finger
    stage.pointerUp(170, 150);
    EXPECT_FALSE(upper->pressed);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(ClickFixture, HandlersMayClearTheScreenWhileTheClickBubbles) {
    // The shell's pattern: a button's handler removes the whole screen.
    upper->onClick.connect([this](DisplayObject&) {
        stage.root().removeChild(*screen);
        screen.reset();
        upper.reset();
        lower.reset();
    });
    stage.click(170, 150);
    EXPECT_THAT(clicks, ElementsAre("upper", "screen"));
    EXPECT_EQ(stage.root().numChildren(), 0);
}

}  // namespace
}  // namespace kb
