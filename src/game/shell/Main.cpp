// Start-up: construction, stage geometry, the preloader, the title entry, the
// screen factory and the once-per-run and once-per-level defaults.
#include "game/shell/Main.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "game/camera/Viewport.h"
#include "game/controls/Gamepads.h"
#include "game/controls/HeldInputs.h"
#include "game/controls/MenuFocus.h"
#include "game/controls/ScreenControl.h"
#include "game/level/Backdrop.h"
#include "game/level/ContactRules.h"
#include "game/level/LevelStore.h"
#include "game/level/Platforms.h"
#include "game/online/BigAdContainerHolder_43.h"
#include "game/online/_mobileSmallAd_49.h"
#include "game/shell/Ghost.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"

namespace kb {

std::shared_ptr<Main> Main::create(Stage& stage, Platform& platform, const Catalogue& catalogue,
                                   const LevelStore& levels, GameSettings settings) {
    for (const auto& name : requiredAssets())
        if (!catalogue.has(name)) throw AssetError("the catalogue has no '" + name + "', which the game needs");
    std::shared_ptr<Main> game(new Main(stage, platform, catalogue, levels, std::move(settings)));
    stage.root().addChild(game);
    game->construct();
    return game;
}

Main::Main(Stage& stage, Platform& platform, const Catalogue& catalogue, const LevelStore& levels,
           GameSettings settings)
    : GameState(stage, platform, catalogue, std::move(settings)), levels_(levels) {
    if (settings_.device == iOS_DEVICE) TYPE_DEVICE = iOS_DEVICE;
    sendHighScore = settings_.online.sendHighScore;
    setTotalFrames(3);
    name = "Main";
}

Main::~Main() {
    gamepads.reset();
    menuFocus.reset();
    // Handlers hold `this`; a game torn down mid-level must not leave them behind.
    if (updateConnection_ || _world) resetLevel();
    releaseOnline();
    stage_.onEnterFrame.disconnect(preloaderConnection_);
    stage_.onKeyDown.disconnect(backConnection_);
    stage_.onActivate.disconnect(activateConnection_);
    stage_.onDeactivate.disconnect(deactivateConnection_);
    stage_.onNetworkChange.disconnect(networkConnection_);
    stage_.onResize.disconnect(resizeConnection_);
}

const std::vector<std::string>& Main::requiredAssets() {
    static const std::vector<std::string> names{"preloaderScreen_1", "TitleScreen", "Interfata", "ScreenControl"};
    return names;
}

void Main::construct() {
    // The progress store and the redraw target.
    saveData = &platform_.store(gameName + "Progress");
    pausedRecipient = std::make_shared<Container>();
    pausedRecipient->name = "pausedRecipient";
    heldInputs = std::make_unique<HeldInputs>(stage_);
    // Keys and pads reach the menus whenever no level is being played.
    menuFocus = std::make_unique<MenuFocus>(stage_, *this, catalogue_,
                                            [this] { return !(levelRunning() && !pauzaOn && !exitScreenPop); });
    gamepads = std::make_unique<Gamepads>(*this);
    // The preloader runs on the first frame, the title entry on the third.
    setFrameAction(2, [this](Clip&) {
        // Leaving the first frame takes the preloader off the display.
        if (preloaderScreen && preloaderScreen->parent()) removeChild(*preloaderScreen);
    });
    setFrameAction(3, [this](Clip&) { enterTitle(true); });
    // Show-all scaling is the renderer's; the geometry is ours.
    resize();
    resizeConnection_ = stage_.onResize.connect([this] { onScreenResize(); });
    platform_.keepAwake(true);
    gotoAndStop(1);
    startPreloader();
}

void Main::resize() {
    ScreenSize s = platform_.screenSize();
    double W = std::max(s.width, s.height), H = std::min(s.width, s.height);
    if (TYPE_DEVICE == ANDROID_DEVICE) {
        if (ImmersiveMode* im = platform_.immersive(); im && im->supported()) {
            im->enter();
            ScreenSize i = im->size();
            W = std::max(i.width, i.height);
            H = std::min(i.width, i.height);
        }
    }
    if (H <= 0) H = W = 1;  // a device that reports no screen keeps the design aspect below
    STAGEHEIGHTScale = static_cast<int>(H);
    rescaleRatio = W / H;
    STAGEWIDTHScale = static_cast<int>(STAGEHEIGHT * rescaleRatio);
    STAGEOFFSETTO0 = static_cast<int>(-(STAGEWIDTHScale - STAGEWIDTH) / 2.0);
    stage_.shownArea = Rect::of(STAGEOFFSETTO0, 0, STAGEWIDTHScale, STAGEHEIGHT);
}

void Main::onScreenResize() {
    const int oldOffset = STAGEOFFSETTO0, oldWidth = STAGEWIDTHScale;
    // From the first level on rescaleRatio is the level's scale, which the
    // turrets and the truck's cannon still need.
    const double levelScale = rescaleRatio;
    resize();
    if (levelGraphics) rescaleRatio = levelScale;
    if (STAGEOFFSETTO0 == oldOffset && STAGEWIDTHScale == oldWidth) return;
    geometryChanged_ = true;
    if (bigAdHolder) bigAdHolder->refit(oldOffset);
    if (levelRunning()) refitLevel(oldOffset);
}

void Main::refitLevel(int oldOffset) {
    if (levelContainer) levelContainer->x += STAGEOFFSETTO0 - oldOffset;
    if (dreptunghi) dreptunghi->x = STAGEWIDTHScale / 3.0;
    if (touchControls) touchControls->shiftPads(STAGEOFFSETTO0 - oldOffset);
    if (backdrop && levelScene) {
        // Its layers are laid out for one width of screen: lay them out anew.
        if (const auto& old = backdrop->root(); old && old->parent()) old->parent()->removeChild(*old);
        backdrop = std::make_shared<Backdrop>(catalogue_, static_cast<int>(currentLevel), *levelScene, STAGEOFFSETTO0,
                                              STAGEWIDTHScale);
    }
    if (viewport) {
        viewport->resizeScreen(STAGEWIDTHScale, STAGEOFFSETTO0);
        viewport->updateViewport();
    }
}

void Main::startPreloader() {
    stop();
    timeP = 7;
    fpsP = 50;
    loadingTime = 0;
    preloaderScreen = catalogue_.createClip("preloaderScreen_1");
    showTrucks(*preloaderScreen);
    preloaderScreen->name = "preloaderScreen";
    preloaderScreen->frameFrom = preloaderScreen->frameTo = 1;
    addChild(preloaderScreen);
    // The bar is hidden as soon as the screen shows; its frames still time the preloader.
    if (auto bar = preloaderScreen->getChildByName("preloaderBar")) bar->visible = false;
    preloaderConnection_ = stage_.onEnterFrame.connect([this] { updatePreloader(); });
}

void Main::onProgress(double bytesLoaded, double bytesTotal) {
    if (!preloaderConnection_ || bytesTotal <= 0) return;
    percent = std::floor(bytesLoaded / bytesTotal * 100.0 + 0.5);
}

void Main::updatePreloader() {
    loadingTime += 100.0 / (timeP * fpsP);
    auto bar =
        std::dynamic_pointer_cast<Clip>(preloaderScreen ? preloaderScreen->getChildByName("preloaderBar") : nullptr);
    int frame =
        (percent >= 0 && percent < loadingTime) ? static_cast<int>(percent) : static_cast<int>(std::ceil(loadingTime));
    int shown = frame;
    if (bar) {
        bar->gotoAndStop(std::max(1, frame));
        shown = bar->currentFrame();
        if (frame >= bar->totalFrames()) shown = frame;  // a short bar must not hold the game forever
    }
    if (shown >= 99) {
        stage_.onEnterFrame.disconnect(preloaderConnection_);
        preloaderConnection_ = 0;
        play();
    }
}

void Main::enterTitle(bool firstEntry) {
    // Coming back from the congratulations screen the display already stands
    // on its third frame; going there again would run that frame's title
    // entry as well.
    if (currentFrame() == 3)
        stop();
    else
        gotoAndStop(3);
    createPromotionContainer();
    titleScreen = addStage("TitleScreen");
    if (firstEntry && !titleEnteredOnce_) {
        titleEnteredOnce_ = true;
        initiateOnce();
        pausedRecipient->onClick.connect([this](DisplayObject&) { /* the display redraws every frame */ });
        activateConnection_ = stage_.onActivate.connect([this] { onActivate(); });
        deactivateConnection_ = stage_.onDeactivate.connect([this] { onDeactivate(); });
        backConnection_ = stage_.onKeyDown.connect([this](int code) { onBackBtn(code); });
        networkConnection_ = stage_.onNetworkChange.connect([this] { onNetworkChange(); });
    }
    // The progress (and with it the tiers) is read by now.
    showTrucks(*titleScreen);
    selectMusic("Music");
    if (soundOn) playMusic();
    addAds();
    wire(*titleScreen, "playTitle", [this](DisplayObject& b) { buttonClick(b); });
    wire(*titleScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });

