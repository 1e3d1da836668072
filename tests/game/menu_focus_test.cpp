// Menus without a pointer: the focus ring over every screen's buttons.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "game/controls/MenuFocus.h"
#include "game/online/BigAdContainerHolder_43.h"
#include "shell_fixture.h"

namespace kb {
namespace {

using kb::testing::GameRun;
using Dir = MenuFocus::Direction;

// Keeps the order of the list, which the table test compares as well as the names.
std::vector<std::string> names(const std::vector<DisplayObject*>& objects) {
    std::vector<std::string> out;
    for (auto* o : objects) out.push_back(o->name);
    return out;
}

// An empty string stands for no focus, so tests can compare names without handling null.
std::string focusName(Main& game) {
    DisplayObject* f = game.menuFocus->focused();
    return f ? f->name : "";
}

// Searches only what the focus currently lists and returns null for other names. The table test
// dereferences the result directly, so the names it passes must be on the screen being shown.
DisplayObject* button(Main& game, const std::string& name) {
    for (auto* b : game.menuFocus->buttons())
        if (b->name == name) return b;
    return nullptr;
}

// Starts a level directly, without the menus before it. The old screen has to be cleared by hand,
// since no button press does it here.
void toLevel(GameRun& run, int level) {
    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(level);
    run.tick();
}

// Ends a level without driving it: the win flag or the life count is set once the level has begun,
// then 20 ticks give the game time to notice and put up its end screen.
void finishLevel(GameRun& run, int level, bool win) {
    toLevel(run, level);
    if (win)
        run.game->levelPass = true;
    else
        run.game->life = 0;
    run.ticksN(20);
}

// One row of the table. Each row gets its own game, already at the title, and `show` takes it from
// there to the screen under test.
struct ScreenCase {
    const char* screen;
    std::function<void(GameRun&)> show;
    std::vector<std::string> buttons;  ///< in reading order
    const char* main;                  ///< where the ring first shows
    /// A few moves from the main button: direction, where the ring lands.
    std::vector<std::pair<Dir, std::string>> moves;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase. Failures then name the screen instead of dumping the bytes of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.screen; }

class MenuFocusTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MenuFocusTable, ButtonsFoundEveryOneReachable) {
    const ScreenCase& c = GetParam();
    GameRun run;
    run.toTitle();
    // Set before the screen is shown, so that the level select is built with three levels open and
    // lists level1 to level3 only.
    run.game->selectableLevel = 3;  // levels 1 to 3 open, 4 to 10 locked
    c.show(run);
    run.tick();
    ASSERT_TRUE(run.shows(c.screen));
    Main& game = *run.game;

    // Compares vectors, so a wrong reading order fails as well as a missing or extra button.
    EXPECT_EQ(names(game.menuFocus->buttons()), c.buttons);
    EXPECT_EQ(focusName(game), "") << "no ring before a key is used";
    EXPECT_FALSE(game.menuFocus->ring().visible);

    game.menuFocus->move(Dir::Down);  // the first key only shows the ring
    EXPECT_EQ(focusName(game), c.main);
    EXPECT_TRUE(game.menuFocus->ring().visible);
    // The ring sits round its button.
    const Rect ring = game.menuFocus->ring().getBounds(nullptr), box = button(game, c.main)->getBounds(nullptr);
    // Both boxes come from getBounds(nullptr) and so share one coordinate space. The comparisons
    // are strict: a ring flush with its button's left or right edge fails.
    EXPECT_LT(ring.x, box.x);
    EXPECT_GT(ring.right(), box.right());

    // The moves form a chain, each starting where the one before should have landed. On the level
    // select, Left from playLevelSelect gives garageBtn, Left again moreg, then Up level1. Because
    // `at` takes the expected name and focusOn sets it again, one wrong landing does not upset the
    // moves after it.
    std::string at = c.main;
    for (const auto& [dir, to] : c.moves) {
        game.menuFocus->focusOn(*button(game, at));
        game.menuFocus->move(dir);
        EXPECT_EQ(focusName(game), to) << "from " << at;
        at = to;
    }

