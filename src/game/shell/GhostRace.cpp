// Racing a ghost: keeping the best run of each level, starting its ghost
// with the level, stepping it beside the player, the HUD's lead mark and
// what the win screen says of the race.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "game/controls/HeldInputs.h"
#include "game/shell/Ghost.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"
#include "platform/InputScript.h"

namespace kb {

namespace {

/// How strongly the ghost truck shows.
constexpr double kGhostAlpha = 0.45;
/// The most events a level's run keeps (a run beyond it is not kept).
constexpr size_t kMaxRunEvents = 20000;

std::string motorKey(int level) { return "ghostMotor" + std::to_string(level); }
std::string wheelsKey(int level) { return "ghostWheels" + std::to_string(level); }
std::string soundKey(int level) { return "ghostSound" + std::to_string(level); }

/// "1.2 s", one decimal.
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", std::fabs(s));
    return buf;
}

/// The first frame at which a truck had come as far as `x` (reach is the
/// running farthest x, one entry a frame from the first).
size_t firstReach(const std::vector<float>& reach, float x) {
    return static_cast<size_t>(std::lower_bound(reach.begin(), reach.end(), x) - reach.begin());
}

}  // namespace

std::string Main::ghostFileName(int level) const { return gameName + "Ghost" + std::to_string(level) + ".jsonl"; }

void Main::addGhostSwitch(Container& screen) {
    if (!catalogue_.has("GhostSwitch")) return;
    auto art = catalogue_.create("GhostSwitch");
    auto button = art->child<Clip>("ghostBtn");
    if (!button) return;
    button->gotoAndStop(ghostsOn ? 1 : 2);
    button->mouseChildren = false;
    button->buttonMode = true;
    button->onClick.connect([this](DisplayObject& b) {
        setGhostsOn(!ghostsOn);
        if (auto* clip = dynamic_cast<Clip*>(&b)) clip->gotoAndStop(ghostsOn ? 1 : 2);
        playEffect("tapSound", 0.5);
    });
    // On the screen's left edge, wherever the screen's width puts it.
    button->x += STAGEOFFSETTO0;
    screen.addChild(button);
}

void Main::setGhostsOn(bool on) {
    ghostsOn = on;
    if (!saveData) return;
    saveData->set(kGhostsKey, on ? 1 : 0);
    saveData->flush();
}

void Main::noteInput(const InputEvent& event) {
    if (!levelRunning() || settings_.ghostGame || levelLogFull_) return;
    if (levelLog_.size() >= kMaxRunEvents) {
        levelLogFull_ = true;
        levelLog_.clear();
        return;
    }
    InputEvent e = event;
    e.frame = levelFrame_;
    levelLog_.push_back(std::move(e));
}

std::optional<GhostRun> Main::keptRun(int level) {
    KeptFiles& files = platform_.keptFiles();
    const std::string file = ghostFileName(level);
    std::optional<std::string> text = files.read(file, Ghost::kMaxRunBytes);
    if (!text) return std::nullopt;
    GhostRun run;
    run.source = file;
    run.startLevel = level;
    std::istringstream in(*text);
    try {
        run.events = parseInputScript(in, file);
    } catch (const InputError& e) {
        std::string why = e.what();
        if (why.rfind(file + ": ", 0) == 0) why.erase(0, file.size() + 2);
        files.setAside(file, why);
        return std::nullopt;
    }
    if (saveData) {
        auto tier = [this](const std::string& key) {
            auto v = saveData->get(key);
            return v && std::isfinite(*v) ? std::clamp(std::trunc(*v), 0.0, static_cast<double>(kTopTier)) : 0.0;
        };
        run.motor = tier(motorKey(level));
        run.wheels = tier(wheelsKey(level));
        run.soundOn = saveData->get(soundKey(level)).value_or(1) != 0;
    }
    return run;
}

void Main::keepRun(int level) {
    if (settings_.ghostGame || levelLogFull_) return;
    // Kept as a replay of `--level N`, whose level starts on the tick of its
    // first frame: what came before the first frame is held as it starts.
    const int64_t first = Ghost::firstFrameTick(*this, level);
    if (first <= 0) return;
    std::vector<InputEvent> events = levelLog_;
    for (auto& e : events) e.frame += first - 1;
    const std::string text = Ghost::formatEvents(events);
    if (text.size() > Ghost::kMaxRunBytes) return;
    if (!platform_.keptFiles().write(ghostFileName(level), text)) return;
    if (saveData) {
        saveData->set(motorKey(level), currentMotor[0]);
        saveData->set(wheelsKey(level), currentWheels[0]);
        saveData->set(soundKey(level), levelSoundOn_ ? 1 : 0);
        saveData->flush();
    }
}

