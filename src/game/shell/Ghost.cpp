/*
 * Races a recorded run by playing it in a second game on a device that keeps sound, storage, files
 * and network to itself. start() builds that game and ticks it until the wanted level runs; step()
 * then ticks it until its world has stepped once, so one call matches one frame of the player's
 * level. Each tick sets the clock, polls sound, delivers the events that are due and only then
 * sends the frame. After a stepped frame the chassis pose is noted and the sprite copies made by
 * showIn() are moved onto their sources.
 */
#include "game/shell/Ghost.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"
#include "platform/InputScript.h"

namespace kb {

// --- the ghost's quiet device --------------------------------------------------

namespace {

/// For a device without a quiet player: no sound ever starts.
class SilentSound : public QuietSoundPlayer {
public:
    std::shared_ptr<SoundChannel> play(const std::string&, double, int, double) override { return nullptr; }
    void stopAll() override {}
    std::vector<SoundStart> takeStarted() override { return {}; }
    void poll() override {}
};

// Values live only as long as the ghost's device, so what its game saves never mixes with the
// player's progress. flush() reports success because there is nothing to write out.
class MemoryStore : public Store {
public:
    std::optional<double> get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, double value) override { values_[key] = value; }
    bool flush() override { return true; }

private:
    std::map<std::string, double> values_;
};

// Reads find nothing and writes report failure, so the ghost's game can neither load nor replace a
// kept run.
class NoFiles : public KeptFiles {
public:
    std::optional<std::string> read(const std::string&, std::size_t) override { return std::nullopt; }
    bool write(const std::string&, const std::string&) override { return false; }
    void setAside(const std::string&, const std::string&) override {}
};

/// Requests are never answered: the ghost has no network.
class NoHttp : public Http {
public:
    void get(const std::string&, std::function<void(const HttpResponse&)>) override {}
    std::vector<std::string> takeRequests() override { return {}; }
};

class NoAds : public AdClient {
public:
    bool supported() const override { return false; }
    void setKeys(const std::string&, const std::string&) override {}
    void showBanner() override {}
    void hideBanner() override {}
    bool interstitialReady() const override { return false; }
    void loadInterstitial() override {}
    void showInterstitial() override {}
    void release() override {}
};

}  // namespace

/// The device of a ghost's game: the player's screen size, a clock that
/// follows the ghost's own ticks as a headless run's does, and nothing that
/// reaches outside it.
class GhostPlatform : public Platform {
public:
    explicit GhostPlatform(Platform& player) : screen_(player.screenSize()) {
        // The sound player keeps a callback to this object, so the platform must stay at one
        // address; it is held by unique_ptr. The callback reads the tick when called, not now.
        sound_ = player.quietSoundPlayer([this] { return millis(); });
        if (!sound_) sound_ = std::make_unique<SilentSound>();
    }

    ScreenSize screenSize() const override { return screen_; }
    void setFrameRate(double fps) override { frameRate_ = fps; }
    double frameRate() const override { return frameRate_; }
    // Multiplying before dividing keeps rounding from adding up: ticks 1, 2 and 3 give 33, 66 and
    // 100 ms.
    int64_t millis() const override { return tick * 1000 / 30; }
    // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1. The fixed
    // seed gives each ghost the same sequence, so a run replays alike.
    double random() override { return std::ldexp(static_cast<double>(random_() >> 11), -53); }
    void keepAwake(bool) override {}
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    SoundPlayer& sound() override { return *sound_; }
    QuietSoundPlayer& quietSound() { return *sound_; }
    // Created empty on first use. Map nodes do not move, so a reference handed out stays valid
    // when other stores are added.
    Store& store(const std::string& storeName) override { return stores_[storeName]; }
    KeptFiles& keptFiles() override { return files_; }
    Http& http() override { return http_; }
    void openUrl(const std::string&) override {}
    std::vector<std::string> takeOpenedUrls() override { return {}; }
    AdClient& ads() override { return ads_; }
    std::shared_ptr<Image> decodeImage(const std::string&) override { return nullptr; }
    /// The ghost has no network, so no pictures either.
    void decodeImageLater(std::string, std::function<void(std::shared_ptr<Image>)>) override {}

    int64_t tick = 0;

private:
    ScreenSize screen_;
    double frameRate_ = 30;
    std::mt19937_64 random_{1};
    bool quit_ = false;
    std::unique_ptr<QuietSoundPlayer> sound_;
    std::map<std::string, MemoryStore> stores_;
    NoFiles files_;
    NoHttp http_;
    NoAds ads_;
};

// --- the ghost -------------------------------------------------------------------

Ghost::Ghost() = default;

Ghost::~Ghost() {
    // The game's handlers sit on the ghost's own stage: it goes first.
    if (game_ && game_->parent()) game_->parent()->removeChild(*game_);
    // The stage and the platform are members declared earlier, so they are destroyed after this
    // and still exist while the game is torn down.
    game_.reset();
}

