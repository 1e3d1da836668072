#pragma once
// The shell: start-up, the screens, a level's life and its results, the
// music, the progress store and the trace line.
//
// Main is the application's root display object, a clip of three frames
// (preloader, pass-through, title). Everything a game needs lives in one
// Main object, so tests can build several games side by side. The state the
// subsystems share, and the services they ask of the shell, are its base
// GameState (game/state/); no subsystem includes this header. Main's methods
// are spread over the files of shell/ by concern:
//   Main.cpp        construction, geometry, preloader, title entry, screen factory
//   Screens.cpp     buttons, pause, the back key, focus loss and return
//   Level.cpp       initiateGame, Update, HUD, resetLevel, the camera's scroll
//   Builder.cpp     marker scan and table build of a level
//   Removal.cpp     removal queue, explosions and kicks
//   Scene.cpp       the backdrop, level container and effects layer
//   Keys.cpp        keyboard handlers (the key table is controls/Keyboard)
//   Results.cpp     showResults and the progress store
//   Finish.cpp      the end of a level on screen: the burst, the panel, the lost screen
//   GhostRace.cpp   the best run of each level, its ghost beside the player, the lead mark
//   Garage.cpp      stars, best times, money and the garage screen
//   Audio.cpp       music and engine loops
//   Online.cpp      promotion container, ads, links, score report
//   Trace.cpp       the per-frame trace record
// LevelSelect.h/.cpp hold the level-select screen's own logic; Ghost.h/.cpp
// the ghost truck, a second game of its own fed by a recorded run.
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "engine/JsonText.h"
#include "engine/Timer.h"
#include "game/camera/Viewport.h"
#include "game/controls/Keyboard.h"
#include "game/online/OnlineConfig.h"
#include "game/online/ScoreReport.h"
#include "game/state/GameState.h"
#include "game/state/Rewards.h"
#include "platform/Platform.h"

namespace kb {

class LevelStore;
class Truck;
class Enemy;
class Obiect;
class Obiect1;
class custom_contact_listener;
class Viewport;
class ViewportScroll;
class ScreenControl;
class LevelEffects;
class Backdrop;
class LevelSelect;
class MenuFocus;
class Gamepads;
class HeldInputs;
class BigAdContainerHolder_43;
class _mobileSmallAd_49;
class facebook_53;
class Ghost;
struct GhostRun;
struct InputEvent;
class TextField;

/// The game's root. The state the subsystems share (the world, life, the
/// control flags, the geometry, ...) and the services they ask for come
/// from GameState; Main holds the shell's own working fields and logic.
class Main : public Clip, public GameState {
public:
    /// Builds the shell on `stage` and adds it to the stage: the geometry,
    /// keep-awake, the preloader, and the title entry on frame 3.
    static std::shared_ptr<Main> create(Stage& stage, Platform& platform, const Catalogue& catalogue,
                                        const LevelStore& levels, GameSettings settings = {});
    ~Main() override;

    using GameState::stage;
    // A display object has a `life` of its own (a body's record); Main's is the player's.
    using GameState::life;
    const LevelStore& levels() const { return levels_; }

    // Shell working fields.
    double timeStep = 1.0 / 30.0;
    double velocityIterations = 8;
    double positionIterations = 3;
    std::unique_ptr<custom_contact_listener> contact_listener;
    std::vector<std::shared_ptr<Obiect>> platformeArray;
    std::vector<std::shared_ptr<Enemy>> botiArray;
    std::shared_ptr<DisplayObject> playerCar;
    std::shared_ptr<Viewport> viewport;
    std::shared_ptr<RectD> dreptunghi;
    double maxLife = 200;
    double timeBeforEndScreen = 15;
    std::string result = "undef";
    int64_t initialTime = 0;
    double gameTime = 0;
    bool done = false;
    bool lvl10done = false;
    bool stageFocus = true;
    double nointernetscreenStartLevel = 2;
    bool adsExiste = false;
    Store* saveData = nullptr;
    bool sendHighScore = false;
    double highS = 1000;
    static constexpr double HIGHSCORE_ID = 7125;
    bool soundisplaying = false;
    double pauseMusicPosition = 0;
    bool idleSndIsPlaying = false;
    bool accIsPlaying = false;
    double timeP = 7, fpsP = 50, loadingTime = 0;
    double percent = -1;  ///< -1: no load progress report yet
    std::shared_ptr<Container> preloaderScreen;
    std::shared_ptr<DisplayObject> pausedRecipient;