    if (firstEntry && settings_.startLevel > 0) {
        int n = settings_.startLevel;
        settings_.startLevel = 0;
        unwire(*titleScreen, "playTitle");
        unwire(*titleScreen, "moreg");
        removeAllChilds(*this);
        initiateGame(n);
    }
}

std::shared_ptr<Clip> Main::addStage(const std::string& linkageName) {
    auto screen = catalogue_.createClip(linkageName);
    screen->name = linkageName;
    if (linkageName == "ScreenControl") screen->y = 525;
    addChild(screen);
    bindPlacedArt(*screen);
    return screen;
}

void Main::initiateOnce() {
    setUpAds();
    idleSndIsPlaying = false;
    result = "undef";
    soundOn = settings_.soundOn;
    done = false;
    contact_listener = std::make_unique<custom_contact_listener>(*this);
    selectableLevel = 1;
    currentLevel = 1;
    totalLevels = kOfferedLevels;
    timeStep = 1.0 / 30.0;
    lvl10done = false;
    velocityIterations = 8;
    positionIterations = 3;
    currentMotor[0] = 0;
    currentWheels[0] = 0;
    exitScreenPop = false;
    stageFocus = true;
    nointernetscreenStartLevel = std::floor(totalLevels / 4);
    LoadProgress();
}