std::unique_ptr<Ghost> Ghost::start(Main& player, int level, const GhostRun& run, std::string* problem) {
    std::unique_ptr<Ghost> ghost(new Ghost());
    ghost->platform_ = std::make_unique<GhostPlatform>(player.platform());
    ghost->stage_ = std::make_unique<Stage>();
    GameSettings settings;
    settings.device = player.settings().device;
    settings.startLevel = run.startLevel;
    settings.effects = false;
    settings.ghostGame = true;
    settings.soundOn = run.soundOn;
    // The tiers go into the store before the game is created, so they are there from its first
    // look.
    Store& store = ghost->platform_->store(player.gameName + "Progress");
    store.set(Rewards::kMotorKey, run.motor);
    store.set(Rewards::kWheelsKey, run.wheels);
    ghost->game_ = Main::create(*ghost->stage_, *ghost->platform_, player.catalogue(), player.levels(), settings);
    ghost->events_ = run.events;
    // deliverDue() walks the list once from the front and needs it in frame order. The sort is
    // stable so that events of one frame, such as a press and its release, keep their recorded
    // order.
    std::stable_sort(ghost->events_.begin(), ghost->events_.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    const int64_t last = ghost->events_.empty() ? 0 : ghost->events_.back().frame;

    Main& game = *ghost->game_;
    // With the last event on frame 200, the wait for the level ends at tick 1200 at the latest.
    while (!game.levelRunning() && ghost->tick_ < last + kStartAllowance && !ghost->platform_->quitRequested()) {
        ++ghost->tick_;
        ghost->platform_->tick = ghost->tick_;
        ghost->platform_->quietSound().poll();
        ghost->deliverDue();
        if (game.levelRunning()) {
            // Started by an event: the level's first frame is this tick's.
            ghost->framePending_ = true;
            break;
        }
        // A frame rate of 0 sends no frame, yet ticks and events go on, so a later event can still
        // change that.
        if (ghost->platform_->frameRate() > 0) ghost->stage_->frame(ghost->platform_->millis());
    }
    if (!game.levelRunning()) {
        if (problem) *problem = run.source + ": starts no level";
        return nullptr;
    }
    if (static_cast<int>(game.currentLevel) != level) {
        if (problem)
            *problem = run.source + ": races level " + std::to_string(static_cast<int>(game.currentLevel)) +
                       ", not level " + std::to_string(level);
        return nullptr;
    }
    // The raw pointer holds because the ghost lives on the heap and owns this game. Only the call
    // after a step counts, and hooking it here leaves start-up steps out.
    game.onWorldStep = [g = ghost.get()](bool before) {
        if (!before) g->stepped_ = true;
    };
    // Frames already run are counted back from the current tick: one update by tick 351 gives
    // first frame 351. With none run, the first frame is this tick's if still pending, otherwise
    // the next tick's.
    ghost->ahead_ = game.levelUpdates();
    if (ghost->ahead_ > 0)
        ghost->firstFrame_ = ghost->tick_ - ghost->ahead_ + 1;
    else
        ghost->firstFrame_ = ghost->framePending_ ? ghost->tick_ : ghost->tick_ + 1;
    ghost->notePose();
    return ghost;
}

int64_t Ghost::firstFrameTick(Main& player, int level) {
    GhostRun empty;
    empty.startLevel = level;
    // An empty run plays the start-up without input; the whole game is thrown away once its first
    // frame is known.
    auto ghost = start(player, level, empty, nullptr);
    return ghost ? ghost->firstFrame_ : 0;
}

void Ghost::deliverDue() {
    // Events stamped at or before this tick are all delivered, so none is lost if its frame has
    // already passed.
    while (next_ < events_.size() && events_[next_].frame <= tick_) {
        const InputEvent& e = events_[next_++];
        if (e.type == InputEvent::Type::Quit) {
            platform_->quit();
        } else if (e.type == InputEvent::Type::Resize) {
            // The ghost keeps the player's screen; a window's size is no part of its run.
        } else {
            deliverToStage(*stage_, e, nullptr);
        }
    }
}

bool Ghost::runTick() {
    // start() has already advanced this tick and delivered its events; doing so again would skip a
    // frame.
    if (framePending_) {
        framePending_ = false;
    } else {
        ++tick_;
        platform_->tick = tick_;
        platform_->quietSound().poll();
        deliverDue();
    }
    if (platform_->frameRate() > 0) stage_->frame(platform_->millis());
    return game_->levelRunning();
}

void Ghost::step() {
    if (finished_ || retired_) return;
    // This frame was run during start-up, so it is only counted and the pose stays. With ahead_ at
    // 1, the second call is the first to run a tick.
    if (ahead_ > 0) {
        --ahead_;
        ++frames_;
        return;
    }
    stepped_ = false;
    for (int idle = 0; !stepped_; ++idle) {
        const bool running = runTick();
        // Update() returns before the world step on the frame that gives the result, so that frame
        // is neither counted nor posed.
        if (!running) {
            // Its level is over: a win waits at the finish, anything else leaves.
            finished_ = game_->result == "win";
            retired_ = !finished_;
            break;
        }
        // Once the events have run out, nothing can end a pause or close the exit screen, so the
        // ghost is given up at once instead of after the idle limit.
        if (idle >= kMaxIdleFrames || (next_ >= events_.size() && (game_->pauzaOn || game_->exitScreenPop))) {
            retired_ = true;
            break;
        }
    }
    if (stepped_) {
        ++frames_;
        notePose();
        syncCopies();
    }
    // The layer is held weakly: the player's level may already have dropped it.
    if (retired_)
        if (auto layer = layer_.lock()) layer->visible = false;
}

void Ghost::notePose() {
    const Truck* truck = game_->masina.get();
    // When the truck or its level is gone the last pose stays, which is where a finished ghost
    // waits.
    if (!truck || !truck->bodyB || !game_->levelRunning()) return;
    pose_.position = truck->bodyB->GetPosition();
    pose_.angle = truck->bodyB->GetAngle();
}

std::string Ghost::formatEvents(const std::vector<InputEvent>& events) {
    std::string text;
    for (const auto& e : events) {
        text += formatInputEvent(e);
        text += '\n';
    }
    return text;
}

// --- the copies the player's level shows ---------------------------------------------

namespace {

/// The kind tags of the truck's parts that have sprites.
bool truckPart(const std::string& name) { return name == "Masina" || name == "Roata" || name == "Suspensie"; }

/// Shows on `copy` the frames `source` shows, all the way down (the tiers'
/// frames of the chassis and the wheels).
void copyFrames(const DisplayObject& source, DisplayObject& copy) {
    auto* s = dynamic_cast<const Clip*>(&source);
    auto* c = dynamic_cast<Clip*>(&copy);
    // A copy with fewer frames than the source's current one keeps its own frame.
    if (s && c && c->totalFrames() >= s->currentFrame()) c->gotoAndStop(s->currentFrame());
    const Container* sc = source.asContainer();
    Container* cc = copy.asContainer();
    // Children are paired by index, so differing counts end the descent here.
    if (!sc || !cc || sc->numChildren() != cc->numChildren()) return;
    for (int i = 0; i < sc->numChildren(); ++i) copyFrames(*sc->getChildAt(i), *cc->getChildAt(i));
}

/// A ghost is drawn without outlines: softer, and far fewer triangles.
void dropOutlines(DisplayObject& object) {
    if (auto* shape = dynamic_cast<Shape*>(&object))
        for (Path& path : shape->paths) path.strokeWidth = 0;
    if (Container* c = object.asContainer())
        for (const auto& child : c->children()) dropOutlines(*child);
}

// Alpha is left alone, since the translucency comes from the layer that holds the copies.
void copyPlacement(const DisplayObject& source, DisplayObject& copy) {
    copy.x = source.x;
    copy.y = source.y;
    copy.scaleX = source.scaleX;
    copy.scaleY = source.scaleY;
    copy.setRotation(source.rotation());
    copy.visible = source.visible;
}

}  // namespace

void Ghost::showIn(const std::shared_ptr<Container>& layer) {
    layer_ = layer;
    copies_.clear();
    const auto& container = game_->levelContainer;
    if (!container) return;
    for (const auto& child : container->children()) {
        auto clip = std::dynamic_pointer_cast<Clip>(child);
        // Without a linkage name there is nothing to create a copy from in the catalogue.
        if (!clip || !truckPart(clip->name) || clip->linkage.empty()) continue;
        auto copy = game_->catalogue().createClipOrEmpty(clip->linkage);
        // Not the player's truck's name: the level looks its chassis up by it.
        copy->name = "ghost" + clip->name;
        copyFrames(*clip, *copy);
        dropOutlines(*copy);
        // Copies are added in the order of their sources, so the parts overlap as they do on the
        // ghost's own stage.
        layer->addChild(copy);
        copies_.push_back({clip, copy});
    }
    // Places the copies at once, so they are right before the first step().
    syncCopies();
}

void Ghost::syncCopies() {
    for (auto& [source, copy] : copies_) {
        // Positions carry over unchanged because both games run the same level, and so share its
        // coordinates. Frames are not copied again here.
        copyPlacement(*source, *copy);
        // The cannon turns inside the chassis: the parts' own children follow too.
        const Container* sc = source->asContainer();
        Container* cc = copy->asContainer();
        if (!sc || !cc || sc->numChildren() != cc->numChildren()) continue;
        for (int i = 0; i < sc->numChildren(); ++i) copyPlacement(*sc->getChildAt(i), *cc->getChildAt(i));
    }
}

}  // namespace kb
