/*
 * Turns a click on a reached level button into a running level. modifyLevels hooks the buttons,
 * and buttonClicked reads the level from the clicked button's name and hands it to Main.
 */
#include "game/shell/LevelSelect.h"

#include "game/shell/Main.h"

namespace kb {

LevelSelect::LevelSelect(Main& game, std::shared_ptr<Clip> view) : game_(game), view_(std::move(view)) {
    modifyLevels();
}

LevelSelect::~LevelSelect() { unhook(); }

void LevelSelect::unhook() {
    // The weak pointers let a button that has already been destroyed be passed over.
    for (auto& [button, id] : clicks_)
        if (auto b = button.lock()) b->onClick.disconnect(id);
    clicks_.clear();
}

void LevelSelect::modifyLevels() {
    // Dropping the old handlers first keeps a repeated call from starting a level twice per click.
    unhook();
    auto holder = view_ ? view_->child<Container>("container") : nullptr;
    if (!holder) return;
    const int total = static_cast<int>(game_.totalLevels);
    for (int n = 1; n <= total; ++n)
        if (auto btn = holder->child<Clip>("level" + std::to_string(n))) btn->gotoAndStop(n);
    for (int n = 1; n <= static_cast<int>(game_.selectableLevel); ++n) {
        auto btn = holder->child<Clip>("level" + std::to_string(n));
        if (!btn) continue;
        if (auto lock = btn->getChildByName("lacat")) lock->visible = false;
        btn->mouseChildren = false;
        btn->buttonMode = true;
        clicks_.emplace_back(btn, btn->onClick.connect([this](DisplayObject& b) { buttonClicked(b); }));
    }
}

int LevelSelect::levelOf(const std::string& buttonName) {
    // The size test also keeps substr from throwing on names shorter than five characters.
    const std::string digits = buttonName.size() > 5 ? buttonName.substr(5, 2) : "";
    int level = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        level = level * 10 + (c - '0');
    }
    return level;
}

void LevelSelect::buttonClicked(DisplayObject& button) {
    const int level = levelOf(button.name);
    if (level < 1) return;
    game_.playEffect("tapSound", 0.5);
    // initiateGame can stop at the no-internet screen before it assigns currentLevel, so the
    // choice is stored here beforehand.
    game_.currentLevel = level;
    game_.removeAllChilds(*view_);
    game_.initiateGame(game_.currentLevel);
}

}  // namespace kb
