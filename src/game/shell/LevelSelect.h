#pragma once
// The level-select screen's own logic: it numbers the level buttons, unlocks
// those the player has reached and starts the level a button stands for.
#include <memory>
#include <string>
#include <vector>

#include "engine/Display.h"

namespace kb {

class Main;

class LevelSelect {
public:
    /// Binds the logic to the shown "LevelSelect" screen `view` and runs
    /// modifyLevels, as the screen does when it first shows.
    LevelSelect(Main& game, std::shared_ptr<Clip> view);
    ~LevelSelect();
    LevelSelect(const LevelSelect&) = delete;
    LevelSelect& operator=(const LevelSelect&) = delete;

    /// Shows each level button's number; the buttons up to `selectableLevel`
    /// lose their lock and take clicks as a whole, the others stay locked.
    void modifyLevels();
    /// A click on an unlocked level button: that level becomes
    /// `currentLevel`, the screen empties and the level starts.
    void buttonClicked(DisplayObject& button);

    /// The level a button's name stands for: the digits from its sixth
    /// character on, at most two ("level1" gives 1, "level10" gives 10); 0
    /// when there are none.
    static int levelOf(const std::string& buttonName);

private:
    void unhook();

    Main& game_;
    std::shared_ptr<Clip> view_;
    /// Each unlocked button with its click handler, undone when this goes.
    std::vector<std::pair<std::weak_ptr<DisplayObject>, Connection>> clicks_;
};

}  // namespace kb
