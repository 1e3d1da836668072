// The level builder: the table build (draw_box and the prop path) and the
// marker scan with the enemy-marker removal, on a bare level of the game's
// own catalogue.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "enemy_fixture.h"
#include "game/level/Platforms.h"
#include "game/vehicles/Enemy.h"

namespace kb {
namespace {

using testing::MiniLevel;
constexpr double kPi = std::numbers::pi;

// Copies the world's body list into creation order, so index i is the i-th body built. The
// pointers belong to the world and die with it.
std::vector<b2Body*> bodies(b2World& world) {
    std::vector<b2Body*> out;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) out.push_back(b);
    std::reverse(out.begin(), out.end());  // Box2D lists the newest first
    return out;
}

// Matches on the record's name and skips bodies without a record. Creation order is kept, and an
// unknown name gives an empty list.
std::vector<b2Body*> bodiesNamed(b2World& world, const std::string& name) {
    std::vector<b2Body*> out;
    for (b2Body* b : bodies(world))
        if (recordOf(b) && recordOf(b)->name == name) out.push_back(b);
    return out;
}

/// The fixture's box in world coordinates, without Box2D's skin.
b2AABB box(b2Body* body) {
    b2AABB aabb;
    const b2Shape* shape = body->GetFixtureList()->GetShape();
    shape->ComputeAABB(&aabb, body->GetTransform(), 0);
    // For polygons ComputeAABB grows the box by the shape's radius, 0.01 m by default, so a 0.2 m
    // side would measure 0.22. A circle's radius is its real size and stays in.
    const b2Vec2 skin(shape->m_radius, shape->m_radius);
    if (shape->GetType() == b2Shape::e_polygon) {
        aabb.lowerBound += skin;
        aabb.upperBound -= skin;
    }
    return aabb;
}

bool inContainer(Container& c, const BodySprite* s) {
    for (int i = 0; i < c.numChildren(); ++i)
        if (c.getChildAt(i).get() == s) return true;
    return false;
}

// gtest makes a new fixture, and so a new level and world, for each test. The scale is 1, so level
// pixels and stage pixels agree while the container is not moved; 30 pixels are a metre.
class BuilderTest : public ::testing::Test {
protected:
    BuilderTest() : level(MiniLevel::GameArt{}, 1.0) {}
    Main& game() { return *level.game; }
    // Fetched anew on each call, so it follows when a test swaps _world. There must be a world at
    // that moment, as the pointer is dereferenced.
    b2World& world() { return *level.world(); }
    MiniLevel level;
};

// --- table-built bodies -------------------------------------------------------

struct BoxCase {
    // Used as the test's name suffix, because name itself may hold characters that gtest does not
    // accept there.
    const char* what;
    std::string name;
    bool sensor;
    b2BodyType type;
    bool hasRecord;
    bool shown;  ///< the record is a catalogue sprite in the level container
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.what; }

class DrawBoxTest : public BuilderTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(DrawBoxTest, BuildsOneStaticBoxWithTheBuildersMaterial) {
    const BoxCase& c = GetParam();
    // The angle comes to 0 here, and the sizes are half-extents: 1.5 and 0.1 describe a box of 3
    // by 0.2 m.
    b2Body* body = game().draw_box(world(), 2.5, 4.0, 1.5, 0.1, -kPi / 2 + kPi / 2, c.name, c.sensor);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), c.type);
    // Place and turn are baked into the polygon's vertices, so the body itself stays at the origin
    // with angle 0. Code that wants the box's position has to ask the shape.
    EXPECT_EQ(body->GetPosition(), b2Vec2(0, 0));
    EXPECT_EQ(body->GetAngle(), 0);
    b2Fixture* f = body->GetFixtureList();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNext(), nullptr);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0.3f);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.2f);
    EXPECT_FLOAT_EQ(f->GetDensity(), 0);
    EXPECT_EQ(f->IsSensor(), c.sensor);
    BodySprite* record = recordOf(body);
    ASSERT_EQ(record != nullptr, c.hasRecord);
    if (record) {
        EXPECT_EQ(record->name, c.name);
        EXPECT_EQ(inContainer(level.container(), record), c.shown);
        EXPECT_EQ(record->parent() != nullptr, c.shown);
    }
    // Table-built bodies are never followed by their sprites.
    EXPECT_TRUE(game().dinamicObjects.empty());
}

