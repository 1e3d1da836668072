// The level's scene on the shell: one container holding, bottom to top, the
// backdrop, the level container and the effects' layer. It stays at rest except while the
// stage is drawn, when the effects may shake it.
#include "game/effects/LevelEffects.h"
#include "game/level/Backdrop.h"
#include "game/shell/Main.h"

namespace kb {

void Main::buildScene() {
    dropScene();  // a scene left from an earlier level never keeps its draw hooks
    levelScene = std::make_shared<Container>();
    levelScene->name = "levelScene";
    levelScene->addChild(levelContainer);
    addChild(levelScene);
    backdrop = std::make_shared<Backdrop>(catalogue_, static_cast<int>(currentLevel), *levelScene, STAGEOFFSETTO0,
                                          STAGEWIDTHScale);
    if (settings_.effects) {
        effects = std::make_shared<LevelEffects>(*this, levelScene, levelContainer);
        effects->setDustFrame(backdrop->dustFrame());
    }
    beforeDrawConnection_ = stage_.onBeforeDraw.connect([this] {
        if (backdrop && levelContainer) backdrop->follow(levelContainer->x, levelContainer->y);
        if (effects) effects->beforeDraw();
    });
    afterDrawConnection_ = stage_.onAfterDraw.connect([this] {
        if (effects) effects->afterDraw();
    });
}

void Main::dropScene() {
    stage_.onBeforeDraw.disconnect(beforeDrawConnection_);
    stage_.onAfterDraw.disconnect(afterDrawConnection_);
    beforeDrawConnection_ = afterDrawConnection_ = 0;
    effects.reset();
    backdrop.reset();
    if (levelScene) levelScene->x = levelScene->y = 0;
}

void Main::muzzleFlash(double atX, double atY, double angleDeg, double size) {
    if (effects) effects->muzzleFlash(atX, atY, angleDeg, size);
}

}  // namespace kb