    // Screens.
    std::shared_ptr<Clip> titleScreen, instructionScreen, levelSelectScreen, pauseScreen, exitScreen, winScreen,
        lostScreen, congraScreen, nointernetscreen, interfata, screenControl;
    /// The keys and touches held now, and whether the touch pads show;
    /// outlives the overlay, which listens to it.
    std::unique_ptr<HeldInputs> heldInputs;
    HeldInputs* held() override { return heldInputs.get(); }
    /// The touch overlay's logic, bound to `screenControl` while a level runs.
    std::shared_ptr<ScreenControl> touchControls;
    /// The level-select screen's logic, bound to `levelSelectScreen`.
    std::shared_ptr<LevelSelect> levelSelect;
    /// Keys and pads in the menus: the focus ring over the screen's buttons.
    std::unique_ptr<MenuFocus> menuFocus;
    MenuFocus* menus() override { return menuFocus.get(); }
    /// Game controllers, from start-up on.
    std::unique_ptr<Gamepads> gamepads;

    // ===================================================================
    // Start-up, geometry, screen factory
    // ===================================================================
    void resize();
    /// The screen changed size (a desktop window resized or switched to full
    /// screen): the geometry follows it, and a running level is placed as it
    /// would be had it started at that size.
    void onScreenResize();
    void startPreloader();
    void updatePreloader();
    /// A load-progress report of the application's content.
    void onProgress(double bytesLoaded, double bytesTotal);
    void enterTitle(bool firstEntry);
    /// Creates a catalogue screen, names it, adds it on top of the shell.
    std::shared_ptr<Clip> addStage(const std::string& linkageName);
    void initiateOnce();
    void initiateEveryTime();

    // ===================================================================
    // Screens and navigation
    // ===================================================================
    void showInstructions();
    void showLevelSelect();
    void buttonClick(DisplayObject& button);
    void doPause(DisplayObject& button);
    void togglePause() override { doPause(*this); }
    void onBackBtn(int keyCode) override;
    void onActivate();
    void onDeactivate();
    void buttonClickNoInternet(DisplayObject& button);
    void forceRedraw();
    /// Wires a named button of a screen to a handler; unwire() undoes it.
    void wire(Container& screen, const std::string& button, std::function<void(DisplayObject&)> handler);
    void unwire(Container& screen, const std::string& button);

    // ===================================================================
    // Level lifecycle and frame loop
    // ===================================================================
    void initiateGame(double level);
    void Update();
    void updateInterface();
    static std::string raceTime(double milliseconds);
    void resetLevel();
    void removeAllChilds(Container& container);
    void removeAllBodies(b2World& world);
    bool levelRunning() const override { return updateConnection_ != 0; }
    /// Called right before (true) and right after (false) the world step of
    /// Update; the frame benchmark times the step inside the tick with it.
    std::function<void(bool before)> onWorldStep;

    // ===================================================================
    // The level's scene: the backdrop, the level container and the effects
    // (Scene.cpp)
    // ===================================================================
    /// The parent of the level container on the shell, shaken by the effects.
    std::shared_ptr<Container> levelScene;
    std::shared_ptr<LevelEffects> effects;
    std::shared_ptr<Backdrop> backdrop;
    /// Puts the scene on the shell with the level container in it.
    void buildScene();
    void dropScene();
    void muzzleFlash(double atX, double atY, double angleDeg, double size) override;