// Records start at three characters: "ab" has none, "abc" has one. Terrain, death, finish and
// box_tile carry a name without being drawn, and "d" is the dynamic one.
INSTANTIATE_TEST_SUITE_P(Names, DrawBoxTest,
                         ::testing::Values(BoxCase{"terrain", "terrain", false, b2_staticBody, true, false},
                                           BoxCase{"death_sensor", "death", true, b2_staticBody, true, false},
                                           BoxCase{"death_solid", "death", false, b2_staticBody, true, false},
                                           BoxCase{"finish", "finish", true, b2_staticBody, true, false},
                                           BoxCase{"box_tile", "box_tile", false, b2_staticBody, true, false},
                                           BoxCase{"d_is_dynamic", "d", false, b2_dynamicBody, false, false},
                                           BoxCase{"empty_name", "", true, b2_staticBody, false, false},
                                           BoxCase{"control_character", "\x13", false, b2_staticBody, false, false},
                                           BoxCase{"two_characters", "ab", true, b2_staticBody, false, false},
                                           BoxCase{"three_characters", "abc", false, b2_staticBody, true, false},
                                           BoxCase{"Box", "Box", true, b2_staticBody, true, true},
                                           BoxCase{"Key", "Key", false, b2_staticBody, true, true},
                                           BoxCase{"bani", "bani", false, b2_staticBody, true, true}),
                         [](const auto& p) { return std::string(p.param.what); });

struct GeometryCase {
    const char* what;
    double rotation;      ///< the record's rotation
    double spanX, spanY;  ///< expected world-box size for width 1.5, height 0.1
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.what; }

class RecordGeometryTest : public BuilderTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(RecordGeometryTest, TheBoxLiesAsTheRecordsAxesSay) {
    const GeometryCase& c = GetParam();
    LevelRecord r;
    r.x = 10;
    r.y = 5;
    r.width = 1.5;
    r.height = 0.1;
    r.rotation = c.rotation;
    r.name = "terrain";
    level.levels.setLevel(3, {r});
    // constructLevel looks the table up by currentLevel, so this must be set before the call and
    // match the number given to setLevel.
    game().currentLevel = 3;
    game().constructLevel(world());
    ASSERT_EQ(world().GetBodyCount(), 1);
    const b2AABB b = box(world().GetBodyList());
    EXPECT_NEAR(b.GetCenter().x, 10, 1e-4);
    EXPECT_NEAR(b.GetCenter().y, 5, 1e-4);
    EXPECT_NEAR(b.upperBound.x - b.lowerBound.x, c.spanX, 1e-3);
    EXPECT_NEAR(b.upperBound.y - b.lowerBound.y, c.spanY, 1e-3);
}

