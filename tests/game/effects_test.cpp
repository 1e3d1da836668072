// The level's effects: display only. A run traces the same physics with and
// without them, and each one shows where it should.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/InputScript.h"
#include "game/effects/LevelEffects.h"
#include "game/vehicles/Truck.h"
#include "shell_fixture.h"

namespace kb {
namespace {

/// The trace lines of a headless run of `level` from its input, through the
/// runner, so the stage is "drawn" (and shaken) after every frame.
std::vector<nlohmann::json> traceOf(int level, const std::vector<InputEvent>& input, bool effects) {
    GameSettings s;
    s.startLevel = level;
    s.effects = effects;
    std::vector<nlohmann::json> lines;
    std::istringstream in(testing::runnerTrace(s, input, 1400));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::vector<InputEvent> replay(int level) {
    return loadInputScript(std::string(KB_TESTS_DIR) + "/replays/level" + std::to_string(level) + ".jsonl");
}

struct EffectsRun {
    const char* what;
    int level;
    std::vector<InputEvent> input;
};

TEST(Effects, LeaveThePhysicsTraceByteForByte) {
    InputEvent up;
    up.frame = 346;
    up.type = InputEvent::Type::KeyDown;
    up.code = 38;
    // Every winning replay (landings, hits, shots, turrets' fire) and a run
    // that drives into a gap and blows the truck up.
    std::vector<EffectsRun> runs;
    for (int n = 1; n <= 10; ++n) runs.push_back({"replay", n, replay(n)});
    runs.push_back({"throttle held into the lava", 3, {up}});
    bool sawLoss = false;
    for (const EffectsRun& run : runs) {
        auto with = traceOf(run.level, run.input, true);
        auto without = traceOf(run.level, run.input, false);
        ASSERT_EQ(with.size(), without.size()) << run.what << " " << run.level;
        for (size_t i = 0; i < with.size(); ++i) {
            sawLoss = sawLoss || with[i]["gameOver"] == true;
            // The effects' own sounds are the one thing they add.
            with[i].erase("sounds");
            without[i].erase("sounds");
            ASSERT_EQ(with[i].dump(), without[i].dump()) << run.what << " " << run.level << ", line " << i;
        }
    }
    EXPECT_TRUE(sawLoss) << "the losing run ends in the truck's blast";
}

class EffectsShown : public ::testing::Test {
protected:
    void SetUp() override {
        GameSettings s;
        s.startLevel = 1;
        run = std::make_unique<testing::GameRun>(PlatformOptions{}, s);
        run->toTitle();
        ASSERT_TRUE(run->game->effects);
    }
    /// Shown particles of that art (finished ones wait hidden for reuse).
    int count(const std::string& linkage) const {
        int n = 0;
        for (const auto& c : run->game->effects->layer()->children()) n += c->visible && c->name == linkage;
        return n;
    }
    std::vector<Color> chassisFills() const {
        std::vector<Color> out;
        std::function<void(DisplayObject&)> walk = [&](DisplayObject& o) {
            if (auto* s = dynamic_cast<Shape*>(&o))
                for (const Path& p : s->paths)
                    if (p.filled) out.push_back(p.fill);
            if (Container* c = o.asContainer())
                for (const auto& k : c->children()) walk(*k);
        };
        walk(*run->game->masina->chassis);
        return out;
    }
    std::unique_ptr<testing::GameRun> run;
};

TEST_F(EffectsShown, TheTruckDroppingOntoTheGroundRaisesDust) {
    // The truck starts just above the ground; lifted half a metre, it comes
    // down in its first frames.
    for (b2Body* b = run->game->_world->GetBodyList(); b; b = b->GetNext()) {
        const BodySprite* r = recordOf(b);
        if (r && (r->name == "Masina" || r->name == "Roata" || r->name == "Suspensie"))
            b->SetTransform(b->GetPosition() + b2Vec2(0, -0.5f), b->GetAngle());
    }
    int most = 0;
    for (int i = 0; i < 20; ++i) {
        run->tick();
        most = std::max(most, count("fxDust"));
    }
    EXPECT_GT(most, 3);
    run->ticksN(40);
    EXPECT_EQ(count("fxDust"), 0) << "dust settles";
}

TEST_F(EffectsShown, AHitFlashesTheChassisAndItsColoursComeBack) {
    run->ticksN(30);
    const auto before = chassisFills();
    run->game->life -= 5;
    run->tick();
    EXPECT_NE(chassisFills(), before) << "flashed";
    run->ticksN(10);
    EXPECT_EQ(chassisFills(), before) << "restored exactly";
}

TEST_F(EffectsShown, ShotsFlashAtTheMuzzle) {
    run->ticksN(20);
    run->game->bile = 3;
    run->stage.keyDown(68);
    run->stage.keyUp(68);
    EXPECT_EQ(count("fxFlash"), 1);
    run->ticksN(10);
    EXPECT_EQ(count("fxFlash"), 0);
}

TEST_F(EffectsShown, TheTrucksEndBlowsItApartAndShakesOnlyTheDrawing) {
    run->ticksN(30);
    Container& scene = *run->game->levelScene;
    const double levelX = run->game->levelContainer->x;
    run->game->life = 0;
    run->tick();
    EXPECT_GT(count("fxDebris"), 8);
    EXPECT_GT(count("explosion"), 0);
    run->stage.onBeforeDraw.emit();
    EXPECT_TRUE(scene.x != 0 || scene.y != 0) << "shaken while drawn";
    EXPECT_EQ(run->game->levelContainer->x, levelX) << "the camera's own numbers stay";
    run->stage.onAfterDraw.emit();
    EXPECT_EQ(scene.x, 0);
    EXPECT_EQ(scene.y, 0);
}

}  // namespace
}  // namespace kb
