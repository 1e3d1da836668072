// The truck measures of the level tools read what the rig really does: a
// rig pulled apart or pushed together by hand, or a slide dragged past its
// travel, reads as such, frame by frame; a truck turned onto its roof
// counts one roof episode, and the flip watch tells episodes, righting,
// roof driving and stuck runs apart; the view measure counts each covered
// part of the truck once and sees through what is drawn in no colour; the
// buried measure reads how far the drawn chassis lies inside the ground;
// the test ground puts the truck where it is asked to.
#include "autopilot/Measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "autopilot/HeadlessLevel.h"

namespace kb::autopilot {
namespace {

/// Level 1 with its truck built, before the truck has moved much.
class RigWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2000 && !run.truck(); ++i) run.tick({});
        ASSERT_NE(run.truck(), nullptr);
        truck = run.truck();
        rest = restWheelSpacing(*truck, run.game().world_scale);
        ASSERT_GT(rest, 0);
    }

    /// Puts the front wheel `distance` metres from the rear one, along the chassis.
    void spaceWheels(double distance) {
        b2Body* back = truck->backWheel;
        const b2Vec2 along = truck->bodyB->GetWorldVector(b2Vec2(1, 0));
        truck->frontWheel->SetTransform(back->GetPosition() + static_cast<float>(distance) * along, 0);
    }

    HeadlessLevel run{1};
    Truck* truck = nullptr;
    double rest = 0;
};

TEST_F(RigWatchTest, RestSpacingIsWhereTheWheelsWereBuilt) {
    // The wheels have barely moved since the build: the measure agrees with
    // the bodies, whatever the template's numbers are.
    const double d = (truck->frontWheel->GetPosition() - truck->backWheel->GetPosition()).Length();
    EXPECT_NEAR(d / rest, 1.0, 0.03);
}

TEST_F(RigWatchTest, SpacingPulledApartAndPushedTogetherByHand) {
    const double radii = wheelRadius(truck->frontWheel) + wheelRadius(truck->backWheel);
    struct Case {
        double spacing;  // fraction of rest
        bool outside3, outside7;
    };
    const Case cases[] = {
        {1.00, false, false}, {1.02, false, false}, {1.05, true, false},
        {0.95, true, false},  {1.10, true, true},   {0.90, true, true},
    };
    for (const Case& c : cases) {
        RigWatch watch(rest);
        spaceWheels(c.spacing * rest);
        watch.observe(*truck, 7);
        SCOPED_TRACE(c.spacing);
        EXPECT_NEAR(watch.f.low, c.spacing, 1e-4);
        EXPECT_NEAR(watch.f.high, c.spacing, 1e-4);
        EXPECT_EQ(watch.f.lowFrame, 7);
        EXPECT_EQ(watch.f.outside3, c.outside3 ? 1 : 0);
        EXPECT_EQ(watch.f.outside7, c.outside7 ? 1 : 0);
        EXPECT_EQ(watch.f.overlapFrames, radii > c.spacing * rest ? 1 : 0);
    }

    // Tyres pushed into each other by 0.1 m: one overlapping frame, that deep,
    // and the worst frames of a run of three are the ones that were worst.
    RigWatch watch(rest);
    spaceWheels(rest);
    watch.observe(*truck, 1);
    spaceWheels(radii - 0.1);
    watch.observe(*truck, 2);
    spaceWheels(1.2 * rest);
    watch.observe(*truck, 3);
    EXPECT_EQ(watch.f.frames, 3);
    EXPECT_EQ(watch.f.overlapFrames, 1);
    EXPECT_NEAR(watch.f.deepestOverlap, 0.1, 1e-4);
    EXPECT_EQ(watch.f.deepestOverlapFrame, 2);
    EXPECT_EQ(watch.f.lowFrame, 2);
    EXPECT_EQ(watch.f.highFrame, 3);
    EXPECT_NEAR(watch.f.high, 1.2, 1e-4);
}