// A record's rotation is a quarter turn away from the box's: at -pi/2 the width lies along x, at 0
// along y. At -pi/4 both axes are at 45 degrees and the side of the bounds is 2 * (1.5 + 0.1) /
// sqrt(2), about 2.263.
INSTANTIATE_TEST_SUITE_P(Rotations, RecordGeometryTest,
                         ::testing::Values(GeometryCase{"minus_half_pi_width_along_x", -kPi / 2, 3.0, 0.2},
                                           GeometryCase{"three_half_pi_width_along_x", 3 * kPi / 2, 3.0, 0.2},
                                           GeometryCase{"zero_width_along_y", 0, 0.2, 3.0},
                                           GeometryCase{"pi_width_along_y", kPi, 0.2, 3.0},
                                           GeometryCase{"quarter_turn_off_level", -kPi / 4,
                                                        (1.5 + 0.1) * std::sqrt(2.0), (1.5 + 0.1) * std::sqrt(2.0)}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(BuilderTest, ABoxSpriteStandsUnrotatedAtTheCentreWhileItsBoxIsTurned) {
    b2Body* body = game().draw_box(world(), 3, 2, 0.5, 0.25, 0.5 + kPi / 2, "Box", true);
    BodySprite* sprite = recordOf(body);
    ASSERT_NE(sprite, nullptr);
    EXPECT_DOUBLE_EQ(sprite->x, 90);
    EXPECT_DOUBLE_EQ(sprite->y, 60);
    EXPECT_DOUBLE_EQ(sprite->rotation(), 0);
    // Natural size: the catalogue's.
    auto natural = level.catalogue.create("Box");
    EXPECT_DOUBLE_EQ(sprite->width(), natural->width());
    // The polygon's first edge runs along the box's first axis, at 0.5 + pi/2.
    auto* poly = static_cast<b2PolygonShape*>(body->GetFixtureList()->GetShape());
    ASSERT_EQ(poly->m_count, 4);
    const b2Vec2 edge = poly->m_vertices[1] - poly->m_vertices[0];
    const double edgeAngle = std::atan2(edge.y, edge.x);
    const double expected = 0.5 + kPi / 2;
    // The remainder by a quarter turn is 0 for whichever of the box's four edges comes first, so
    // the check does not depend on where the vertex list starts.
    EXPECT_NEAR(std::remainder(edgeAngle - expected, kPi / 2), 0, 1e-5);
    EXPECT_NEAR(poly->m_centroid.x, 3, 1e-5);
    EXPECT_NEAR(poly->m_centroid.y, 2, 1e-5);
}

TEST_F(BuilderTest, TheSmallestBoxesATableMayHoldBuildAndStep) {
    // 0.001 m is the least the loader takes; a prop of that size (density 1)
    // must not trip the physics engine's area check when it gets its mass.
    ASSERT_NE(game().draw_box(world(), 1, 1, 0.001, 0.001, 0, "d", false), nullptr);
    // Half-extents of 0.001 make an area of 0.002 * 0.002 = 4e-6, still above the float epsilon of
    // about 1.2e-7 that Box2D asserts on. The result is not checked because a prop returns null
    // even when it is built.
    game().draw_box(world(), 2, 1, 0.001, 0.001, 0, "om", true);
    ASSERT_EQ(world().GetBodyCount(), 2);
    EXPECT_GT(world().GetBodyList()->GetMass(), 0);  // the prop, newest first
    for (int i = 0; i < 3; ++i) level.step();
}

// --- prop bodies --------------------------------------------------------------

class PropTest : public BuilderTest, public ::testing::WithParamInterface<std::string> {};

// A prop's record is read crosswise: h is the half-extent along x and w the one along y. The
// body's origin is the corner with the smallest x and y: for (20, 3), w 0.6 and h 0.3 it is (19.7,
// 2.4), and the box reaches to (20.3, 3.6).
TEST_P(PropTest, IsASleepingDynamicSensorWithAThirdSizeSprite) {
    const std::string name = GetParam();
    const double x = 20, y = 3, w = 0.6, h = 0.3;
    // Solid in the record, turned: neither is used.
    EXPECT_EQ(game().draw_box(world(), x, y, w, h, 1.0, name, false), nullptr);
    ASSERT_EQ(world().GetBodyCount(), 1);
    b2Body* body = world().GetBodyList();
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // Its sensor fixture can rest on nothing, so awake it would drop under gravity. Asleep, the
    // step leaves it where it was placed.
    EXPECT_FALSE(body->IsAwake());
    EXPECT_TRUE(body->IsSleepingAllowed());
    EXPECT_NEAR(body->GetPosition().x, x - h, 1e-5);
    EXPECT_NEAR(body->GetPosition().y, y - w, 1e-5);
    EXPECT_EQ(body->GetAngle(), 0);
    b2Fixture* f = body->GetFixtureList();
    EXPECT_TRUE(f->IsSensor());
    EXPECT_FLOAT_EQ(f->GetDensity(), 1);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.2f);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0);
    // Half-extent h along x, w along y, centred on (x, y).
    const b2AABB b = box(body);
    EXPECT_NEAR(b.lowerBound.x, x - h, 1e-4);
    EXPECT_NEAR(b.upperBound.x, x + h, 1e-4);
    EXPECT_NEAR(b.lowerBound.y, y - w, 1e-4);
    EXPECT_NEAR(b.upperBound.y, y + w, 1e-4);

    BodySprite* sprite = recordOf(body);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name, name);
    EXPECT_TRUE(inContainer(level.container(), sprite));
    auto natural = level.catalogue.create(name);
    EXPECT_NEAR(sprite->width(), natural->width() / 3, 1e-9);
    EXPECT_NEAR(sprite->height(), natural->height() / 3, 1e-9);
    ASSERT_EQ(game().dinamicObjects.size(), 1u);
    EXPECT_EQ(game().dinamicObjects[0], body);

    // The sprite follows the body's origin, not its centre.
    level.syncSprites();
    EXPECT_NEAR(sprite->x, (x - h) * 30, 1e-3);
    EXPECT_NEAR(sprite->y, (y - w) * 30, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Names, PropTest, ::testing::Values("bile", "om", "fruct", "salata", "viata"));