    // Every button is reached from the main one with the four directions.
    std::set<std::string> seen{c.main};
    std::vector<std::string> todo{c.main};
    while (!todo.empty()) {
        const std::string from = todo.back();
        todo.pop_back();
        for (Dir d : {Dir::Up, Dir::Down, Dir::Left, Dir::Right}) {
            // Put back before every direction, so each of the four moves starts from the same
            // button and not from where the last one landed.
            game.menuFocus->focusOn(*button(game, from));
            game.menuFocus->move(d);
            if (seen.insert(focusName(game)).second) todo.push_back(focusName(game));
        }
    }
    // Fails both when a listed button cannot be reached and when a move lands on something not
    // listed.
    EXPECT_EQ(seen, std::set<std::string>(c.buttons.begin(), c.buttons.end()));
}

// The screen's name also becomes the name of the test, so it must be unique in the table and hold
// only characters GoogleTest allows there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Screens, MenuFocusTable,
    ::testing::Values(ScreenCase{"TitleScreen",
                                 [](GameRun&) {},
                                 {"playTitle", "moreg", "social"},
                                 "playTitle",
                                 {{Dir::Down, "moreg"}, {Dir::Up, "playTitle"}}},
                      ScreenCase{"Instructions",
                                 [](GameRun& r) {
                                     // The title is still up from toTitle; it is cleared because
                                     // showInstructions is called directly instead of by pressing
                                     // PLAY.
                                     r.game->removeAllChilds(*r.game);
                                     r.game->showInstructions();
                                 },
                                 {"moreg", "playInstr"},
                                 "playInstr",
                                 {{Dir::Left, "moreg"}, {Dir::Right, "playInstr"}}},
                      ScreenCase{"LevelSelect",
                                 [](GameRun& r) {
                                     r.game->removeAllChilds(*r.game);
                                     r.game->showLevelSelect();
                                 },
                                 {"ghostBtn", "level1", "level2", "level3", "moreg", "garageBtn", "playLevelSelect"},
                                 "playLevelSelect",
                                 // Locked levels are passed over: right of the last open level is PLAY.
                                 {{Dir::Left, "garageBtn"},
                                  {Dir::Left, "moreg"},
                                  {Dir::Up, "level1"},
                                  {Dir::Right, "level2"},
                                  {Dir::Right, "level3"},
                                  {Dir::Right, "playLevelSelect"},
                                  {Dir::Up, "level3"}}},
                      ScreenCase{"Garage",
                                 [](GameRun& r) {
                                     r.game->removeAllChilds(*r.game);
                                     r.game->showGarage();
                                 },
                                 {"buyMotor", "buyWheels", "moreg", "garageBack"},
                                 "buyMotor",
                                 {{Dir::Right, "buyWheels"}}},
                      ScreenCase{"Pauza",
                                 [](GameRun& r) {
                                     // Pausing needs a running level. The level stays underneath,
                                     // yet only the two buttons of the pause screen may be listed.
                                     toLevel(r, 1);
                                     r.game->doPause(*r.game);
                                 },
                                 {"resumeBtn", "menub"},
                                 "resumeBtn",
                                 {}},
                      ScreenCase{"ExitPopup",
                                 [](GameRun& r) {
                                     toLevel(r, 1);
                                     r.game->onBackBtn(keys::Back);
                                 },
                                 {"yesBtn", "noBtn"},
                                 "noBtn",  // a stray Enter must not quit
                                 {{Dir::Left, "yesBtn"}, {Dir::Right, "noBtn"}}},
                      ScreenCase{"Win",
                                 [](GameRun& r) { finishLevel(r, 1, true); },
                                 {"moreg", "retryLevel", "nextLevel"},
                                 "nextLevel",
                                 {{Dir::Left, "retryLevel"}, {Dir::Left, "moreg"}}},
                      ScreenCase{
                          "Lost", [](GameRun& r) { finishLevel(r, 1, false); }, {"moreg", "restart"}, "restart", {}},
                      ScreenCase{"Congratulations",
                                 [](GameRun& r) {
                                     // Ten is the last level, so winning it leads to
                                     // Congratulations, where the same win on level 1 shows Win.
                                     r.game->currentLevel = 10;
                                     finishLevel(r, 10, true);
                                 },
                                 {"moreg", "playAgain"},
                                 "playAgain",
                                 {}},
                      ScreenCase{"NoInternetScreen",
                                 [](GameRun& r) {
                                     // A promotion whose feed has not answered.
                                     r.game->bigAdContainer = std::make_shared<Clip>();
                                     // The holder has to be in place before the level is started,
                                     // because the row expects the no-internet screen to come up
                                     // at that moment.
                                     r.game->bigAdHolder =
                                         BigAdContainerHolder_43::create(*r.game, std::make_shared<Clip>());
                                     toLevel(r, 3);
                                 },
                                 {"playMenuNoInternet"},
                                 "playMenuNoInternet",
                                 {}}),
    [](const ::testing::TestParamInfo<ScreenCase>& p) { return std::string(p.param.screen); });