void Main::startGhost() {
    levelLog_.clear();
    levelFrame_ = 1;
    levelLogFull_ = false;
    levelSoundOn_ = soundOn;
    // What is held as the level starts drives from its first frame: the run
    // begins with it pressed.
    if (heldInputs && !settings_.ghostGame) {
        for (int code : heldInputs->keys()) {
            InputEvent e;
            e.frame = 1;
            e.type = InputEvent::Type::KeyDown;
            e.code = code;
            levelLog_.push_back(e);
        }
        for (const TouchEvent& t : heldInputs->touches()) {
            InputEvent e;
            e.frame = 1;
            e.type = InputEvent::Type::TouchBegin;
            e.id = t.id;
            e.x = t.x;
            e.y = t.y;
            levelLog_.push_back(e);
        }
    }
    dropGhost();
    if (settings_.ghostGame || !masina || !masina->chassis) return;
    const int level = static_cast<int>(currentLevel);
    std::optional<GhostRun> run;
    if (settings_.ghostRun)
        run = *settings_.ghostRun;
    else if (ghostsOn)
        run = keptRun(level);
    if (!run) return;
    std::string problem;
    ghost = Ghost::start(*this, level, *run, &problem);
    if (!ghost) {
        if (settings_.ghostRun) {
            if (settings_.report) settings_.report(problem);
        } else {
            // A kept run that no longer starts its level is of no use again.
            const std::string file = ghostFileName(level);
            platform_.keptFiles().setAside(file, problem.substr(std::min(problem.size(), file.size() + 2)));
        }
        return;
    }
    ghostLayer_ = std::make_shared<Container>();
    ghostLayer_->name = "ghost";
    ghostLayer_->alpha = kGhostAlpha;
    ghostLayer_->mouseEnabled = ghostLayer_->mouseChildren = false;
    // Above the level's art and bodies, under the player's truck.
    levelContainer->addChildAt(ghostLayer_, levelContainer->getChildIndex(*masina->chassis));
    ghost->showIn(ghostLayer_);
    showGhostMark();
}

void Main::dropGhost() {
    ghost.reset();
    if (ghostLayer_ && ghostLayer_->parent()) ghostLayer_->parent()->removeChild(*ghostLayer_);
    ghostLayer_.reset();
    if (ghostMark_ && ghostMark_->parent()) ghostMark_->parent()->removeChild(*ghostMark_);
    ghostMark_.reset();
    playerReach_.clear();
    ghostReach_.clear();
    ghostFinish_.reset();
}

void Main::stepGhost() {
    if (!ghost) return;
    ghost->step();
    if (masina && masina->bodyB) {
        const float px = masina->bodyB->GetPosition().x;
        playerReach_.push_back(playerReach_.empty() ? px : std::max(playerReach_.back(), px));
    }
    const float gx = ghost->pose().position.x;
    ghostReach_.push_back(ghostReach_.empty() ? gx : std::max(ghostReach_.back(), gx));
    if (ghost->finished() && !ghostFinish_) ghostFinish_ = ghostReach_.size() - 1;
    showGhostMark();
}

std::optional<double> Main::ghostLead() const {
    if (!ghost || ghost->retired() || playerReach_.empty() || ghostReach_.empty() || !masina || !masina->bodyB)
        return std::nullopt;
    const size_t now = std::min(playerReach_.size(), ghostReach_.size()) - 1;
    const float px = masina->bodyB->GetPosition().x;
    const float gx = ghost->pose().position.x;
    // A ghost waiting at the finish has been ahead at least since it got there.
    const double waited = ghostFinish_ ? static_cast<double>(now - std::min(now, *ghostFinish_)) / 30.0 : 0.0;
    if (gx >= px) return std::max(waited, static_cast<double>(now - std::min(now, firstReach(ghostReach_, px))) / 30.0);
    if (ghostFinish_) return waited;
    return -static_cast<double>(now - std::min(now, firstReach(playerReach_, gx))) / 30.0;
}

std::string Main::ghostVerdict() const {
    // The player finishes on the frame after the last one counted.
    std::optional<double> lead = ghostLead();
    if (lead && ghostFinish_)
        lead = static_cast<double>(playerReach_.size() - std::min(playerReach_.size(), *ghostFinish_)) / 30.0;
    if (!lead) return "";
    if (std::fabs(*lead) < 0.05) return "Level with the ghost!";
    if (*lead > 0) return "The ghost was " + seconds(*lead) + " faster";
    return "You beat the ghost by " + seconds(*lead) + "!";
}

void Main::showGhostMark() {
    if (!interfata) return;
    if (!ghostMark_) {
        ghostMark_ = catalogue_.createClipOrEmpty("GhostMark");
        ghostMark_->name = "ghostMark";
        ghostMark_->mouseEnabled = ghostMark_->mouseChildren = false;
        // Centred under the HUD's top bars.
        ghostMark_->x = STAGEWIDTH / 2.0 - 120;
        ghostMark_->y = 104;
        interfata->addChild(ghostMark_);
    }
    const std::optional<double> lead = ghostLead();
    ghostMark_->visible = lead.has_value();
    auto text = ghostMark_->child<TextField>("text");
    if (!lead || !text) return;
    if (std::fabs(*lead) < 0.05) {
        text->text = "GHOST LEVEL";
        text->color = Color{255, 255, 255, 255};
    } else if (*lead > 0) {
        text->text = "GHOST " + seconds(*lead) + " AHEAD";
        text->color = Color{255, 170, 140, 255};
    } else {
        text->text = "GHOST " + seconds(*lead) + " BEHIND";
        text->color = Color{150, 240, 180, 255};
    }
}

}  // namespace kb