TEST_F(BuilderTest, APropsHalvesFollowTheRecordNotTheSprite) {
    // Two fruits of different record sizes: the same sprite, different boxes.
    game().draw_box(world(), 5, 5, 0.2, 0.4, 0, "fruct", true);
    game().draw_box(world(), 9, 5, 0.5, 0.1, 0, "fruct", true);
    auto all = bodies(world());
    ASSERT_EQ(all.size(), 2u);
    const b2AABB a = box(all[0]), b = box(all[1]);
    // The first fruit, with w 0.2 and h 0.4, is 2 * 0.4 = 0.8 along x and 2 * 0.2 = 0.4 along y;
    // the second, with 0.5 and 0.1, is 0.2 by 1.0.
    EXPECT_NEAR(a.upperBound.x - a.lowerBound.x, 0.8, 1e-4);
    EXPECT_NEAR(a.upperBound.y - a.lowerBound.y, 0.4, 1e-4);
    EXPECT_NEAR(b.upperBound.x - b.lowerBound.x, 0.2, 1e-4);
    EXPECT_NEAR(b.upperBound.y - b.lowerBound.y, 1.0, 1e-4);
    EXPECT_NEAR(recordOf(all[0])->width(), recordOf(all[1])->width(), 1e-9);
}

// --- constructLevel -------------------------------------------------------------

LevelRecord rec(const std::string& name, double x, std::optional<bool> sensor = std::nullopt,
                const std::string& type = "rectangle") {
    // A 1 m square centred on (x, 4). With equal half-extents a swap of width and height would not
    // show, so the geometry test fills its own record. A sensor left out stays distinct from
    // false.
    LevelRecord r;
    r.x = x;
    r.y = 4;
    r.width = 0.5;
    r.height = 0.5;
    r.rotation = 0;
    r.name = name;
    r.type = type;
    r.sensor = sensor;
    return r;
}

TEST_F(BuilderTest, ConstructLevelBuildsEveryRectangleInTableOrder) {
    LevelRecord withMaterial = rec("terrain", 1);
    withMaterial.f = 1;
    withMaterial.d = 1;
    withMaterial.rest = 0;
    withMaterial.sensor = false;
    level.levels.setLevel(
        2, {withMaterial, rec("death", 2, true), rec("terrain", 3, std::nullopt, "circle"), rec("Box", 4, true),
            rec("fruct", 5, false), rec("Key", 6), rec("", 7, true), rec("finish", 8, false)});
    game().currentLevel = 2;
    game().constructLevel(world());
    auto all = bodies(world());
    ASSERT_EQ(all.size(), 7u);  // the circle is skipped
    const std::vector<double> xs = {1, 2, 4, 5, 6, 7, 8};
    // The box's centre is compared, not the body's position: static table bodies sit at the origin
    // and the prop at its corner, but the boxes of both are centred on the record's x.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(box(all[i]).GetCenter().x, xs[i], 1e-4) << i;
    // f, d and rest are carried, never applied.
    EXPECT_FLOAT_EQ(all[0]->GetFixtureList()->GetRestitution(), 0.3f);
    EXPECT_FLOAT_EQ(all[0]->GetFixtureList()->GetDensity(), 0);
    EXPECT_FALSE(all[0]->GetFixtureList()->IsSensor());
    EXPECT_TRUE(all[1]->GetFixtureList()->IsSensor());
    EXPECT_FALSE(all[6]->GetFixtureList()->IsSensor());
    // Drawing order: the table's sprites in record order.
    Container& c = level.container();
    ASSERT_EQ(c.numChildren(), 3);
    EXPECT_EQ(c.getChildAt(0)->name, "Box");
    EXPECT_EQ(c.getChildAt(1)->name, "fruct");
    EXPECT_EQ(c.getChildAt(2)->name, "Key");
}

