// Screens and navigation: the shared button router, level select, pause,
// the back key with its exit popup, and leaving and regaining the foreground.
#include <string>

#include "game/shell/LevelSelect.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb {

// Keeps at most one connection for each pair of screen address and button name in wired_, so the
// same button name on two screens makes two entries. A screen without a child of that name is left
// as it is, with no error.
void Main::wire(Container& screen, const std::string& button, std::function<void(DisplayObject&)> handler) {
    auto target = screen.getChildByName(button);
    if (!target) return;
    // Must come before the connect below: overwriting the entry would lose the old connection's
    // id, and one tap would then run both handlers.
    unwire(screen, button);
    target->buttonMode = true;
    // The tap sound starts before the handler runs, so a handler that stops all sounds, as yesBtn
    // does with sound on, cuts the tap short too.
    wired_[{&screen, button}] = target->onClick.connect([this, handler = std::move(handler)](DisplayObject& b) {
        playEffect("tapSound", 0.5);
        handler(b);
    });
}

// Does nothing for a pair that is not wired, so callers may unwire twice. If the child has left
// the screen, only the entry in wired_ is dropped.
void Main::unwire(Container& screen, const std::string& button) {
    auto it = wired_.find({&screen, button});
    if (it == wired_.end()) return;
    if (auto target = screen.getChildByName(button)) target->onClick.disconnect(it->second);
    wired_.erase(it);
}

// Works by emitting a click on pausedRecipient, so whatever is connected to its onClick runs.
// Nothing happens while it is null.
void Main::forceRedraw() {
    if (pausedRecipient) pausedRecipient->onClick.emit(*pausedRecipient);
}