TEST_F(RigWatchTest, SlideDraggedPastItsTravel) {
    b2PrismaticJoint* slide = truck->jointRoataSpate;
    const double before = slide->GetJointTranslation();
    b2Body* rod = slide->GetBodyB();
    const b2Vec2 axis = slide->GetBodyA()->GetWorldVector(slide->GetLocalAxisA());
    const double upper = slide->GetUpperLimit();
    const double push = upper - before + 0.05;  // 5 cm beyond the end of the travel
    rod->SetTransform(rod->GetPosition() + static_cast<float>(push) * axis, rod->GetAngle());

    RigWatch watch(rest);
    watch.observe(*truck, 12);
    EXPECT_NEAR(watch.f.slideHigh[0], upper + 0.05, 1e-3);
    EXPECT_NEAR(watch.f.slideWorst, 0.05, 1e-3);
    EXPECT_EQ(watch.f.slideWorstFrame, 12);
    EXPECT_EQ(watch.f.slideOutside, 1);
    EXPECT_DOUBLE_EQ(watch.f.upperLimit, upper);
}

TEST_F(RigWatchTest, TruckTurnedOntoItsRoofCountsOneRoofEpisode) {
    // Every part of the rig turned half round the chassis and lifted a
    // metre, as if it had rolled over a crest.
    const b2Vec2 c = truck->bodyB->GetPosition();
    const b2Rot half(static_cast<float>(M_PI));
    for (b2Body* b = run.game()._world->GetBodyList(); b; b = b->GetNext()) {
        const BodySprite* s = recordOf(b);
        if (!s || (s->name != "Masina" && s->name != "Roata" && s->name != "Suspensie")) continue;
        const b2Vec2 p = c + b2Mul(half, b->GetPosition() - c) - b2Vec2(0, 1);
        b->SetTransform(p, b->GetAngle() + static_cast<float>(M_PI));
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAngularVelocity(0);
    }
    FlipWatch watch;
    for (int i = 0; i < 90; ++i) {
        watch.observe(tiltFromUpright(*truck), truck->bodyB->GetPosition().x, false, run.frame());
        run.tick({});
        ASSERT_NE(run.truck(), nullptr);
    }
    watch.finish(false);
    EXPECT_EQ(watch.f.episodes, 1);
    EXPECT_GE(watch.f.longestEpisode, 1);
    EXPECT_EQ(watch.f.roofDrive, 0) << "no pedal was held";
}

/// Feeds a watch tilts (degrees), one a frame from frame 1, at x = frame / 10,
/// driven by the engine (a pedal held with a tyre down) or not.
FlipFigures watchTilts(const std::vector<double>& tilts, bool driven = false, bool won = false) {
    FlipWatch watch;
    int64_t frame = 0;
    for (double t : tilts) {
        ++frame;
        watch.observe(t, static_cast<double>(frame) / 10, driven, frame);
    }
    watch.finish(won);
    return watch.f;
}

std::vector<double> repeated(double tilt, int frames) { return std::vector<double>(static_cast<size_t>(frames), tilt); }