    // ===================================================================
    // Level builder
    // ===================================================================
    /// The marker scan over the level graphics' children.
    void scanMarkers();
    /// Takes the enemy markers out of the level graphics.
    void removeEnemyMarkers();
    void constructLevel(b2World& world);
    b2Body* draw_box(b2World& world, double x, double y, double width, double height, double angle,
                     const std::string& name, bool sensor);
    /// Prepares a prop's fixture, body settings and sprite; returns the
    /// body-origin offset (-height, -width).
    b2Vec2 create_fixture(double width, double height, const std::string& name, b2FixtureDef& fixture,
                          b2PolygonShape& shape, b2BodyDef& bodyDef, std::shared_ptr<BodySprite>& sprite);
    void create_poly(b2World& world, double x, double y, b2Vec2 offset, b2FixtureDef& fixture, b2BodyDef& bodyDef,
                     const std::shared_ptr<BodySprite>& sprite);

    // ===================================================================
    // Removal queue and explosions
    // ===================================================================
    void drainDeleteBodies();
    void deleteDinamicObject(b2Body* body);
    void destroyBodyMc(Container& container, b2Body* body);
    void explodeAt(double x, double y) override;
    void timedDestruction(b2Body* body) override;
    void timedDestruction2(b2Body* body) override;
    /// Whether `body` is still a body of the current world.
    bool bodyAlive(const b2Body* body) const;
    /// Props are sensors, so a kicked one falls through the ground: once it
    /// is under the ground its sprite is hidden (display only).
    void hideSunkenProps();

    // ===================================================================
    // Online services: promotion feed, ad network, links, score report (Online.cpp)
    // ===================================================================
    /// The logic of `bigAdContainer`'s child `container` (none without a feed host).
    std::shared_ptr<BigAdContainerHolder_43> bigAdHolder;
    BigAdContainerHolder_43* promotionPanel() override { return bigAdHolder.get(); }
    /// The score report's address builder.
    AddCoins addCoins;
    /// Creates the promotion container for a title entry, in place of an earlier one.
    void createPromotionContainer();
    /// The device's network changed: the feed is asked again.
    void onNetworkChange();
    /// Whether the promotion feed has answered (gates levels above the second).
    bool feedOnline() const;
    /// The ad client's set-up, the first step of initiateOnce.
    void setUpAds();
    /// Shows the banner the first time; later calls keep it up.
    void addAds();
    /// Shows an interstitial if one is ready, else asks for one.
    void showOrPrepareInterstitial();
    void onAdReceived();
    void onLeave();
    void onInterstitialOnScreen();
    void onInterstitialClosed();
    /// Opens the more-games link.
    void openMoreGames();
    /// Opens the after-last-level promotion page.
    void openAfterLastLevel();
    /// The score report of the level just won.
    void sendScore();
    /// Gives the mini ads and social buttons placed in a screen's art their logic.
    void bindPlacedArt(Container& screen);

    // ===================================================================
    // Results and progress
    // ===================================================================
    void showResults();
    /// Writes the progress; false when the store could not be written.
    bool SaveProgress();
    /// The finish moment: the level's last frame stays under the result
    /// screen `screen`, dimmed, a burst goes off at `arch` (stage point) and
    /// the panel eases in over it. Display only: the result is decided.
    void finishMoment(Clip& screen, const std::shared_ptr<Container>& scene, Point arch);
    /// The lost screen's two lines: what ended the run and how to get past it.
    void tellLossCause(Clip& screen) const;
    /// Writes the stars, best times, money and garage, leaving the two level
    /// numbers in the store as they are.
    bool saveRewards();
    void LoadProgress();