TEST(MenuFocus, EnterPressesTheFocusedButtonAndTheNextScreenGetsTheRing) {
    GameRun run;
    run.toTitle();
    run.stage.keyDown(keys::Down);  // ring on PLAY
    run.stage.keyDown(keys::Down);  // MORE GAMES
    run.stage.keyDown(keys::Up);    // PLAY again
    // 13 is the key code of Enter. The arrows before it went to MORE GAMES and back, so this also
    // shows that Enter follows the moved focus.
    run.stage.keyDown(13);
    run.tick();
    EXPECT_TRUE(run.shows("Instructions"));
    EXPECT_EQ(focusName(*run.game), "playInstr") << "the ring stays in use on the next screen";
    // Pressed with no arrow key in between: the ring is already on playInstr, so this Enter
    // presses the button at once instead of only showing the ring.
    run.stage.keyDown(13);
    run.tick();
    EXPECT_TRUE(run.shows("LevelSelect"));
    EXPECT_EQ(focusName(*run.game), "playLevelSelect");
}

TEST(MenuFocus, EnterOnTheExitPopupKeepsTheGameRunning) {
    GameRun run;
    run.toTitle();
    // Without this key the ring would be out of use, and the Enter below would merely show it and
    // leave the popup open.
    run.stage.keyDown(keys::Down);  // the ring is in use on the title
    run.game->onBackBtn(keys::Back);
    run.tick();
    ASSERT_TRUE(run.shows("ExitPopup"));
    EXPECT_EQ(focusName(*run.game), "noBtn");
    run.stage.keyDown(13);
    run.tick();
    // The three checks belong together: no quit alone would also hold if Enter had done nothing,
    // while the closed popup over the title shows that noBtn was really pressed.
    EXPECT_FALSE(run.platform.quitRequested());
    EXPECT_FALSE(run.shows("ExitPopup"));
    EXPECT_TRUE(run.shows("TitleScreen"));
}

TEST(MenuFocus, APointerHidesTheRingAndEnterAloneOnlyShowsIt) {
    GameRun run;
    run.toTitle();
    run.stage.keyDown(13);  // nothing focused yet: shows the ring, presses nothing
    run.tick();
    EXPECT_TRUE(run.shows("TitleScreen"));
    EXPECT_EQ(focusName(*run.game), "playTitle");
    run.stage.touchBegin({1, 10, 10});
    run.stage.touchEnd({1, 10, 10});
    // Checked without a tick in between, so the touch itself must drop the focus, not the next
    // frame.
    EXPECT_EQ(focusName(*run.game), "");
    EXPECT_FALSE(run.game->menuFocus->ring().visible);
}

TEST(MenuFocus, ArrowsDriveDuringPlayAndMoveTheFocusOnlyWhenPaused) {
    GameSettings s;
    // With a start level set, the game is expected to be in that level when toTitle returns; the
    // assertion below makes sure of it before any key is sent.
    s.startLevel = 1;
    GameRun run(PlatformOptions{}, s);
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    run.stage.keyDown(keys::Down);
    run.tick();
    EXPECT_EQ(focusName(*run.game), "");
    EXPECT_FALSE(run.game->menuFocus->ring().visible);
    // Shows that the key was not merely ignored by the menu focus but reached the driving
    // controls.
    EXPECT_TRUE(run.game->isDown);
    // Released before the pause, so the next Down is a fresh press and not a key still held from
    // driving.
    run.stage.keyUp(keys::Down);

    run.game->doPause(*run.game);
    run.stage.keyDown(keys::Down);
    // As on any screen, the first arrow only shows the ring on the main button. No tick runs
    // between the pause and this check, so the pause buttons must be found as soon as the key
    // arrives.
    EXPECT_EQ(focusName(*run.game), "resumeBtn");
    run.stage.keyDown(13);  // RESUME
    run.tick();
    // Enter has to end the pause, take its screen away and hide the ring, since the arrows belong
    // to the truck again.
    EXPECT_FALSE(run.game->pauzaOn);
    EXPECT_FALSE(run.shows("Pauza"));
    EXPECT_FALSE(run.game->menuFocus->ring().visible);
}

}  // namespace
}  // namespace kb
