// A level's life: initiateGame builds it, Update runs it frame by frame,
// resetLevel takes it down.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "game/camera/Viewport.h"
#include "game/controls/Gamepads.h"
#include "game/controls/HeldInputs.h"
#include "game/controls/ScreenControl.h"
#include "game/effects/LevelEffects.h"
#include "game/level/ContactRules.h"
#include "game/level/LevelStore.h"
#include "game/level/Platforms.h"
#include "game/shell/Ghost.h"
#include "game/shell/Main.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {
double roundHalfUp(double v) { return std::floor(v + 0.5); }
// The kind tag of the wheels, whose sprites turn 0.01 degree further.
const std::string kWheelTag = "Roata";
}  // namespace

void Main::initiateGame(double level) {
    // Levels above the second need the promotion feed.
    if (bigAdContainer && !feedOnline() && level > nointernetscreenStartLevel) {
        nointernetscreen = addStage("NoInternetScreen");
        wire(*nointernetscreen, "playMenuNoInternet", [this](DisplayObject& b) { buttonClickNoInternet(b); });
        return;
    }
    currentLevel = level;
    const int n = static_cast<int>(currentLevel);
    const std::string graphicsName = "Level" + std::to_string(n);
    if (n > 0) levels_.prepare(static_cast<unsigned>(n));  // its file is read when first played
    if (!catalogue_.has(graphicsName)) throw AssetError("the catalogue has no level graphics '" + graphicsName + "'");
    dinamicObjects.clear();
    platformeArray.clear();
    bodyRecords_.clear();
    pendingJoints_.clear();
    kickedProps_.clear();
    levelContainer = std::make_shared<Container>();
    levelContainer->name = "levelContainer";
    // A fresh world with the contact rules.
    _world = std::make_unique<b2World>(b2Vec2(0.0f, 12.0f));
    _world->SetAllowSleeping(true);
    // No time-of-impact pass: it moves a body that would pass into the ground
    // back to the moment of contact but leaves the bodies jointed to it
    // where the step put them, so a tyre or a slide top meeting the ground
    // at speed bent the truck's rig out of shape (and, landing on its roof,
    // sank the cab into the ground). Nothing in a level moves fast enough
    // to pass through what it should hit within one step.
    _world->SetContinuousPhysics(false);
    _world->SetContactListener(contact_listener.get());
    // The level's graphics in the level container, on the scene.
    levelGraphics = addStage(graphicsName);
    levelGraphics->name = "graphics";
    levelContainer->addChild(levelGraphics);
    buildScene();
    auto carPosition = levelGraphics->getChildByName("carPosition");
    if (!carPosition || !levelGraphics->getChildByName("bg")) {
        dropScene();
        removeAllChilds(*this);
        _world.reset();
        throw AssetError("level graphics '" + graphicsName + "' need the children 'carPosition' and 'bg'");
    }
    // The props, platforms and turrets from the markers.
    botiArray.clear();
    scanMarkers();
    removeEnemyMarkers();
    // The level fills the stage's height, measured after the enemy markers are gone.
    rescaleRatio = STAGEHEIGHT / levelGraphics->height();
    levelContainer->scaleX = levelContainer->scaleY = rescaleRatio;
    levelContainer->x += STAGEOFFSETTO0;
    // The bodies.
    constructLevel(*_world);
    // The HUD.
    interfata = addStage("Interfata");
    wire(*interfata, "moreg", [this](DisplayObject& b) { buttonClick(b); });
    wire(*interfata, "reset", [this](DisplayObject& b) { buttonClick(b); });
    wire(*interfata, "pauseBtn", [this](DisplayObject& b) { doPause(b); });
    if (!soundOn)
        if (auto btn = interfata->child<Clip>("soundBtn")) btn->gotoAndStop(2);
    wire(*interfata, "soundBtn", [this](DisplayObject& b) { processSound(b); });
    // The touch overlay.
    screenControl = addStage("ScreenControl");
    touchControls = std::make_shared<ScreenControl>(*this, screenControl);
    // Life, ammunition, clock and control flags from their start values.
    initiateEveryTime();
    // Whatever the player holds down now drives from the first frame.
    holdWhatIsHeld();
    // The truck at the start marker.
    masina = std::make_shared<Truck>(*this, _world.get(), world_scale, levelContainer);
    masina->setProperties(
        b2Vec2(static_cast<float>(carPosition->x / world_scale), static_cast<float>(carPosition->y / world_scale)),
        9 + currentMotor[0]);
    playerCar = masina->chassis;
    levelGraphics->removeChild(*carPosition);
    // The camera follows the truck.
    viewport =
        std::make_shared<Viewport>(dreptunghi, levelContainer, playerCar, STAGEWIDTHScale, STAGEHEIGHT, STAGEOFFSETTO0);
    scrollConnection_ =
        viewport->addEventListener(ViewportScroll::ON_SCROLL, [this](const ViewportScroll& e) { onScroll(e); });
    viewport->updateViewport();
    // The keys drive while the level runs.
    stage_.focus = this;
    keyDownConnection_ = stage_.onKeyDown.connect([this](int code) { keyPressed_handler(code); });
    keyUpConnection_ = stage_.onKeyUp.connect([this](int code) { keyReleased_handler(code); });
    // The frame loop.
    updateConnection_ = stage_.onEnterFrame.connect([this] { Update(); });
    // The levels have their own music; it carries on over the result screens.
    selectMusic("MusicLevel");
    // The engine idles from the start.
    if (soundOn) {
        idleSndIsPlaying = true;
        startIdleLoop(10, 0.7);
    }
    startGhost();
}