void Main::initiateEveryTime() {
    initialTime = platform_.millis();
    gameTime = 0;
    pauzaOn = false;
    idleSndIsPlaying = false;
    colectedMoney = 0;
    maxLife = 200;
    life = maxLife;
    bile = 3;
    accIsPlaying = true;
    resetKeys();
    dreptunghi = std::make_shared<RectD>(RectD{STAGEWIDTHScale / 3.0, STAGEHEIGHT / 2.0, 1, 1});
    gameOver = false;
    lossCause.clear();
    timeBeforEndScreen = 15;
    levelPass = false;
}

std::string Main::formatNumber(double value) {
    char buf[64];
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        // A whole number below 1e15 is exactly an int64; -0 writes as 0.
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value)).ptr;
        return std::string(buf, end);
    }
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

uintptr_t Main::keepRecord(const std::shared_ptr<BodySprite>& record) {
    if (!record) return 0;
    bodyRecords_.push_back(record);
    return reinterpret_cast<uintptr_t>(record.get());
}

void Main::destroyJointAfterStep(b2Joint* joint) {
    if (!joint) return;
    if (std::find(pendingJoints_.begin(), pendingJoints_.end(), joint) == pendingJoints_.end())
        pendingJoints_.push_back(joint);
    // Box2D aborts on a joint destroyed while the world steps, whoever steps it.
    if (!stepping_ && !(_world && _world->IsLocked())) applyPendingJointDestruction();
}

void Main::applyPendingJointDestruction() {
    if (!_world) {
        pendingJoints_.clear();
        return;
    }
    auto joints = std::move(pendingJoints_);
    pendingJoints_.clear();
    for (b2Joint* j : joints) {
        // Only joints still in the world: a joint may have gone with its body.
        for (b2Joint* k = _world->GetJointList(); k; k = k->GetNext()) {
            if (k == j) {
                _world->DestroyJoint(j);
                break;
            }
        }
    }
}

}  // namespace kb