void Main::showInstructions() {
    selectMusic("Music");
    instructionScreen = addStage("Instructions");
    wire(*instructionScreen, "playInstr", [this](DisplayObject& b) { buttonClick(b); });
    wire(*instructionScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
}

void Main::showLevelSelect() {
    selectMusic("Music");
    levelSelectScreen = addStage("LevelSelect");
    wire(*levelSelectScreen, "playLevelSelect", [this](DisplayObject& b) { buttonClick(b); });
    wire(*levelSelectScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
    wire(*levelSelectScreen, "garageBtn", [this](DisplayObject& b) { buttonClick(b); });
    // Replaces the LevelSelect of an earlier visit, since each visit builds a new screen for it to
    // work on.
    levelSelect = std::make_shared<LevelSelect>(*this, levelSelectScreen);
    if (auto holder = levelSelectScreen->child<Container>("container")) showBestStars(*holder);
    addGhostSwitch(*levelSelectScreen);
}

// Chooses the action by the button's name alone, so a new button needs both a wire call and a
// branch here. Clicks are ignored while the game is in the background, and an unknown name does
// nothing.
void Main::buttonClick(DisplayObject& button) {
    if (!stageFocus) return;
    const std::string which = button.name;
    if (which == "playTitle") {
        if (titleScreen) {
            unwire(*titleScreen, "playTitle");
            unwire(*titleScreen, "moreg");
        }
        // Clearing comes before the next screen is shown; the other way round it would take the
        // new screen away as well.
        removeAllChilds(*this);
        showInstructions();
    } else if (which == "playInstr") {
        if (instructionScreen) unwire(*instructionScreen, "playInstr");
        removeAllChilds(*this);
        showLevelSelect();
    } else if (which == "playLevelSelect") {
        if (levelSelectScreen) {
            unwire(*levelSelectScreen, "playLevelSelect");
            unwire(*levelSelectScreen, "moreg");
        }
        removeAllChilds(*this);
        initiateGame(currentLevel);
    } else if (which == "garageBtn") {
        if (levelSelectScreen)
            for (const char* b : {"playLevelSelect", "moreg", "garageBtn"}) unwire(*levelSelectScreen, b);
        removeAllChilds(*this);
        showGarage();
    } else if (which == "restart") {
        addAds();
        if (lostScreen) {
            unwire(*lostScreen, "restart");
            unwire(*lostScreen, "moreg");
        }
        removeAllChilds(*this);
        initiateGame(currentLevel);
    } else if (which == "retryLevel") {
        // The level just won, again, for a better time or more stars.
        addAds();
        if (winScreen)
            for (const char* b : {"nextLevel", "moreg", "retryLevel"}) unwire(*winScreen, b);
        removeAllChilds(*this);
        // Takes wonLevel where restart takes currentLevel: the level just won is kept apart from
        // the current one.
        initiateGame(wonLevel);
    } else if (which == "nextLevel") {
        addAds();
        SaveProgress();
        if (!lvl10done) {
            removeAllChilds(*this);
            showLevelSelect();
        } else {
            // Cleared before moving on, so the flag diverts one press only and a later nextLevel
            // leads to the level select again.
            lvl10done = false;
            openAfterLastLevel();
        }
    } else if (which == "playAgain") {
        if (congraScreen) {
            unwire(*congraScreen, "playAgain");
            unwire(*congraScreen, "moreg");
        }
        removeAllChilds(*this);
        if (soundOn) {
            stopMusic();
            stopAllSounds();
        }
        enterTitle(false);
    } else if (which == "reset") {
        addAds();
        stopEngineLoops();
        resetLevel();
        initiateGame(currentLevel);
    } else if (which == "menub") {
        platform_.setFrameRate(30);
        // The pause screen is left without passing through doPause. Were this still true, the next
        // doPause would resume instead of pausing, and onDeactivate would skip the menus.
        pauzaOn = false;
        selectMusic("Music");  // back to the menus: their track resumes, not the level's
        if (soundOn) playMusic();
        // onActivate restarts the engine loops from these two flags, so left set they would bring
        // engine noise into the menus after a focus change.
        idleSndIsPlaying = false;
        accIsPlaying = false;
        resetLevel();
        showLevelSelect();
    } else if (which == "yesBtn") {
        if (exitScreen) {
            unwire(*exitScreen, "yesBtn");
            unwire(*exitScreen, "noBtn");
        }
        if (soundOn) {
            stopMusic();
            stopAllSounds();
        }
        platform_.quit();
    } else if (which == "noBtn") {
        platform_.setFrameRate(30);
        // Lets the back key open the popup again; onBackBtn ignores it while this is true.
        exitScreenPop = false;
        initialTime = platform_.millis();
        if (exitScreen) {
            unwire(*exitScreen, "yesBtn");
            unwire(*exitScreen, "noBtn");
            // Only the popup goes, because the screen it was opened over is still in place beneath
            // it.
            if (exitScreen->parent()) exitScreen->parent()->removeChild(*exitScreen);
        }
        stage_.focus = this;
    } else if (which == "moreg") {
        openMoreGames();
    }
}

// One toggle for both directions: the pause screen's resumeBtn calls it again, and pauzaOn then
// selects the else branch.
void Main::doPause(DisplayObject&) {
    if (!pauzaOn) {
        addAds();
        pauzaOn = true;
        pauseScreen = addStage("Pauza");
        wire(*pauseScreen, "resumeBtn", [this](DisplayObject& b) { doPause(b); });
        wire(*pauseScreen, "menub", [this](DisplayObject& b) { buttonClick(b); });
        if (soundOn) {
            stopMusic();
            stopAllSounds();
        }
        forceRedraw();
    } else {
        pauzaOn = false;
        if (pauseScreen) {
            unwire(*pauseScreen, "resumeBtn");
            unwire(*pauseScreen, "menub");
        }
        // Restarts the time base from now, as noBtn and onActivate do, so the time spent waiting
        // is not measured from the old mark.
        initialTime = platform_.millis();
        if (soundOn) {
            playMusic();
            startIdleLoop(10, 0.7);
            // Pausing stops the sounds but leaves this flag alone, so it still tells whether the
            // acceleration loop was running. The idle loop is then turned down beneath it, which
            // has to follow startIdleLoop.
            if (accIsPlaying) {
                startAccLoop(1, 0.15);
                if (idleSndIsPlaying && idleChannel) idleChannel->setVolume(0.01);
            }
        }
        if (pauseScreen && pauseScreen->parent()) pauseScreen->parent()->removeChild(*pauseScreen);
        stage_.focus = this;
    }
}

void Main::onBackBtn(int keyCode) {
    if (keyCode != keys::Back) return;
    if (exitScreenPop) return;
    // Set before the popup is built and cleared by noBtn, so repeated presses of the back key give
    // one popup.
    exitScreenPop = true;
    exitScreen = addStage("ExitPopup");
    wire(*exitScreen, "yesBtn", [this](DisplayObject& b) { buttonClick(b); });
    wire(*exitScreen, "noBtn", [this](DisplayObject& b) { buttonClick(b); });
    stage_.focus = this;
    forceRedraw();
}

void Main::onDeactivate() {
    // Releases that come while the game is away are not heard: nothing may
    // stay held when it comes back.
    resetKeys();
    // A game the player has already paused keeps stageFocus true here, so onActivate returns early
    // too and the pause screen is still up on return.
    if (!(stageFocus && !pauzaOn)) return;
    stageFocus = false;
    pauzaOn = true;
    if (soundOn) {
        stopMusic();
        stopAllSounds();
    }
    platform_.setFrameRate(0);
    forceRedraw();
}

void Main::onActivate() {
    // True only for the state onDeactivate leaves, stageFocus false with pauzaOn true. A pause
    // made by the player has stageFocus true and is not lifted here.
    if (!(!stageFocus && pauzaOn)) return;
    platform_.setFrameRate(30);
    stageFocus = true;
    stage_.focus = this;
    pauzaOn = false;
    initialTime = platform_.millis();
    if (soundOn) {
        playMusic();
        // Unlike the resume in doPause, the idle loop comes back only if it was playing, since
        // focus may also return in a menu.
        if (idleSndIsPlaying) startIdleLoop(80, 0.7);
        if (accIsPlaying) {
            startAccLoop(80, 0.15);
            if (idleSndIsPlaying && idleChannel) idleChannel->setVolume(0.1);
        }
    }
}

// Has its own handler outside buttonClick, so the stageFocus check there does not apply to it.
void Main::buttonClickNoInternet(DisplayObject&) {
    if (nointernetscreen) unwire(*nointernetscreen, "playMenuNoInternet");
    removeAllChilds(*this);
    showLevelSelect();
}

}  // namespace kb