void Main::holdWhatIsHeld() {
    // The flags were all let go; what the player holds down right now
    // drives from the first frame, wherever it was pressed.
    if (heldInputs) {
        for (int code : heldInputs->keys()) keyboard::keyDown(*this, code);
        if (touchControls) touchControls->pressHeld(heldInputs->touches());
    }
    if (gamepads) gamepads->holdWhatIsHeld();
    // A level starts as if the accelerate loop played, so that the first
    // frame lets go of it; under a held drive control it must start instead.
    if (isUp || isDown) accIsPlaying = false;
}

void Main::Update() {
    ++levelFrame_;
    if (pauzaOn || exitScreenPop) return;
    if (soundOn) engineSoundSwitch();
    updateInterface();
    drainDeleteBodies();
    if (masina) masina->getKeys(isUp, isDown, isLeft, isRight, wPress, sPress);
    if (!botiArray.empty()) {
        ChassisView chassis(*levelContainer);
        for (auto& e : botiArray) e->moveEnemy(chassis);
    }
    for (auto& p : platformeArray) p->moveXY();
    if (life <= 0) gameOver = true;
    bool lost = false;
    if (gameOver) {
        timeBeforEndScreen -= 1;
        lost = timeBeforEndScreen == 0;
    }
    // One result per frame: a finish reached on the frame the loss comes due wins.
    if (levelPass || lost) {
        result = levelPass ? "win" : "lost";
        showResults();
        stopEngineLoops();
        return;
    }
    if (viewport) viewport->updateViewport();

    stepping_ = true;
    if (onWorldStep) onWorldStep(true);
    _world->Step(static_cast<float>(timeStep), static_cast<int>(velocityIterations),
                 static_cast<int>(positionIterations));
    if (onWorldStep) onWorldStep(false);
    stepping_ = false;
    applyPendingJointDestruction();

    for (b2Body* body : dinamicObjects) {
        BodySprite* sprite = recordOf(body);
        if (!sprite) continue;
        const b2Vec2 p = body->GetPosition();
        sprite->x = p.x * world_scale;
        sprite->y = p.y * world_scale;
        double r = body->GetAngle() * 180.0 / M_PI;
        if (sprite->name == kWheelTag) r += 0.01;
        sprite->setRotation(r);
    }
    // A world that clears its forces at the end of every step has none left.
    if (!_world->GetAutoClearForces()) _world->ClearForces();
    hideSunkenProps();
    if (effects) effects->afterStep();
    stepGhost();
}

/// The HUD's text fields and life bar, looked up once for the HUD shown, and
/// each field's last value, so that a number is only written out again when
/// it changes.
struct Main::HudView {
    struct Field {
        std::shared_ptr<TextField> text;
        double value = std::nan("");
        std::string written;
    };
    const Clip* hud = nullptr;
    int children = -1;
    Field level, time, life, amo, score;
    std::shared_ptr<Clip> bar;