    // ===================================================================
    // Stars, best times, banked money and the garage (Rewards.cpp)
    // ===================================================================
    /// Stars, best times and money kept in the progress store.
    Rewards rewards;
    /// The stars of the last win (0 before the first).
    int lastStars = 0;
    /// The level the win or congratulations screen is about (currentLevel
    /// has moved on past it by then); its RETRY plays it again.
    double wonLevel = 0;
    std::shared_ptr<Clip> garageScreen;
    /// Records a win of `currentLevel` (stars, best time); fills in the win
    /// screen's stars, best time and total money when `screen` is given.
    void recordWin(Clip* screen);
    /// Shows each level button's best stars.
    void showBestStars(Container& levelButtons);
    /// Level select to the garage.
    void showGarage();
    /// Buys the next tier of `which`; false (and nothing changes) without
    /// the money or above the top tier.
    bool buyUpgrade(Upgrade which);
    /// Puts the garage's truck together as the rig does and fits it to its box.
    void layoutGarageTruck();
    /// Puts a shown truck together as the rig does (its "backWheel" and
    /// "frontWheel" at the template's wheel points) and fits it, turned as it
    /// is, into `box`, standing on the box's bottom edge.
    void layoutTruck(Container& truck, const DisplayObject& box);
    /// Shows the current engine and wheel tiers' frames on a shown truck.
    void dressTruck(Container& truck) const;
    /// Every truck a screen shows ("showTruck" in its "showTruckBox"), laid
    /// out and dressed: the title, the preloader and the lost screen show
    /// the truck of play.
    void showTrucks(Container& screen);
    /// Brings the garage's texts, tier marks and truck up to date.
    void refreshGarage(const std::string& message = "");

    // ===================================================================
    // Racing a ghost: the best run of a level, or a --ghost replay (GhostRace.cpp)
    // ===================================================================
    /// The ghost raced on the running level (none: nullptr).
    std::unique_ptr<Ghost> ghost;
    /// Whether the kept runs are raced; stored as "ghosts".
    bool ghostsOn = true;
    static constexpr const char* kGhostsKey = "ghosts";
    /// Told of every input event before it is delivered; the events of a
    /// level's run are kept with it.
    void noteInput(const InputEvent& event);
    /// The kept run's file name for a level, beside the progress store.
    std::string ghostFileName(int level) const;
    /// The ghost's lead over the player, seconds: how long ago the ghost
    /// passed where the player is now (negative: the player passed where the
    /// ghost is now that long ago). nullopt without a ghost shown.
    std::optional<double> ghostLead() const;
    /// The kept run of `level`, or nullopt (a damaged file is set aside).
    std::optional<GhostRun> keptRun(int level);
    /// Keeps the run just won as the level's ghost (a new best time), once
    /// the progress it goes with has been stored.
    void keepRun(int level);
    /// How many frame events the running level has seen (its Update runs).
    int64_t levelUpdates() const { return levelFrame_ - 1; }
    /// Turns ghosts on or off and stores the choice.
    void setGhostsOn(bool on);
    /// The level select's switch for the kept ghosts.
    void addGhostSwitch(Container& screen);

    // ===================================================================
    // Audio
    // ===================================================================
    void playMusic();
    void stopMusic();
    /// Switches the music to `track` ("Music" in the menus, "MusicLevel" in
    /// the levels): a playing track stops where it is and the new one goes on
    /// from where it last stopped.
    void selectMusic(const std::string& track);
    std::string musicTrack = "Music";
    void soundComplete();
    void processSound(DisplayObject& button);
    /// Each frame: the accelerate loop follows the pedals.
    void engineSoundSwitch();
    void startIdleLoop(double offsetMs, double volume);
    void startAccLoop(double offsetMs, double volume);
    /// Stops the engine loops when a level ends (result shown or reset).
    void stopEngineLoops();
    /// Stops every sound now.
    void stopAllSounds();
    std::shared_ptr<SoundChannel> playEffect(const std::string& name, double volume) override;
    double panAt(double levelX) const override;
    std::shared_ptr<SoundChannel> musicChannel, idleChannel, accChannel;

    // ===================================================================
    // Keyboard
    // ===================================================================
    /// At a level start, after every control flag was let go: holds the
    /// flags of the keys, pad buttons and touches held down at this moment.
    void holdWhatIsHeld();
    void keyPressed_handler(int keyCode);
    void keyReleased_handler(int keyCode);
    static std::string numToChar(int code) { return keyboard::numToChar(code); }

    // ===================================================================
    // Camera
    // ===================================================================
    void onScroll(const ViewportScroll& scroll);

    // ===================================================================
    // Body bookkeeping shared by every builder
    // ===================================================================
    uintptr_t keepRecord(const std::shared_ptr<BodySprite>& record) override;
    void destroyJointAfterStep(b2Joint* joint) override;
    bool stepping() const { return stepping_; }