std::vector<double> joined(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FlipWatchTest, EpisodesEndOnlyBackOnTheWheels) {
    struct Case {
        const char* what;
        std::vector<double> tilts;
        int episodes, recovered;
        int64_t longest;
    };
    const Case cases[] = {
        {"over and back", {0, 140, 150, 30}, 1, 1, 2},
        {"a dip to the side is the same episode", {0, 140, 90, 140, 30}, 1, 1, 3},
        {"twice over", {140, 30, 140, 30}, 2, 2, 1},
        {"never back: the episode lasts to the end", {0, 0, 170, 170, 170}, 1, 0, 3},
        {"on its side is not the roof", repeated(120, 10), 0, 0, 0},
        {"exactly 135 is not the roof", {135, 135, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FlipFigures f = watchTilts(c.tilts);
        EXPECT_EQ(f.episodes, c.episodes);
        EXPECT_EQ(f.recovered, c.recovered);
        EXPECT_EQ(f.longestEpisode, c.longest);
    }
}

TEST(FlipWatchTest, StuckIsMoreThanFiveSecondsBeyondTheSide) {
    EXPECT_FALSE(watchTilts(joined({{0}, repeated(110, 150), {0}})).stuck);
    const FlipFigures f = watchTilts(joined({{0}, repeated(110, 80), repeated(170, 71), {0}}));
    EXPECT_TRUE(f.stuck);
    EXPECT_EQ(f.longestBeyondSide, 151);
    EXPECT_EQ(f.longestBeyondSideFrom, 2);
}

TEST(FlipWatchTest, TheLongestStretchBeyondTheSideCountsTheKeysHeldInIt) {
    FlipWatch watch;
    int64_t frame = 0;
    auto feed = [&](double tilt, int frames, bool tilting, bool pedal) {
        for (int i = 0; i < frames; ++i) watch.observe(tilt, 0, false, ++frame, tilting, pedal);
    };
    feed(0, 1, true, true);     // upright: not counted
    feed(110, 40, true, true);  // the long stretch: tilting, then not
    feed(170, 120, false, true);
    feed(0, 5, false, false);
    feed(120, 30, true, true);  // a shorter one later leaves it as it was
    EXPECT_EQ(watch.f.longestBeyondSide, 160);
    EXPECT_EQ(watch.f.longestBeyondSideTilting, 40);
    EXPECT_EQ(watch.f.longestBeyondSidePedal, 160);
}

TEST(FlipWatchTest, RoofDrivingCountsOnlyDrivenBeyondTheRoof) {
    // 20 frames beyond 135 at 0.1 m a frame: 2 m driven, none sliding.
    const auto tilts = joined({{0}, repeated(160, 20), repeated(100, 10), {0}});
    EXPECT_NEAR(watchTilts(tilts, true).worstRoofDrive, 2.0, 1e-9);
    EXPECT_NEAR(watchTilts(tilts, true).roofDrive, 2.0, 1e-9);
    EXPECT_EQ(watchTilts(tilts, false).roofDrive, 0);
}

TEST(FlipWatchTest, WinOnTheRoof) {
    EXPECT_TRUE(watchTilts({0, 150}, false, true).roofWin);
    EXPECT_FALSE(watchTilts({150, 0}, false, true).roofWin);
    EXPECT_FALSE(watchTilts({0, 150}, false, false).roofWin);
}

TEST(ViewMeasureTest, CoveredAreaCountsOverlapsOnce) {
    const Rect box = Rect::of(0, 0, 10, 10);
    struct Case {
        const char* what;
        std::vector<Rect> cover;
        double area;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"apart from the box", {Rect::of(20, 0, 5, 5)}, 0},
        {"half", {Rect::of(-5, -5, 10, 20)}, 50},
        {"two overlapping bars", {Rect::of(0, 0, 6, 2), Rect::of(4, 0, 6, 2)}, 20},
        {"one inside another", {Rect::of(1, 1, 8, 8), Rect::of(2, 2, 2, 2)}, 64},
        {"all of it and more", {Rect::of(-1, -1, 12, 12), Rect::of(3, 3, 1, 1)}, 100},
        {"an empty box covers nothing", {Rect{}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(coveredArea(box, c.cover), c.area, 1e-9);
    }
}

TEST(ViewMeasureTest, DrawnBoxesSeeThroughWhatIsDrawnInNoColour) {
    Stage stage;
    auto layer = std::make_shared<Container>();
    layer->x = 100;
    stage.root().addChild(layer);
    auto shape = [](double x, double w, Color fill, double strokeWidth = 0) {
        auto s = std::make_shared<Shape>();
        Path p;
        p.points = {{x, 0}, {x + w, 0}, {x + w, 10}, {x, 10}};
        p.filled = true;
        p.fill = fill;
        p.strokeWidth = strokeWidth;
        p.stroke = Color{0, 0, 0, 255};
        s->paths.push_back(p);
        return s;
    };
    layer->addChild(shape(0, 20, Color{255, 0, 0, 255}));  // a bar
    layer->addChild(shape(-100, 700, Color{0, 0, 0, 0}));  // a see-through catcher over everything
    layer->addChild(shape(40, 10, Color{0, 0, 0, 0}, 2));  // only an outline: drawn
    auto hidden = shape(60, 10, Color{255, 0, 0, 255});
    hidden->visible = false;
    layer->addChild(hidden);
    auto faded = std::make_shared<Container>();
    faded->alpha = 0;
    faded->addChild(shape(80, 10, Color{255, 0, 0, 255}));
    layer->addChild(faded);

    std::vector<Rect> boxes;
    drawnBoxes(*layer, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[0].x, 100);
    EXPECT_DOUBLE_EQ(boxes[0].width, 20);
    EXPECT_DOUBLE_EQ(boxes[1].x, 140);
}

TEST_F(RigWatchTest, ChassisArtPushedIntoTheGroundReadsHowDeep) {
    Main& g = run.game();
    const GroundProfile ground(*g._world);
    std::vector<b2Vec2> points, scratch;
    outlinePoints(*truck->chassis, *g.levelContainer, g.world_scale, 0.05, points);
    ASSERT_FALSE(points.empty());
    EXPECT_LT(chassisArtDepth(g, *truck, ground, scratch), 0.05) << "the truck starts above the ground";

    // The lowest drawn point put half a metre under the flat ground below it.
    const b2Vec2 lowest =
        *std::max_element(points.begin(), points.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.y < b.y; });
    const std::optional<double> top = ground.top(lowest.x);
    ASSERT_TRUE(top.has_value());
    truck->chassis->y += (*top + 0.5 - lowest.y) * g.world_scale;
    EXPECT_NEAR(chassisArtDepth(g, *truck, ground, scratch), 0.5, 0.02);
}

/// A terrain strip from (x0, y) to (x1, y), 0.2 m thick below y; or, turned
/// upright, a wall.
b2Body* strip(b2World& world, const std::shared_ptr<BodySprite>& terrain, double x0, double x1, double y,
              bool wall = false) {
    b2BodyDef def;
    def.userData.pointer = reinterpret_cast<uintptr_t>(terrain.get());
    b2Body* b = world.CreateBody(&def);
    b2PolygonShape box;
    const auto half = static_cast<float>((x1 - x0) / 2);
    if (wall)
        box.SetAsBox(0.1f, half, b2Vec2(static_cast<float>(x0), static_cast<float>(y) + half), 0);
    else
        box.SetAsBox(half, 0.1f, b2Vec2(static_cast<float>(x0) + half, static_cast<float>(y) + 0.1f), 0);
    b->CreateFixture(&box, 0);
    return b;
}

TEST(GroundProfileTest, DepthIsTheDistanceToTheGroundsOutline) {
    b2World world(b2Vec2(0, 10));
    auto terrain = std::make_shared<BodySprite>();
    terrain->name = "terrain";
    auto other = std::make_shared<BodySprite>();
    other->name = "platforma";
    strip(world, terrain, 0, 10, 5);         // ground, its top at y 5
    strip(world, terrain, 14, 30, 5);        // after a chasm from 10 to 14
    strip(world, terrain, 14, 20, 5, true);  // the chasm's far wall, from y 5 down
    b2BodyDef def;
    def.userData.pointer = reinterpret_cast<uintptr_t>(other.get());
    b2PolygonShape box;
    box.SetAsBox(1, 0.1f, b2Vec2(5, 3), 0);
    world.CreateBody(&def)->CreateFixture(&box, 0);  // a platform over the ground: not ground

    const GroundProfile ground(world);
    struct Case {
        const char* what;
        double x, y, depth;
    };
    const Case cases[] = {
        {"above the ground", 5, 4.9, 0},
        {"under the platform, above the ground", 5, 3.5, 0},
        {"0.3 m under the top", 5, 5.3, 0.3},
        {"in the chasm", 12, 6, 0},
        {"beside the chasm's near side", 9.9, 6, 0.1},
        {"deep down, nearer the side than the top", 8, 100, 2},
        {"under the far ground", 14.5, 5.4, 0.4},
        {"the wall's end is no top", 13.95, 6, 0},
        {"beyond the level", 40, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(ground.depth(c.x, c.y), c.depth, 0.025);
    }
    EXPECT_FALSE(ground.top(12).has_value());
    EXPECT_NEAR(ground.top(3).value_or(0), 5, 0.001);
}

TEST(TruckBenchTest, PlacesTheTruckTurnedAndClearOfItsGround) {
    struct Case {
        double slope, tilt, clearance;
    };
    for (const Case c : {Case{0, 0, 1}, Case{0, 180, 0.5}, Case{20, -90, 0.02}, Case{-20, 90, 0.3}}) {
        SCOPED_TRACE(testing::Message() << "slope " << c.slope << ", tilt " << c.tilt);
        TruckBench bench(c.slope);
        bench.place(5, c.tilt, c.clearance);
        EXPECT_NEAR(bench.tilt(), std::abs(c.tilt), 0.01);
        EXPECT_NEAR(bench.truck().bodyB->GetPosition().x, 5, 1e-3);
        // It falls the clearance and comes to lie on the test ground.
        bool touched = false;
        for (int f = 0; f < 60 && !touched; ++f) {
            bench.tick({});
            for (b2Body* b : bench.rig()) touched = touched || touchesGround(b);
        }
        EXPECT_TRUE(touched);
        double lowest = -1e9;
        for (b2Body* b : bench.rig()) lowest = std::max(lowest, static_cast<double>(b->GetPosition().y));
        EXPECT_LT(lowest, bench.groundTop(bench.truck().bodyB->GetPosition().x) + 0.1) << "nothing fell through";
    }
}

}  // namespace
}  // namespace kb::autopilot