TEST_F(BuilderTest, ConstructLevelOfALevelOutsideTheTablesBuildsNothing) {
    // Level 1 is filled so that a number wrongly mapped onto it would show up as a body.
    level.levels.setLevel(1, {rec("terrain", 1)});
    // currentLevel is a double. 2.5 names no level, and turning 1e12 or NaN into an int is
    // undefined in C++, so the value has to be tested before it is converted.
    for (double n : {0.0, 16.0, 2.5, -1.0, 1e12, std::nan("")}) {
        game().currentLevel = n;
        game().constructLevel(world());
        EXPECT_EQ(world().GetBodyCount(), 0) << n;
    }
}

TEST_F(BuilderTest, ARestartedLevelBuildsTheSameGeometry) {
    level.levels.setLevel(1, {rec("terrain", 1), rec("death", 2, true), rec("om", 3)});
    game().currentLevel = 1;
    game().constructLevel(world());
    std::vector<float> first;
    for (b2Body* b : bodies(world())) first.push_back(box(b).GetCenter().x);
    // Destroying the old world frees its bodies. dinamicObjects still points at the one for "om",
    // so it is emptied before anything can follow that pointer.
    game()._world = std::make_unique<b2World>(b2Vec2(0, 12));
    game().dinamicObjects.clear();
    game().constructLevel(world());
    std::vector<float> second;
    for (b2Body* b : bodies(world())) second.push_back(box(b).GetCenter().x);
    EXPECT_EQ(first, second);
}

// --- the marker scan ------------------------------------------------------------

/// Level graphics with every kind of marker, made through the catalogue the
/// way level files make them.
const char* kMarkers = R"({"symbols": {"MarkerLevel": {"items": [
  {"name": "pozitieEnemy", "x": 90, "y": 150, "rotation": 30, "rect": [-12, -12, 24, 24]},
  {"name": "platformaX", "x": 300, "y": 120, "rect": [-30, -6, 60, 12]},
  {"name": "platformaY15", "x": 420, "y": 100, "rect": [-45, -6, 90, 12]},
  {"name": "platformaDir1", "x": 510, "y": 100, "rect": [-10, -30, 20, 60]},
  {"name": "platformaDir2", "x": 240, "y": 100, "rect": [-10, -30, 20, 60]},
  {"name": "pozitieViata", "x": 600, "y": 150, "rect": [-12, -12, 24, 24]},
  {"name": "pozitieBile", "x": 660, "y": 150, "rect": [-13.5, -9, 27, 18]},
  {"name": "pozitieEnemy", "x": 700, "y": 150, "rotation": -45, "rect": [-12, -12, 24, 24]},
  {"name": "pozitieEnemy", "x": 760, "y": 150, "rect": [-12, -12, 24, 24]},
  {"group": [{"name": "pozitieEnemy", "x": 5, "y": 5, "rect": [0, 0, 10, 10]},
             {"name": "platformaX20", "x": 5, "y": 5, "rect": [0, 0, 10, 10]}], "name": "holder", "x": 800, "y": 100},
  {"name": "platformaDir12", "x": 820, "y": 100, "rect": [0, 0, 10, 10]},
  {"name": "platformax5", "x": 840, "y": 100, "rect": [0, 0, 10, 10]},
  {"name": "bg", "rect": [0, 0, 900, 240]},
  {"name": "pozitieEnemy", "x": 880, "y": 150, "rect": [-12, -12, 24, 24]}
]}}})";

class MarkerScanTest : public BuilderTest {
protected:
    void SetUp() override {
        level.catalogue.loadString(kMarkers, "markers");
        graphics = level.catalogue.createClip("MarkerLevel");
        graphics->name = "graphics";
        game().levelGraphics = graphics;
        // The graphics become the container's first child, so sprites made by the scan land after
        // them and are drawn above. The parent chain is also what localToGlobal walks for the
        // turrets.
        level.container().addChild(graphics);
    }
    std::shared_ptr<Clip> graphics;
};

