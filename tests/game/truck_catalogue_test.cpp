// The game's own catalogue carries everything the truck, the contact rules
// and the explosions ask for: names, children, frames and sounds.
#include <gtest/gtest.h>

#include <string>

#include "engine/Catalogue.h"
#include "game/level/ContactRules.h"
#include "game/vehicles/Truck.h"

namespace kb {
namespace {

// Loads the shipped catalogue from the source tree once for the whole suite and checks that its
// clips and sounds have the shape that the truck and explosion code relies on. Each test creates
// its own clips from the shared catalogue, so turning a clip's frames in one test does not reach
// the catalogue's other users. The pointer is valid only between SetUpTestSuite and
// TearDownTestSuite, which create and delete the catalogue.
class TruckCatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalogue = new Catalogue;
        // The path is joined from adjacent string literals at compile time, so the macro has to
        // expand to a literal.
        catalogue->loadDirectory(KB_SOURCE_ASSETS_DIR "/catalogue");
    }
    static void TearDownTestSuite() {
        delete catalogue;
        catalogue = nullptr;
    }
    // Gives null both when there is no such child and when the child is not a Clip, so callers
    // test the result before use.
    static std::shared_ptr<Clip> clipChild(const Container& c, const std::string& name) {
        return std::dynamic_pointer_cast<Clip>(c.getChildByName(name));
    }
    static Catalogue* catalogue;
};

Catalogue* TruckCatalogueTest::catalogue = nullptr;

TEST_F(TruckCatalogueTest, TheTemplateGivesAConvexChassisAndTheWheelAndRodPoints) {
    auto t = catalogue->createClip("Masina");
    for (const char* p :
         {"p1", "p2", "p3", "p4", "wheel1", "wheel2", "backJoint", "frontJoint", "rodJoint1", "rodJoint2"})
        EXPECT_NE(t->getChildByName(p), nullptr) << p;
    auto pt = [&](const char* n) {
        auto c = t->getChildByName(n);
        return b2Vec2(static_cast<float>(c->x), static_cast<float>(c->y));
    };
    // p1..p4 turn one way round an area.
    const b2Vec2 v[4] = {pt("p1"), pt("p2"), pt("p3"), pt("p4")};
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        // The cross product of two consecutive edges gives the turn at the corner between them.
        // Four turns of one sign mean a convex outline; on a 2 by 1 rectangle each is 2. Zero
        // would mean that two corners coincide or three lie on a line.
        const float cross = b2Cross(v[(i + 1) % 4] - v[i], v[(i + 2) % 4] - v[(i + 1) % 4]);
        ASSERT_NE(cross, 0) << "corner " << i + 2;
        const int s = cross > 0 ? 1 : -1;
        // The first corner sets the direction, so either way round is accepted.
        if (sign == 0) sign = s;
        EXPECT_EQ(s, sign) << "corner " << i + 2;
    }
    // The rear wheel behind the front one, both below the chassis, and every
    // rod with two distinct ends.
    EXPECT_LT(pt("wheel1").x, pt("wheel2").x);
    for (const b2Vec2& corner : v) {
        // Display y grows downwards, so the larger y is the lower point.
        EXPECT_GT(pt("wheel1").y, corner.y);
        EXPECT_GT(pt("wheel2").y, corner.y);
    }
    EXPECT_NE(pt("backJoint"), pt("wheel1"));
    EXPECT_NE(pt("frontJoint"), pt("wheel2"));
    EXPECT_NE(pt("rodJoint1"), pt("wheel1"));
    EXPECT_NE(pt("rodJoint2"), pt("wheel2"));
}

TEST_F(TruckCatalogueTest, TheChassisHasATierFrameForEveryEngineAndATurretWithAMuzzle) {
    auto body = catalogue->createClip("CorpMasina");
    auto grafica = clipChild(*body, "grafica");
    ASSERT_NE(grafica, nullptr);
    // Tier n is shown by frame n + 1, so tier 2 needs a third frame.
    EXPECT_GE(grafica->totalFrames(), 3) << "engine tiers 0 to 2";
    auto tun = body->getChildByName("tun");
    ASSERT_NE(tun, nullptr);
    ASSERT_NE(tun->asContainer(), nullptr);
    auto varf = tun->asContainer()->getChildByName("varf");
    ASSERT_NE(varf, nullptr);
    EXPECT_GT(varf->x, 10) << "the muzzle lies along the barrel's +x";
    EXPECT_GE(tun->rotation(), -30);
    EXPECT_LE(tun->rotation(), 25) << "the barrel starts inside its clamps";
}

TEST_F(TruckCatalogueTest, BothWheelsHaveTierFramesOfOneSize) {
    for (const char* name : {"WheelFront", "WheelBack"}) {
        auto wheel = catalogue->createClip(name);
        auto grafica = clipChild(*wheel, "grafica");
        ASSERT_NE(grafica, nullptr) << name;
        EXPECT_GE(grafica->totalFrames(), 3) << name;
        // The width on the first frame is the measure for the other tiers, so that an upgrade does
        // not change the wheel's visible size.
        const double width = wheel->width();
        for (int f = 1; f <= grafica->totalFrames(); ++f) {
            grafica->gotoAndStop(f);
            EXPECT_NEAR(wheel->width(), width, 0.5) << name << " frame " << f;
        }
        EXPECT_GT(width, 20) << name;
    }
}

TEST_F(TruckCatalogueTest, RodsShotsExplosionsAndSoundsExist) {
    EXPECT_TRUE(catalogue->has("suspensie"));
    EXPECT_TRUE(catalogue->has("projectile"));
    for (const char* name : {"explosion", "explosion1"}) {
        auto clip = catalogue->createClip(name);
        EXPECT_GE(clip->totalFrames(), 11) << name;
        EXPECT_TRUE(clip->isPlaying()) << name << " plays from its creation";
        EXPECT_EQ(clip->currentFrame(), 1) << name;
        // explodeAt puts it at (x - 12, y - 25) at half size: the blast's
        // centre is drawn at (24, 50).
        const Rect b = clip->getBounds(clip.get());
        // At half size the point (24, 50) lies at (12, 25), which cancels the offset and puts the
        // blast's centre on the requested point.
        EXPECT_NEAR(b.x + b.width / 2, 24, 3) << name;
        EXPECT_NEAR(b.y + b.height / 2, 50, 3) << name;
    }
    for (const char* sound : {custom_contact_listener::explode, custom_contact_listener::Colect, "shootProjSound"})
        EXPECT_TRUE(catalogue->hasSound(sound)) << sound;
}

}  // namespace
}  // namespace kb
