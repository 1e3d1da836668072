#pragma once
// Racing a recorded run: the ghost truck.
//
// A ghost is a whole second game of its own (its own stage, world, quiet
// platform and state) built from the same catalogue and level files as the
// player's, fed only by the recorded run's input events. It is run ahead
// through its start-up until its level starts, then stepped one frame each
// time the player's world steps, so the two trucks leave the start together.
// Nothing of it reaches the player's game: no sound, no effects, no camera,
// no contact; the player's level only shows copies of its truck's sprites,
// translucent, and reads its pose.
#include <box2d/box2d.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "platform/InputEvent.h"

namespace kb {

class Main;
class Catalogue;
class LevelStore;
class GhostPlatform;

/// A run to race: its input events, as --record writes them, stamped with
/// ticks from the run's start; played as `--input` plays them.
struct GhostRun {
    /// Names the run in messages (a file's path).
    std::string source;
    /// The level the run's command line started (--level), 0 for the title.
    int startLevel = 0;
    /// The garage tiers the run was played with.
    double motor = 0, wheels = 0;
    /// Whether the sound was on when the run started (a sound that can start
    /// or not changes what the level does).
    bool soundOn = true;
    std::vector<InputEvent> events;
};

/// The ghost's chassis as the player's level sees it.
struct GhostPose {
    b2Vec2 position{0, 0};  ///< metres
    float angle = 0;        ///< radians
};

class Ghost {
public:
    /// The largest kept run read or written (1 MiB: some 20,000 events, far
    /// more than any level takes).
    static constexpr std::size_t kMaxRunBytes = 1u << 20;
    /// Ticks a run may take from its start to its level's start beyond its
    /// last event (the preloader alone takes some 350).
    static constexpr int64_t kStartAllowance = 1000;
    /// Frames the ghost may stand paused, or in the background, in one
    /// frame of the player's before it is given up as stuck.
    static constexpr int kMaxIdleFrames = 30 * 60;

    /// Runs `run` in a game of its own, with the player's screen and device,
    /// up to the start of its level. nullptr, with `problem` set, when the run
    /// starts no level, or a level other than `level`.
    static std::unique_ptr<Ghost> start(Main& player, int level, const GhostRun& run, std::string* problem);
    ~Ghost();
    Ghost(const Ghost&) = delete;
    Ghost& operator=(const Ghost&) = delete;

    /// One frame beside the player's: the ghost's frames until its world has
    /// stepped once (a pause or a spell in the background of the recorded
    /// run passes at once), or its level has ended.
    void step();

    /// The ghost reached the finish (it stays there).
    bool finished() const { return finished_; }
    /// The ghost's run ended without a win, or stood still too long: it is
    /// no longer shown.
    bool retired() const { return retired_; }
    /// Frames the ghost's level has run (its world steps, pauses left out).
    int frames() const { return frames_; }
    /// Where the chassis was after its last frame.
    const GhostPose& pose() const { return pose_; }
    /// The ghost's game (tests read it).
    const Main& game() const { return *game_; }

    /// Puts copies of the ghost truck's sprites into `layer` (the player's
    /// level draws it translucent, under the player's truck) and keeps them
    /// on the ghost truck from then on.
    void showIn(const std::shared_ptr<Container>& layer);

    /// A run's events as the text of an input file.
    static std::string formatEvents(const std::vector<InputEvent>& events);

    /// The tick of the first frame of `level` in a game started with
    /// `--level level`, found by running one (0 if it does not start).
    static int64_t firstFrameTick(Main& player, int level);
    /// The ghost's tick (its run's frame numbers) and the tick of its
    /// level's first frame.
    int64_t tick() const { return tick_; }
    int64_t firstFrame() const { return firstFrame_; }

private:
    Ghost();
    bool runTick();
    void deliverDue();
    void notePose();
    void syncCopies();

    std::unique_ptr<GhostPlatform> platform_;
    std::unique_ptr<Stage> stage_;
    std::shared_ptr<Main> game_;
    std::vector<InputEvent> events_;
    size_t next_ = 0;
    int64_t tick_ = 0;
    /// The level started while this tick's events were being delivered: its
    /// first frame event is still to come, on the same tick.
    bool framePending_ = false;
    /// Frames of its level the ghost had run by the time it was started
    /// (a level started from the title runs its first frame at once): the
    /// player's first frames catch up with them.
    int64_t ahead_ = 0;
    int64_t firstFrame_ = 0;
    bool stepped_ = false;
    bool finished_ = false;
    bool retired_ = false;
    int frames_ = 0;
    GhostPose pose_;

    struct Copy {
        std::shared_ptr<DisplayObject> source, copy;
    };
    std::vector<Copy> copies_;
    std::weak_ptr<Container> layer_;
};

}  // namespace kb