TEST_F(MarkerScanTest, EveryEnemyMarkerGetsATurretAtItsPositionAndAngle) {
    game().scanMarkers();
    ASSERT_EQ(game().botiArray.size(), 4u);  // the nested one is not seen
    // Pixels over 30 and degrees as radians, in child order: (90, 150) gives (3, 5), 700 gives
    // about 23.33, and 30 degrees about 0.524.
    const std::vector<std::tuple<double, double, double>> want = {
        {3, 5, 30 * kPi / 180}, {700 / 30.0, 5, -45 * kPi / 180}, {760 / 30.0, 5, 0}, {880 / 30.0, 5, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        const Enemy& e = *game().botiArray[i];
        EXPECT_NEAR(e.POSITION.x, std::get<0>(want[i]), 1e-5) << i;
        EXPECT_NEAR(e.POSITION.y, std::get<1>(want[i]), 1e-5) << i;
        EXPECT_NEAR(e.ANGLE, std::get<2>(want[i]), 1e-9) << i;
        EXPECT_NE(e.bodyB, nullptr);
    }
}

TEST_F(MarkerScanTest, PlatformsTakeTheirSpeedFromTheNameAndMoveAlongItsAxis) {
    game().scanMarkers();
    // Two look-alikes stay out: platformax5 has a lower-case x, and the platformaX20 inside holder
    // is not a direct child.
    ASSERT_EQ(game().platformeArray.size(), 2u);
    const Obiect& x = *game().platformeArray[0];
    EXPECT_EQ(x.bodyName, "platforma");
    EXPECT_NEAR(x.POSITION.x, 10, 1e-5);
    EXPECT_NEAR(x.POSITION.y, 4, 1e-5);
    // Sizes stay in pixels while POSITION is in metres: the marker at (300, 120) stands at (10, 4)
    // but is 60 by 12.
    EXPECT_DOUBLE_EQ(x.bodyWidth, 60);
    EXPECT_DOUBLE_EQ(x.bodyHeight, 12);
    EXPECT_EQ(x.bodySpeed, 0);  // nothing after the prefix
    EXPECT_FALSE(x.bodySenzor);
    EXPECT_TRUE(x.moveOnX);
    EXPECT_TRUE(x.bodyShow);
    const Obiect& y = *game().platformeArray[1];
    EXPECT_NEAR(y.POSITION.x, 14, 1e-5);
    EXPECT_DOUBLE_EQ(y.bodyWidth, 90);
    EXPECT_EQ(y.bodySpeed, 15);
    EXPECT_FALSE(y.moveOnX);
    EXPECT_FALSE(y.bodySenzor);
}

struct SpeedCase {
    // Pasted unescaped into the JSON text below, so it must not hold quotes or backslashes.
    const char* name;
    double speed;
};

class PlatformSpeedTest : public BuilderTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PlatformSpeedTest, IsTheRestOfTheNameReadAsANumberElseZero) {
    // Text that does not read as a finite number gives a platform that
    // stands still, never a NaN velocity in the world.
    const std::string json = std::string(R"({"symbols": {"OnePlatform": {"items": [{"name": ")") + GetParam().name +
                             R"(", "x": 300, "y": 120, "rect": [-30, -6, 60, 12]}]}}})";
    level.catalogue.loadString(json, "platform");
    game().levelGraphics = level.catalogue.createClip("OnePlatform");
    level.container().addChild(game().levelGraphics);
    game().scanMarkers();
    // The platform is built even when its speed cannot be read; a bad suffix costs the motion, not
    // the object.
    ASSERT_EQ(game().platformeArray.size(), 1u);
    EXPECT_EQ(game().platformeArray[0]->bodySpeed, GetParam().speed);
}