    explicit HudView(const Clip& h) : hud(&h), children(h.numChildren()) {
        level.text = h.child<TextField>("level");
        time.text = h.child<TextField>("time");
        life.text = h.child<TextField>("life");
        amo.text = h.child<TextField>("amo");
        score.text = h.child<TextField>("score");
        bar = h.child<Clip>("baraViata");
    }
    /// Still the HUD's own children, as a lookup by name would find them.
    bool fits(const Clip& h) const {
        if (hud != &h || children != h.numChildren()) return false;
        for (const Field* f : {&level, &time, &life, &amo, &score})
            if (f->text && f->text->parent() != &h) return false;
        return !bar || bar->parent() == &h;
    }
    /// Writes `prefix` and the formatted value when the value or the field's
    /// text changed since the last write.
    template <class Format>
    static void set(Field& f, const char* prefix, double value, Format format) {
        if (!f.text) return;
        if (value == f.value && f.text->text == f.written) return;
        f.value = value;
        f.written = prefix + format(value);
        f.text->text = f.written;
    }
};

void Main::updateInterface() {
    if (!interfata) return;
    if (!hudView_ || !hudView_->fits(*interfata)) hudView_ = std::make_shared<HudView>(*interfata);
    HudView& hud = *hudView_;
    HudView::set(hud.level, "LEVEL: ", currentLevel, formatNumber);
    const int64_t now = platform_.millis();
    gameTime += static_cast<double>(now - initialTime);
    initialTime = now;
    HudView::set(hud.time, "TIME: ", gameTime, raceTime);
    // A blast can take more than the life left; the HUD stops at 0 while the
    // game's own life goes on below it.
    HudView::set(hud.life, "LIFE: ", std::max(0.0, life), formatNumber);
    HudView::set(hud.amo, "AMO: ", bile, formatNumber);
    HudView::set(hud.score, "MONEY: ", colectedMoney, formatNumber);
    if (auto& bar = hud.bar) {
        // Out-of-range life (above the maximum or at zero) shows the nearest end of the bar.
        int frame = static_cast<int>(roundHalfUp(life * bar->totalFrames() / maxLife));
        bar->gotoAndStop(std::clamp(frame, 1, bar->totalFrames()));
    }
}

std::string Main::raceTime(double milliseconds) {
    const double s = std::floor(milliseconds / 1000.0);
    const double m = std::floor(s / 60.0);
    const double sec = s - 60.0 * m;
    const double cc = std::min(99.0, roundHalfUp((milliseconds - 1000.0 * s) / 10.0));
    if (m >= 0 && m < 1e12 && sec >= 0 && cc >= 0) {
        // The usual clock, written out in place: whole fields from 0 up.
        char buf[32];
        char* at = buf;
        for (double v : {m, sec, cc}) {
            if (at != buf) *at++ = ':';
            if (v < 10) *at++ = '0';
            at = std::to_chars(at, buf + sizeof buf, static_cast<int64_t>(v)).ptr;
        }
        return std::string(buf, at);
    }
    auto field = [](double v) {
        std::string t = formatNumber(v);
        return v < 10 ? "0" + t : t;
    };
    return field(m) + ":" + field(sec) + ":" + field(cc);
}

void Main::resetLevel() {
    // Unwire the level's handlers.
    if (interfata) {
        for (const char* b : {"moreg", "pauseBtn", "reset", "soundBtn"}) unwire(*interfata, b);
    }
    if (viewport) viewport->removeEventListener(scrollConnection_);
    scrollConnection_ = 0;
    stage_.onKeyDown.disconnect(keyDownConnection_);
    stage_.onKeyUp.disconnect(keyUpConnection_);
    keyDownConnection_ = keyUpConnection_ = 0;
    stage_.onEnterFrame.disconnect(updateConnection_);
    updateConnection_ = 0;
    // The truck stops; nothing queued survives the level.
    if (masina) masina->stopDriving();
    deleteBodies.clear();
    dropGhost();
    // The scene, the screens and the bodies go.
    dropScene();
    removeAllChilds(*this);
    if (_world) removeAllBodies(*_world);
    // Nothing may point into the destroyed bodies any more.
    dinamicObjects.clear();
    pendingJoints_.clear();
    kickedProps_.clear();
}

void Main::removeAllChilds(Container& container) {
    while (container.numChildren() > 0) container.removeChildAt(0);
}

void Main::removeAllBodies(b2World& world) {
    b2Body* body = world.GetBodyList();
    while (body) {
        b2Body* next = body->GetNext();
        world.DestroyBody(body);
        body = next;
    }
}

// The camera moved its window: the level moves the other way under it.
void Main::onScroll(const ViewportScroll& scroll) {
    if (!levelContainer) return;
    levelContainer->x += scroll.x;
    levelContainer->y += scroll.y;
}

}  // namespace kb
