// The contact rules: each row is named after the rule it meets, the cases
// around a rule after an underscore, and "none_" marks a pair without a rule.
// Every row is met in a real physics step of a running level, with the two
// bodies created in either order so that the rule sees them as either fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "game/contact_fixture.h"
#include "game/level/ContactRules.h"

namespace kb {
namespace {

using namespace kb::testing;

// The impulse the rule is expected to give b. Up is (0, -3) and Right is (3, -1), with negative y
// pointing upwards; the numbers are checked at the end of the parameterized test, and there only
// for a b that is a dynamic sensor.
enum class Kick { None, Up, Right };

// One expected effect sound. Rows list them in the order they start, since the test compares by
// index.
struct Sound {
    std::string name;
    double volume;
};

// One contact with the state before it and the state expected after it. The defaults describe a
// contact that changes nothing, so a row states just its differences. The two halves are not
// linked: a row that sets life to 50 must also set lifeAfter, which otherwise stays at 200, and a
// hidden b needs bVisibleAfter = false as well.
struct RuleCase {
    const char* name;
    Thing a, b;
    // Before the contact.
    double life = 200, bile = 3;
    double turretLife = 1;  ///< of whichever body is the turret
    bool shot = false;      ///< b's self_destruct
    bool bHidden = false;   ///< b's sprite hidden
    double dir = 0;         ///< b's dir
    bool soundOn = true;
    // After it.
    double lifeAfter = 200, bileAfter = 3;
    std::vector<char> queued;  ///< 'a' and 'b', in queue order
    std::vector<Sound> sounds;
    int explosions = 0;
    // Zero means that no position is checked. A row that sets this must also expect at least one
    // explosion, because the test then reads the first entry of the explosion list.
    char explosionAt = 0;  ///< the body whose sprite the first explosion is placed at
    bool levelPass = false;
    bool killed = false;
    double dirAfter = 0;
    bool bVisibleAfter = true;
    bool bShotAfter = false;
    Kick kick = Kick::None;  ///< what happened to b's velocity
    double turretLifeAfter = 1;
};

// GoogleTest finds this through the namespace of RuleCase and prints the row's name in failure
// messages; without it the parameter would appear as a dump of raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const Sound kExplode{"explode", 0.3};
const Sound kColect{"Colect", 0.3};

// Builds a row from the name and the two bodies and leaves the other fields at their defaults.
// Used without with(), it states that the contact has no effect at all.
RuleCase row(const char* name, Thing a, Thing b) {
    RuleCase c;
    c.name = name;
    c.a = std::move(a);
    c.b = std::move(b);
    return c;
}

// Takes the row by value, lets f edit that copy and returns it, so a row can be built and adjusted
// inside a single push_back expression.
template <class F>
RuleCase with(RuleCase c, F&& f) {
    f(c);
    return c;
}

// The table of rows. A name must start with the rule's exact name, followed by nothing or by an
// underscore and the variant, because EveryRuleHasARowNamedAfterIt matches on that. Names must
// also be unique and made of letters, digits and underscores, as they become test names.
std::vector<RuleCase> cases() {
    std::vector<RuleCase> v;
    v.push_back(with(row("shotBlowsUpOm", prop("om"), solid("projectile")), [](RuleCase& c) {
        c.sounds = {kExplode};
        c.queued = {'a', 'b'};
        c.explosions = 1;
        c.explosionAt = 'a';
    }));
    // The platforma here is a dynamic sensor rather than a kinematic body, because Box2D makes no
    // contact between a static and a kinematic body. The marker sets dir from 1 to -1; the next
    // row covers the other marker, from -1 to 1.
    v.push_back(with(row("platformTurnsBack", ground("platformaDir12", true), prop("platforma")),
                     [](RuleCase& c) { c.dir = 1, c.dirAfter = -1; }));
    v.push_back(with(row("platformTurnsOn", ground("platformaDir22", true), prop("platforma")),
                     [](RuleCase& c) { c.dir = -1, c.dirAfter = 1; }));
    // A shot prop is kicked up once; the projectile flies on.
    for (const char* kind : {"salata", "fruct"}) {
        const bool salata = std::string(kind) == "salata";
        // Neither body is queued: the prop stays in the level with self_destruct set, and that
        // flag is what tells a first shot from a later one.
        v.push_back(with(row(salata ? "shotSetsOffSalata" : "shotSetsOffFruct", solid("projectile"), prop(kind)),
                         [](RuleCase& c) {
                             c.sounds = {kExplode};
                             c.explosions = 1;
                             c.explosionAt = 'b';
                             c.bShotAfter = true;
                             c.kick = Kick::Up;
                         }));
        v.push_back(
            with(row(salata ? "shotSetsOffSalata_again" : "shotSetsOffFruct_again", solid("projectile"), prop(kind)),
                 [](RuleCase& c) {
                     // With the flag already set, the shot still plays its sound but brings no
                     // second explosion and no second kick.
                     c.shot = c.bShotAfter = true;
                     c.sounds = {kExplode};
                 }));
    }
    // A box_tile gives the sound and removes the shot without an explosion clip. The terrain rows
    // below remove the shot silently.
    v.push_back(with(row("tileStopsShot", solid("projectile"), ground("box_tile")), [](RuleCase& c) {
        c.sounds = {kExplode};
        c.queued = {'a'};
    }));
    v.push_back(
        with(row("terrainStopsShot", solid("projectile"), ground("terrain")), [](RuleCase& c) { c.queued = {'a'}; }));
    v.push_back(with(row("terrainStopsTurretShot", solid("projectileE"), ground("terrain")),
                     [](RuleCase& c) { c.queued = {'a'}; }));
    for (const char* part : {"Masina", "Roata"}) {
        const bool chassis = std::string(part) == "Masina";
        v.push_back(
            with(row(chassis ? "chassisRamsTurret" : "wheelRamsTurret", solid(part), turret()), [](RuleCase& c) {
                // Ramming takes one life from the turret. From 1 it reaches 0, so the turret is
                // hidden, queued and exploded at its own sprite, while the truck part that hit it
                // stays and the player's life is untouched.
                c.turretLifeAfter = 0;
                c.sounds = {kExplode};
                c.bVisibleAfter = false;
                c.queued = {'b'};
                c.explosions = 1;
                c.explosionAt = 'b';
            }));
    }
    // The turret goes from 3 to 2. While life remains, a ram has no sound, no explosion and no
    // queue entry.
    v.push_back(with(row("chassisRamsTurret_toughTurretDented", solid("Masina"), turret()),
                     [](RuleCase& c) { c.turretLife = 3, c.turretLifeAfter = 2; }));
    v.push_back(with(row("shotHitsTurret_destroysIt", solid("projectile"), turret()), [](RuleCase& c) {
        c.turretLifeAfter = 0;
        c.sounds = {kExplode};
        c.bVisibleAfter = false;
        // Order matters in this comparison: the turret is queued before the shot. The explosion
        // sits at the shot's sprite, unlike a ram, where it sits at the turret.
        c.queued = {'b', 'a'};
        c.explosions = 1;
        c.explosionAt = 'a';
    }));
    // A surviving turret still uses up the shot and shows an explosion, but the explode sound is
    // kept for the hit that destroys it.
    v.push_back(with(row("shotHitsTurret_toughTurretDented", solid("projectile"), turret()), [](RuleCase& c) {
        c.turretLife = 2, c.turretLifeAfter = 1;
        c.queued = {'a'};
        c.explosions = 1;
        c.explosionAt = 'a';
    }));
    v.push_back(with(row("turretShotHitsChassis", solid("Masina"), solid("projectileE")), [](RuleCase& c) {
        // A turret shot costs 5 life, 200 - 5 = 195, whether it meets the chassis or a wheel.
        c.lifeAfter = 195;
        c.queued = {'b'};
        c.explosions = 1;
        c.explosionAt = 'b';
    }));
    v.push_back(with(row("turretShotHitsWheel", solid("Roata"), solid("projectileE")), [](RuleCase& c) {
        c.lifeAfter = 195;
        c.queued = {'b'};
        c.explosions = 1;
        c.explosionAt = 'b';
    }));
    // Pickups, without an upper limit.
    v.push_back(with(row("chassisTakesAmmo", solid("Masina"), prop("bile")), [](RuleCase& c) {
        // A pickup adds 5 to bile, 3 + 5 = 8.
        c.bileAfter = 8;
        c.sounds = {kColect};
        c.queued = {'b'};
    }));
    v.push_back(with(row("wheelTakesAmmo", solid("Roata"), prop("bile")), [](RuleCase& c) {
        c.bileAfter = 8;
        c.sounds = {kColect};
        c.queued = {'b'};
    }));
    // Switching the sound off drops the sound alone; the ammo is still added and the pickup is
    // still queued.
    v.push_back(with(row("wheelTakesAmmo_silently", solid("Roata"), prop("bile")), [](RuleCase& c) {
        c.soundOn = false;
        c.bileAfter = 8;
        c.queued = {'b'};
    }));
    v.push_back(with(row("chassisTakesLife", solid("Masina"), prop("viata")), [](RuleCase& c) {
        // Starting from 200 and ending at 210 shows that the gain of 10 is not capped at the
        // starting life.
        c.lifeAfter = 210;
        c.sounds = {kColect};
        c.queued = {'b'};
    }));
    v.push_back(with(row("wheelTakesLife", solid("Roata"), prop("viata")), [](RuleCase& c) {
        c.life = 50, c.lifeAfter = 60;
        c.sounds = {kColect};
        c.queued = {'b'};
    }));
    for (const char* part : {"Masina", "Roata"}) {
        const bool chassis = std::string(part) == "Masina";
        v.push_back(with(row(chassis ? "chassisRamsOm" : "wheelRamsOm", solid(part), prop("om")), [](RuleCase& c) {
            c.lifeAfter = 185;
            c.queued = {'b'};
            c.explosions = 1;
            c.explosionAt = 'b';
        }));
    }
    // A rammed fruct is kicked every time, costs only until shot.
    for (const char* part : {"Masina", "Roata"}) {
        const bool chassis = std::string(part) == "Masina";
        // Ramming costs 8 life, 200 - 8 = 192, and pushes the fruct to the right. It neither
        // queues the fruct nor sets self_destruct, so the flag still reads as not shot afterwards.
        v.push_back(
            with(row(chassis ? "chassisRamsFruct" : "wheelRamsFruct", solid(part), prop("fruct")), [](RuleCase& c) {
                c.lifeAfter = 192;
                c.explosions = 1;
                c.explosionAt = 'b';
                c.kick = Kick::Right;
            }));
    }
    // With self_destruct set, the expected state is the default one: life stays at 200, and there
    // is no sound, no explosion and no change of velocity beyond gravity.
    v.push_back(with(row("chassisRamsFruct_shotFruct", solid("Masina"), prop("fruct")),
                     [](RuleCase& c) { c.shot = c.bShotAfter = true; }));
    v.push_back(with(row("chassisRamsSalata", solid("Masina"), prop("salata")), [](RuleCase& c) {
        c.lifeAfter = 192;
        c.sounds = {kExplode};
        c.explosions = 1;
        c.explosionAt = 'b';
        c.kick = Kick::Right;
    }));
    // Unlike a shot fruct, a shot salata still plays the explode sound when rammed, though it
    // costs no life and gets no kick.
    v.push_back(with(row("chassisRamsSalata_shotSalata", solid("Masina"), prop("salata")), [](RuleCase& c) {
        c.shot = c.bShotAfter = true;
        c.sounds = {kExplode};
    }));
    v.push_back(row("none_wheelOnSalata", solid("Roata"), prop("salata")));
    // A hazard empties the life but kills nothing.
    v.push_back(with(row("hazardEmptiesLife_chassis", solid("Masina"), ground("death", true)),
                     [](RuleCase& c) { c.lifeAfter = 0; }));
    v.push_back(with(row("hazardEmptiesLife_wheelOnSolidHazard", solid("Roata"), ground("death")),
                     [](RuleCase& c) { c.lifeAfter = 0; }));
    v.push_back(
        with(row("terrainDentsChassis", solid("Masina"), ground("terrain")), [](RuleCase& c) { c.lifeAfter = 198; }));
    // The 2 life lost here bring the total to exactly 0, which already counts as dead.
    v.push_back(with(row("terrainDentsChassis_lastLifeKills", solid("Masina"), ground("terrain")), [](RuleCase& c) {
        c.life = 2, c.lifeAfter = 0;
        c.killed = true;
    }));
    // Life is not clamped at zero: -4 becomes -6, and the truck is killed on this contact too.
    v.push_back(with(row("terrainDentsChassis_deadAgain", solid("Masina"), ground("terrain")), [](RuleCase& c) {
        c.life = -4, c.lifeAfter = -6;
        c.killed = true;
    }));
    // The kind of the truck part decides: the same terrain that costs Masina 2 life costs Roata
    // nothing.
    v.push_back(row("none_wheelOnTerrain", solid("Roata"), ground("terrain")));
    v.push_back(with(row("platformDentsChassis", solid("Masina"), {"platforma", false, b2_kinematicBody}),
                     [](RuleCase& c) { c.lifeAfter = 185; }));
    v.push_back(row("none_wheelOnPlatform", solid("Roata"), {"platforma", false, b2_kinematicBody}));
    v.push_back(with(row("finishPassesLevel_chassis", solid("Masina"), ground("finish", true)),
                     [](RuleCase& c) { c.levelPass = true; }));
    v.push_back(with(row("finishPassesLevel_wheelOnSolidFinish", solid("Roata"), ground("finish")),
                     [](RuleCase& c) { c.levelPass = true; }));
    // This sound plays at full volume instead of 0.3. The box is hidden but not queued, so its
    // body remains, and the hidden sprite is what keeps a later contact quiet in the next row.
    v.push_back(with(row("chassisFindsBox", solid("Masina"), ground("Box")), [](RuleCase& c) {
        c.sounds = {{"Colect", 1}};
        c.bVisibleAfter = false;
    }));
    v.push_back(with(row("chassisFindsBox_hiddenBoxIsQuiet", solid("Masina"), ground("Box")),
                     [](RuleCase& c) { c.bHidden = true, c.bVisibleAfter = false; }));
    v.push_back(row("none_wheelOnBox", solid("Roata"), ground("Box")));
    // Pairs without a rule.
    v.push_back(row("none_ownShotOnChassis", solid("projectile"), solid("Masina")));
    v.push_back(row("none_ownShotOnRod", solid("projectile"), solid("Suspensie")));
    v.push_back(row("none_twoShots", solid("projectile"), solid("projectile")));
    v.push_back(row("none_turretShotOnTurret", solid("projectileE"), turret()));
    v.push_back(row("none_keyIsScenery", solid("Masina"), ground("Key")));
    // A death tag would empty the life, but this body carries no record to read it from, so life
    // must stay at 200.
    v.push_back(row("none_bodyWithoutRecord", solid("Masina"), {"death", false, b2_staticBody, true, false}));
    return v;
}

// The bool says whether b is created before a. Combining it with the table runs each row twice.
class ContactRuleTest : public ::testing::TestWithParam<std::tuple<RuleCase, bool>> {};

TEST_P(ContactRuleTest, AppliesItsRuleInEitherFixtureOrder) {
    const auto& [c, bFirst] = GetParam();
    TruckLevel level;
    Main& g = *level.game;
    // Far ahead of the truck, in the air: nothing else touches them.
    b2Body *a = nullptr, *b = nullptr;
    if (bFirst) {
        b = addThing(level, c.b, 60, 2);
        a = addThing(level, c.a, 60, 2);
    } else {
        a = addThing(level, c.a, 60, 2);
        b = addThing(level, c.b, 60, 2);
    }
    // The result is null for a body made without a record, so the later uses of sb are guarded.
    BodySprite* sa = recordOf(a);
    BodySprite* sb = recordOf(b);
    BodySprite* turretSprite = c.a.nume ? sa : c.b.nume ? sb : nullptr;
    if (turretSprite) turretSprite->life = c.turretLife;
    if (sb) {
        sb->self_destruct = c.shot;
        sb->visible = !c.bHidden;
        sb->dir = c.dir;
    }
    // These are set after the level is built and before the step, so they replace whatever the
    // level started with.
    g.life = c.life;
    g.bile = c.bile;
    g.soundOn = c.soundOn;
    // Called for its side effect: it empties the list of started sounds, so the later call returns
    // those of this step alone.
    effectSounds(level);
    const auto bodyVelocity = b->GetLinearVelocity();

    level.tick();

    EXPECT_DOUBLE_EQ(g.life, c.lifeAfter);
    EXPECT_DOUBLE_EQ(g.bile, c.bileAfter);
    EXPECT_EQ(g.levelPass, c.levelPass);
    EXPECT_EQ(level.truck().killed(), c.killed);
    // Compares the whole queue in order. A '?' stands for any body other than the two under test,
    // so an unexpected removal fails the row as well.
    std::vector<char> queued;
    for (b2Body* q : g.deleteBodies) queued.push_back(q == a ? 'a' : q == b ? 'b' : '?');
    EXPECT_EQ(queued, c.queued);
    const auto sounds = effectSounds(level);
    // Must be an ASSERT, since the loop below indexes both lists by the same i.
    ASSERT_EQ(sounds.size(), c.sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        EXPECT_EQ(sounds[i].name, c.sounds[i].name);
        EXPECT_DOUBLE_EQ(sounds[i].volume, c.sounds[i].volume);
        EXPECT_DOUBLE_EQ(sounds[i].offsetMs, 0);
        EXPECT_EQ(sounds[i].loops, 1);
    }
    const auto booms = explosions(level);
    ASSERT_EQ(static_cast<int>(booms.size()), c.explosions);
    if (c.explosionAt) {
        const BodySprite* at = c.explosionAt == 'a' ? sa : sb;
        // The clip is placed 12 px left of and 25 px above the position of the sprite it belongs
        // to.
        EXPECT_DOUBLE_EQ(booms[0]->x, at->x - 12);
        EXPECT_DOUBLE_EQ(booms[0]->y, at->y - 25);
    }
    if (turretSprite) {
        EXPECT_DOUBLE_EQ(turretSprite->life, c.turretLifeAfter);
    }
    if (sb) {
        EXPECT_EQ(sb->visible, c.bVisibleAfter);
        EXPECT_EQ(sb->self_destruct, c.bShotAfter);
        EXPECT_DOUBLE_EQ(sb->dir, c.dirAfter);
    }
    if (c.b.type == b2_dynamicBody && c.b.sensor) {
        // A sensor prop moves only by the kick and by gravity.
        const b2Vec2 dv = b->GetLinearVelocity() - bodyVelocity;
        // The box is 0.5 m by 0.5 m at density 1, so its mass is 0.25 kg and an impulse of 3
        // changes the speed by 12 m/s. Gravity adds 12 / 30 = 0.4 in the step, giving -12 + 0.4 =
        // -11.6 for Up and -4 + 0.4 = -3.6 for the vertical part of Right. Solid bodies are left
        // out because the collision itself changes their velocity.
        switch (c.kick) {
            case Kick::None:
                EXPECT_NEAR(dv.x, 0, 1e-4);
                EXPECT_NEAR(dv.y, 12.0 / 30, 1e-3);
                break;
            case Kick::Up:  // (0, -3) on 0.25 kg
                EXPECT_NEAR(dv.x, 0, 1e-4);
                EXPECT_NEAR(dv.y, -12 + 12.0 / 30, 1e-3);
                break;
            case Kick::Right:  // (3, -1) on 0.25 kg
                EXPECT_NEAR(dv.x, 12, 1e-3);
                EXPECT_NEAR(dv.y, -4 + 12.0 / 30, 1e-3);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ContactRuleTest, ::testing::Combine(::testing::ValuesIn(cases()), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "_bFirst" : "_aFirst");
                         });

// Guards the table against a rule added without a row. The underscore in the prefix test keeps a
// rule from being covered by a longer rule name that merely begins the same way. Rows that match
// no rule, such as the none_ ones, are not reported.
TEST(ContactRulesTest, EveryRuleHasARowNamedAfterIt) {
    const std::vector<RuleCase> rows = cases();
    for (const std::string& rule : custom_contact_listener::ruleNames()) {
        const bool met = std::any_of(rows.begin(), rows.end(), [&](const RuleCase& c) {
            const std::string name = c.name;
            return name == rule || name.rfind(rule + "_", 0) == 0;
        });
        EXPECT_TRUE(met) << rule;
    }
}

// ---------------------------------------------------------------------------
// Several contacts in one step

TEST(ContactRulesTest, ChassisAndWheelTouchingOnePickupInOneStepEachCollectIt) {
    TruckLevel level;
    b2Body* pickup = addThing(level, prop("viata"), 60, 2);
    addThing(level, solid("Masina"), 60, 2);
    // Boxes are 0.5 m wide, so one at 60.2 still overlaps the pickup at 60.
    addThing(level, solid("Roata"), 60.2, 2);
    level.tick();
    EXPECT_EQ(level.game->life, 220);
    // The queue may hold the same body twice, so code that empties it must not assume unique
    // entries.
    EXPECT_EQ(std::count(level.game->deleteBodies.begin(), level.game->deleteBodies.end(), pickup), 2);
}

TEST(ContactRulesTest, ChassisOnAPlatformAndItsDetectorPaysTwice) {
    TruckLevel level;
    addThing(level, solid("Masina"), 60, 2);
    addThing(level, {"platforma", false, b2_kinematicBody}, 60, 2.1);
    addThing(level, prop("platforma"), 60, 2.05);
    level.tick();
    // The solid platform and the sensor each take 15: 200 - 15 - 15 = 170.
    EXPECT_EQ(level.game->life, 170);
}

TEST(ContactRulesTest, TwoShotsOnATurretInOneStepQueueItTwiceAndExplodeTwice) {
    TruckLevel level;
    b2Body* t = addThing(level, turret(), 60, 2);
    recordOf(t)->life = 1;
    addThing(level, solid("projectile"), 60, 2);
    addThing(level, solid("projectile"), 60.1, 2);
    effectSounds(level);
    level.tick();
    // The second shot still counts against a turret already at 0, taking it to -1. Both hits run
    // the full destruction, each queueing the turret and its own shot, which makes four entries.
    EXPECT_EQ(recordOf(t)->life, -1);
    EXPECT_EQ(std::count(level.game->deleteBodies.begin(), level.game->deleteBodies.end(), t), 2);
    EXPECT_EQ(level.game->deleteBodies.size(), 4u);
    EXPECT_EQ(explosions(level).size(), 2u);
    EXPECT_EQ(effectSounds(level).size(), 2u);
}

TEST(ContactRulesTest, EndingContactsChangeNothing) {
    TruckLevel level;
    addThing(level, ground("death", true), 60, 2);
    b2Body* chassis = addThing(level, solid("Masina"), 60, 2);
    level.tick();
    // The first step emptied the life. Setting a fresh value and moving the chassis 10 m away
    // makes the second step end the contact, so a change to 150 could come only from that.
    level.game->life = 150;
    chassis->SetTransform(b2Vec2(70, 2), 0);
    level.tick();
    EXPECT_EQ(level.game->life, 150);
}

TEST(ContactRulesTest, AFailedSoundEndsThatContactsRulesAndSparesTheOthers) {
    TruckLevel level;
    // Every sound channel busy: the next sound cannot start.
    while (level.platform.sound().play("Music", 0, 1000, 1)) {
    }
    b2Body* om = addThing(level, prop("om"), 60, 2);
    b2Body* shot = addThing(level, solid("projectile"), 60, 2);
    // A second pair, 10 m from the first so that they cannot touch. Its finish rule plays no sound
    // and so does not depend on a free channel.
    addThing(level, solid("Roata"), 70, 2);
    addThing(level, ground("finish", true), 70, 2);
    level.tick();
    // shotBlowsUpOm stopped at its sound: nothing queued, no explosion.
    EXPECT_TRUE(level.game->deleteBodies.empty());
    EXPECT_TRUE(explosions(level).empty());
    EXPECT_NE(recordOf(om), nullptr);
    EXPECT_NE(recordOf(shot), nullptr);
    // The other contact of the same step went through.
    EXPECT_TRUE(level.game->levelPass);
}

TEST(ContactRulesTest, WhatASoundFailureLeavesAppliedStays) {
    TruckLevel level;
    while (level.platform.sound().play("Music", 0, 1000, 1)) {
    }
    b2Body* t = addThing(level, turret(), 60, 2);
    recordOf(t)->life = 1;
    addThing(level, solid("projectile"), 60, 2);
    level.tick();
    // shotHitsTurret: the hit counted, then the explosion sound failed.
    EXPECT_EQ(recordOf(t)->life, 0);
    // The life is lowered before the sound is started, while hiding and queueing come after it.
    // The failed sound therefore leaves a turret at 0 life that is still visible and still in the
    // world.
    EXPECT_TRUE(recordOf(t)->visible);
    EXPECT_TRUE(level.game->deleteBodies.empty());
}

TEST(ContactRulesTest, FixtureLookupsByNameAndByNume) {
    TruckLevel level;
    b2Body* t = addThing(level, turret(), 60, 2);
    b2Body* shot = addThing(level, solid("projectile"), 60, 2);
    level.tick();
    b2Contact* found = nullptr;
    // The world's list also holds contacts of other bodies, so the one involving the turret is
    // picked out, whichever side it is on.
    for (b2Contact* c = level.game->_world->GetContactList(); c; c = c->GetNext())
        if ((c->GetFixtureA()->GetBody() == t || c->GetFixtureB()->GetBody() == t)) found = c;
    ASSERT_NE(found, nullptr);
    // Each of these bodies has a single fixture, so the head of its fixture list is the one the
    // lookup must return.
    EXPECT_EQ(custom_contact_listener::getFixture("projectile", found), shot->GetFixtureList());
    EXPECT_EQ(custom_contact_listener::getFixtureNume("Enemy", found), t->GetFixtureList());
    EXPECT_EQ(custom_contact_listener::getFixture("Enemy", found), nullptr) << "a turret's name is no kind tag";
    EXPECT_EQ(custom_contact_listener::getFixture("terrain", found), nullptr);
}

}  // namespace
}  // namespace kb