// 1e999 overflows to infinity and nan reads as a number in many parsers, so both need a finiteness
// test, while 12abc fails for its leftover text. Blanks around 12 and a minus sign are accepted.
// The cases are named by index because spaces, dots and dashes are not allowed in test names.
INSTANTIATE_TEST_SUITE_P(Names, PlatformSpeedTest,
                         ::testing::Values(SpeedCase{"platformaX", 0}, SpeedCase{"platformaX20", 20},
                                           SpeedCase{"platformaY2.5", 2.5}, SpeedCase{"platformaX-15", -15},
                                           SpeedCase{"platformaX 12 ", 12}, SpeedCase{"platformaXfast", 0},
                                           SpeedCase{"platformaX12abc", 0}, SpeedCase{"platformaXnan", 0},
                                           SpeedCase{"platformaX1e999", 0}),
                         [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(MarkerScanTest, DirectionMarkersAndPickupsAreBuiltAndNotKept) {
    game().scanMarkers();
    // "platformaDir1" makes kind "platformaDir12", never "platformaDir1".
    EXPECT_TRUE(bodiesNamed(world(), "platformaDir1").empty());
    // The scan puts a 2 behind the marker's name: platformaDir2 likewise ends up as
    // platformaDir22.
    auto dir1 = bodiesNamed(world(), "platformaDir12");
    auto dir2 = bodiesNamed(world(), "platformaDir22");
    ASSERT_EQ(dir1.size(), 1u);  // the art's own "platformaDir12" is no marker
    ASSERT_EQ(dir2.size(), 1u);
    EXPECT_TRUE(dir1[0]->GetFixtureList()->IsSensor());
    EXPECT_NEAR(box(dir1[0]).GetCenter().x, 17, 1e-4);
    EXPECT_NEAR(box(dir2[0]).GetCenter().x, 8, 1e-4);
    EXPECT_NEAR(box(dir1[0]).upperBound.y - box(dir1[0]).lowerBound.y, 2, 1e-4);
    // Either being hidden or having no parent will do: the body must merely not be seen.
    EXPECT_FALSE(recordOf(dir1[0])->visible && recordOf(dir1[0])->parent());

    auto life = bodiesNamed(world(), "viata");
    auto ammo = bodiesNamed(world(), "bile");
    ASSERT_EQ(life.size(), 1u);
    ASSERT_EQ(ammo.size(), 1u);
    // The table's viata and bile are sleeping dynamic props; the ones made from markers are
    // static, so they need no sleep to stay in place.
    EXPECT_EQ(life[0]->GetType(), b2_staticBody);
    EXPECT_EQ(life[0]->GetFixtureList()->GetType(), b2Shape::e_circle);
    EXPECT_TRUE(life[0]->GetFixtureList()->IsSensor());
    EXPECT_EQ(ammo[0]->GetType(), b2_staticBody);
    EXPECT_EQ(ammo[0]->GetFixtureList()->GetType(), b2Shape::e_polygon);
    EXPECT_TRUE(ammo[0]->GetFixtureList()->IsSensor());
    EXPECT_NEAR(box(ammo[0]).GetCenter().x, 22, 1e-4);
    // Made from lower-case or longer look-alikes: nothing.
    EXPECT_EQ(game().platformeArray.size(), 2u);
}

TEST_F(MarkerScanTest, ObjectsAreMadeInChildOrderAboveTheGraphics) {
    game().scanMarkers();
    Container& c = level.container();
    ASSERT_GT(c.numChildren(), 1);
    EXPECT_EQ(c.getChildAt(0).get(), graphics.get());
    // The first turret's sprite comes before the first platform's.
    int turret = -1, platform = -1;
    // Finds the first index of each sprite by address; -1 marks one that was not found.
    for (int i = 0; i < c.numChildren(); ++i) {
        if (turret < 0 && c.getChildAt(i).get() == game().botiArray[0]->sprite.get()) turret = i;
        if (platform < 0 && c.getChildAt(i).get() == game().platformeArray[0]->sprite.get()) platform = i;
    }
    // Checked before the comparison, since a turret left at -1 would pass it.
    ASSERT_GE(turret, 1);
    ASSERT_GE(platform, 1);
    EXPECT_LT(turret, platform);
}

TEST_F(MarkerScanTest, RemovalTakesOutEveryEnemyMarkerAndNothingElse) {
    // The first child is an enemy marker, two more follow each other.
    const int before = graphics->numChildren();
    // The scan has to come first: it reads place and angle from the enemy markers that the removal
    // then takes out.
    game().scanMarkers();
    game().removeEnemyMarkers();
    // The markers at 700 and 760 are neighbours, so a loop that steps on after a removal would
    // skip the second and leave one behind.
    EXPECT_EQ(graphics->numChildren(), before - 4);
    for (int i = 0; i < graphics->numChildren(); ++i) EXPECT_NE(graphics->getChildAt(i)->name, "pozitieEnemy");
    EXPECT_EQ(graphics->getChildAt(0)->name, "platformaX");
    EXPECT_NE(graphics->getChildByName("pozitieViata"), nullptr);
    EXPECT_NE(graphics->getChildByName("platformaDir1"), nullptr);
    // The nested marker stays inside its holder.
    auto holder = std::dynamic_pointer_cast<Container>(graphics->getChildByName("holder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->getChildByName("pozitieEnemy"), nullptr);
}

TEST_F(MarkerScanTest, TurretsUseTheGlobalPositionPlatformsTheLocalOne) {
    // Moved and scaled graphics: only the enemy rule sees the difference.
    graphics->x = 60;
    graphics->scaleX = graphics->scaleY = 2;
    game().scanMarkers();
    ASSERT_FALSE(game().botiArray.empty());
    const Point g = graphics->localToGlobal(Point{90, 150});
    EXPECT_NEAR(game().botiArray[0]->POSITION.x, g.x / 30, 1e-5);
    EXPECT_NEAR(game().botiArray[0]->POSITION.y, g.y / 30, 1e-5);
    // 60 + 2 * 90 = 240 px, or 8 m, against 3 m with the graphics unmoved. The container itself
    // adds nothing, being at the origin with scale 1.
    EXPECT_NEAR(game().botiArray[0]->POSITION.x, (60 + 2 * 90) / 30.0, 1e-5);
    // The platform keeps its own 300 / 30 = 10, untouched by the shift and scale of its parent.
    EXPECT_NEAR(game().platformeArray[0]->POSITION.x, 10, 1e-5);
}

TEST_F(MarkerScanTest, TheLevelContainerIsScaledToTheGraphicsWithoutTheirEnemyMarkers) {
    // An enemy marker below the background makes the graphics taller until it
    // is taken out; the level's scale comes from what is left.
    level.catalogue.loadString(R"({"symbols": {"Level9": {"items": [
        {"name": "bg", "rect": [0, 0, 600, 240]},
        {"name": "carPosition", "x": 60, "y": 100, "rect": [-6, -6, 12, 12]},
        {"name": "pozitieEnemy", "x": 300, "y": 300, "rect": [-10, -10, 20, 20]}]}}})",
                               "tall");
    LevelStore& store = level.levels;
    store.setLevel(9, {rec("terrain", 1)});
    game()._world.reset();
    game().initiateGame(9);
    // The marker reaches down to y 310, the background to 240. With the marker still there the
    // ratio would be 525 / 310, about 1.69; without it, it is 2.1875.
    EXPECT_NEAR(game().rescaleRatio, 525.0 / 240.0, 1e-9);
    // The turret is there although its marker did not count for the scale, so the scan ran before
    // the removal and the scaling after it.
    EXPECT_EQ(game().botiArray.size(), 1u);
}

