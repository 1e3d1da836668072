// Level results: the win, lost and congratulations screens, rewards,
// unlocking, and the progress store.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/shell/Main.h"

namespace kb {

namespace {
// Turns the finished level's `result` into a screen and, for a win, into progress that is stored
// at once. showResults first uses currentLevel as the level just played, for the reward and the
// unlocking, and moves it on just before SaveProgress. LoadProgress reads the same values back and
// refuses level numbers outside 1 to totalLevels. The reward table is indexed by level number:
// level 3 pays 300, and a level outside 1 to 10 pays 0.
double rewardOf(int level) {
    static const double rewards[] = {0, 200, 200, 300, 400, 300, 300, 400, 500, 500, 500};
    return (level >= 1 && level <= 10) ? rewards[level] : 0;
}
}  // namespace

void Main::showResults() {
    // Read before the level, and the ghost with it, is taken down.
    const std::string verdict = result == "win" ? ghostVerdict() : "";
    const int level = static_cast<int>(currentLevel);
    const bool known = level >= 1 && level <= Rewards::kLevels;
    const double bestBefore = known ? rewards.bestTime[level] : 0;
    // A faster win than the best, or the first: its run becomes the ghost.
    auto newBest = [&] { return known && (bestBefore <= 0 || rewards.bestTime[level] != bestBefore); };
    // The level's last frame and where its finish stands, for the finish
    // moment under the result screen.
    std::shared_ptr<Container> scene = result == "win" ? levelScene : nullptr;
    Point arch = playerCar ? playerCar->localToGlobal({0, 0}) : Point{350, 262};
    if (_world && levelContainer)
        for (b2Body* b = _world->GetBodyList(); b; b = b->GetNext())
            if (BodySprite* r = recordOf(b); r && r->name == "finish" && b->GetFixtureList()) {
                // The gate's top middle (its box may lie off the body's origin).
                b2AABB box;
                b->GetFixtureList()->GetShape()->ComputeAABB(&box, b->GetTransform(), 0);
                arch = levelContainer->localToGlobal(
                    {(box.lowerBound.x + box.upperBound.x) / 2 * world_scale, box.lowerBound.y * world_scale});
            }
    wonLevel = currentLevel;
    resetLevel();
    if (result == "win") playEffect("winJingle", 0.7);
    if (result == "lost") playEffect("loseJingle", 0.7);
    if (result == "win") {
        if (sendHighScore) sendScore();
        if (currentLevel == totalLevels && !done) {
            congraScreen = addStage("Congratulations");
            wire(*congraScreen, "playAgain", [this](DisplayObject& b) { buttonClick(b); });
            wire(*congraScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
            done = true;
            lvl10done = true;
            // The stars and best time of the last level are kept all the
            // same, but the level numbers stay as they were stored.
            recordWin(nullptr);
            if (saveRewards() && newBest()) keepRun(level);
            // The run's own figures; the last level's first win grants no money.
            if (auto t = congraScreen->child<TextField>("time")) t->text = "Time: " + raceTime(gameTime);
            if (auto stars = congraScreen->child<Clip>("stars"))
                stars->gotoAndStop(std::clamp(lastStars + 1, 1, stars->totalFrames()));
            if (auto t = congraScreen->child<TextField>("total")) t->text = "Total: " + formatNumber(rewards.money);
            finishMoment(*congraScreen, scene, arch);
        } else {
            winScreen = addStage("Win");
            wire(*winScreen, "nextLevel", [this](DisplayObject& b) { buttonClick(b); });
            wire(*winScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
            wire(*winScreen, "retryLevel", [this](DisplayObject& b) { buttonClick(b); });
            if (auto t = winScreen->child<TextField>("time")) t->text = "Time: " + raceTime(gameTime);
            colectedMoney += rewardOf(static_cast<int>(currentLevel));
            if (currentLevel == 10) lvl10done = true;
            if (auto t = winScreen->child<TextField>("score")) t->text = "Money: " + formatNumber(colectedMoney);
            recordWin(winScreen.get());
            showGhostVerdict(*winScreen, verdict);
            if (currentLevel == selectableLevel && currentLevel != totalLevels) selectableLevel += 1;
            if (currentLevel != totalLevels) currentLevel += 1;
            if (SaveProgress() && newBest()) keepRun(level);
            finishMoment(*winScreen, scene, arch);
        }
    } else if (result == "lost") {
        lostScreen = addStage("Lost");
        showTrucks(*lostScreen);
        wire(*lostScreen, "restart", [this](DisplayObject& b) { buttonClick(b); });
        wire(*lostScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
        tellLossCause(*lostScreen);
    }
    showOrPrepareInterstitial();
}

void Main::showGhostVerdict(Clip& screen, const std::string& verdict) {
    if (verdict.empty()) return;
    auto text = std::make_shared<TextField>();
    text->name = "ghostResult";
    text->text = verdict;
    text->font = FontFace::Bold;
    text->size = 20;
    text->align = TextAlign::Center;
    text->boxWidth = 400;
    text->x = 150;
    text->y = 344;
    text->color = Color{255, 255, 255, 255};
    text->outlineWidth = 2;
    text->outline = Color{29, 36, 64, 255};
    text->mouseEnabled = false;
    screen.addChild(text);
}

bool Main::SaveProgress() {
    if (!saveData) return false;
    saveData->set("selectableLevel", selectableLevel);
    saveData->set("currentLevel", currentLevel);
    rewards.save(*saveData, currentMotor[0], currentWheels[0]);
    const bool ok = saveData->flush();
    if (traceStores)
        storedSinceTrace.push_back(nlohmann::json{{"selectableLevel", static_cast<int>(selectableLevel)},
                                                  {"currentLevel", static_cast<int>(currentLevel)},
                                                  {"ok", ok}});
    return ok;
}

bool Main::saveRewards() {
    if (!saveData) return false;
    rewards.save(*saveData, currentMotor[0], currentWheels[0]);
    return saveData->flush();
}

void Main::LoadProgress() {
    if (!saveData) return;
    // Values out of range (a damaged file, an edit, an older build) are
    // clamped into it and said; the store keeps the file as it was.
    std::vector<std::string> clamped;
    auto level = [&](const char* key, double& field, double highest) {
        auto v = saveData->get(key);
        if (!v) return;
        const double taken = std::clamp(std::trunc(*v), 1.0, highest);
        if (taken != *v) clamped.push_back(clampNote(key, *v, taken));
        field = taken;
    };
    level("selectableLevel", selectableLevel, totalLevels);
    // The play button starts currentLevel: never one that is still locked.
    level("currentLevel", currentLevel, selectableLevel);
    rewards.load(*saveData, currentMotor[0], currentWheels[0], &clamped);
    if (auto v = saveData->get(kGhostsKey)) ghostsOn = *v != 0;
    if (clamped.empty()) return;
    std::string what = "out of range, clamped: ";
    for (size_t i = 0; i < clamped.size(); ++i) what += (i ? ", " : "") + clamped[i];
    saveData->keepCopy(what);
}

}  // namespace kb