    // ===================================================================
    // Trace
    // ===================================================================
    /// The game state for the trace line written after each frame event.
    JsonObjectText traceState(bool firstLine);
    /// The promotion as the trace shows it while a feed host is set:
    /// isOnline, the panel's state (none, shut, sliding, open), the index of
    /// the panel image on show and of the mini ad's picture on show (null
    /// when there is none).
    JsonObjectText onlineState() const;
    /// Progress writes since the last trace line, while `traceStores` is set
    /// (a run without a trace turns it off: nothing would ever take them).
    std::vector<nlohmann::json> storedSinceTrace;
    bool traceStores = true;
    /// What --trace-detail adds to each line while a level runs: the rig's
    /// wheels and slides, the turrets, the platforms, the shots in flight and
    /// the contacts begun since the last line (null outside a level), as
    /// JSON text.
    std::string traceDetail();

    /// Linkage names the shell and the level need; checked at start-up.
    static const std::vector<std::string>& requiredAssets();
    /// Writes a number as the HUD does: whole numbers without a fraction.
    static std::string formatNumber(double value);

protected:
    Main(Stage& stage, Platform& platform, const Catalogue& catalogue, const LevelStore& levels, GameSettings settings);

private:
    void construct();
    /// Moves a running level's view, camera window and pads from the visible
    /// area that started at `oldOffset` to the current one.
    void refitLevel(int oldOffset);
    void applyPendingJointDestruction();

    const LevelStore& levels_;

    Connection updateConnection_ = 0;
    Connection preloaderConnection_ = 0;
    Connection scrollConnection_ = 0;
    Connection keyDownConnection_ = 0;
    Connection keyUpConnection_ = 0;
    Connection backConnection_ = 0;
    Connection activateConnection_ = 0;
    Connection deactivateConnection_ = 0;
    Connection networkConnection_ = 0;
    Connection resizeConnection_ = 0;
    Connection musicCompleteConnection_ = 0;
    Connection beforeDrawConnection_ = 0;
    Connection afterDrawConnection_ = 0;
    bool stepping_ = false;
    std::vector<b2Joint*> pendingJoints_;
    /// The sprites of props the truck kicked in this level.
    std::vector<std::weak_ptr<DisplayObject>> kickedProps_;
    std::vector<std::shared_ptr<BodySprite>> bodyRecords_;
    std::map<std::pair<const Container*, std::string>, Connection> wired_;
    bool titleEnteredOnce_ = false;
    bool geometryChanged_ = false;  ///< since the last trace line
    std::map<std::string, double> musicPositions_;
    /// The HUD's fields as updateInterface last found and filled them.
    struct HudView;
    std::shared_ptr<HudView> hudView_;

    // The ghost.
    void startGhost();
    void stepGhost();
    void showGhostMark();
    void showGhostVerdict(Clip& winScreen, const std::string& verdict);
    void dropGhost();
    /// The events of the running level's run, stamped with the level's
    /// frames (1: before its first frame event).
    std::vector<InputEvent> levelLog_;
    int64_t levelFrame_ = 0;
    bool levelLogFull_ = false;
    bool levelSoundOn_ = true;  ///< as the level started
    /// The farthest each truck had come (x, metres) after each frame.
    std::vector<float> playerReach_, ghostReach_;
    /// The frame (index into ghostReach_) on which the ghost finished.
    std::optional<size_t> ghostFinish_;
    std::shared_ptr<Clip> ghostMark_;
    std::shared_ptr<Container> ghostLayer_;
    /// What the win screen says of the race, as the player finishes.
    std::string ghostVerdict() const;

    // Online services.
    void releaseOnline();
    std::vector<std::unique_ptr<_mobileSmallAd_49>> miniAds_;
    std::vector<std::unique_ptr<facebook_53>> socialButtons_;
    std::shared_ptr<bool> adsAlive_ = std::make_shared<bool>(true);
    Connection adWaitConnection_ = 0;
    bool adsReleased_ = false;
    bool interstitialWaiting_ = false;
};

}  // namespace kb