// --- level graphics the shell cannot use ---------------------------------------

struct GraphicsCase {
    const char* what;
    // JSON objects separated by commas, pasted between the brackets of the items array.
    const char* items;
};

class UnusableGraphicsTest : public BuilderTest, public ::testing::WithParamInterface<GraphicsCase> {};

TEST_P(UnusableGraphicsTest, AreRefusedWithAClearMessage) {
    level.catalogue.loadString(std::string(R"({"symbols": {"Level8": {"items": [)") + GetParam().items + "]}}}",
                               "graphics");
    level.levels.setLevel(8, {rec("terrain", 1)});
    game()._world.reset();
    try {
        game().initiateGame(8);
        // FAIL returns from the test, so the handler below does not swallow it; an exception of
        // another type would leave the test and fail it too.
        FAIL() << "started";
    } catch (const AssetError& e) {
        const std::string m = e.what();
        // The message names the symbol and both required children, whichever of them is missing.
        EXPECT_NE(m.find("Level8"), std::string::npos) << m;
        EXPECT_NE(m.find("carPosition"), std::string::npos) << m;
        EXPECT_NE(m.find("bg"), std::string::npos) << m;
    }
    // The refusal must leave no half-started level behind.
    EXPECT_FALSE(game().levelRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableGraphicsTest,
                         ::testing::Values(GraphicsCase{"no_carPosition",
                                                        R"({"name": "bg", "rect": [0, 0, 600, 240]})"},
                                           GraphicsCase{"no_bg", R"({"name": "carPosition", "rect": [0, 0, 10, 10]})"},
                                           GraphicsCase{"nothing", ""}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace kb
