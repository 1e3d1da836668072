// The game's own art for turrets, platforms and pickups: the names the code
// asks for exist, and their geometry is what the code relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "enemy_fixture.h"
#include "game/level/Platforms.h"
#include "game/vehicles/Enemy.h"

namespace kb {
namespace {

Catalogue gameCatalogue() {
    Catalogue c;
    c.loadDirectory(KB_SOURCE_ASSETS_DIR "/catalogue");
    return c;
}

TEST(TurretArt, TemplatePointsMakeAConvexCounterClockwisePolygon) {
    Catalogue c = gameCatalogue();
    auto t = c.create("EnemyT");
    b2Vec2 v[4];
    for (int i = 0; i < 4; ++i) {
        auto p = t->getChildByName("p" + std::to_string(i + 1));
        ASSERT_NE(p, nullptr) << "p" << i + 1;
        v[i].Set(static_cast<float>(p->x / 30), static_cast<float>(p->y / 30));
    }
    // Counter-clockwise in Box2D's frame, turning the same way at every corner.
    for (int i = 0; i < 4; ++i) {
        b2Vec2 e1 = v[(i + 1) % 4] - v[i];
        b2Vec2 e2 = v[(i + 2) % 4] - v[(i + 1) % 4];
        EXPECT_GT(b2Cross(e1, e2), 0) << "corner " << i + 1;
    }
    b2PolygonShape shape;
    shape.Set(v, 4);
    EXPECT_EQ(shape.m_count, 4);
}

TEST(TurretArt, BarrelMuzzleAndRangeAreaAreWhereTheTurretLooks) {
    Catalogue c = gameCatalogue();
    auto s = c.create("EnemyTC");
    auto tun = s->child<Container>("tun");
    ASSERT_NE(tun, nullptr);
    EXPECT_EQ(tun->rotation(), 0);
    auto varf = tun->getChildByName("varf");
    ASSERT_NE(varf, nullptr);
    // Drawn pointing up from the pivot.
    EXPECT_NEAR(varf->x, 0, 1e-9);
    EXPECT_LT(varf->y, -20);

    auto hitA = std::dynamic_pointer_cast<Shape>(s->getChildByName("hitA"));
    ASSERT_NE(hitA, nullptr);
    for (const Path& p : hitA->paths) {
        EXPECT_FALSE(p.filled);
        EXPECT_EQ(p.strokeWidth, 0);
    }
    Rect r = hitA->getBounds(s.get());
    // Turrets aim left: 12 to 14 m that way, a few metres up and down.
    EXPECT_LE(r.left(), -360);
    EXPECT_GE(r.left(), -420);
    EXPECT_LE(r.right(), 60);
    EXPECT_LE(r.top(), -90);
    EXPECT_GE(r.bottom(), 60);
}

TEST(TurretArt, EveryNameTheseObjectsAskForExistsWithADrawnExtent) {
    Catalogue c = gameCatalogue();
    for (const char* name :
         {"EnemyT", "EnemyTC", "projectile", "platforma", "platformaDir12", "platformaDir22", "viata", "bile"}) {
        ASSERT_TRUE(c.has(name)) << name;
        auto s = c.create(name);
        EXPECT_GT(s->width(), 0) << name;
        EXPECT_GT(s->height(), 0) << name;
    }
    EXPECT_TRUE(c.hasSound("shootProjSound"));
}

// A shot must not start inside its own turret, whatever the accepted aim and
// however the level is scaled, or Box2D would push it out sideways.
TEST(TurretArt, AShotStartsClearOfItsTurretAtEveryAcceptedAim) {
    for (double scale : {1.25, 1.0, 0.75, 0.5}) {
        testing::MiniLevel level(testing::MiniLevel::GameArt{}, scale);
        auto e = std::make_shared<Enemy>(*level.game, level.world(), 30, level.game->levelContainer);
        e->setProperties(b2Vec2(20, 10), 0);
        auto tun = e->sprite->getChildByName("tun");
        for (int a = 231; a <= 319; ++a) {
            tun->setRotation(a);
            int before = level.world()->GetBodyCount();
            e->shootTime = 0;
            e->shoot();
            ASSERT_EQ(level.world()->GetBodyCount(), before + 1);
            b2Body* shot = level.world()->GetBodyList();  // newest first
            b2Transform turretXf = e->bodyB->GetTransform(), shotXf = shot->GetTransform();
            EXPECT_FALSE(b2TestOverlap(e->bodyB->GetFixtureList()->GetShape(), 0, shot->GetFixtureList()->GetShape(), 0,
                                       turretXf, shotXf))
                << "aim " << a << " at scale " << scale;
        }
    }
}

}  // namespace
}  // namespace kb
