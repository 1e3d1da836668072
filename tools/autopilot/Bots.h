#pragma once
// Two players who know nothing of a level: one holds Up from the start, the
// other holds Up and fires every 31 frames (a turret's own rhythm). A level
// that either of them wins teaches nothing; one that keeps either of them
// alive for long without ending is a place a real player gets stuck in too.
#include <string>
#include <vector>

#include "HeadlessLevel.h"

namespace kb::autopilot {

struct Bot {
    std::string name;
    int fireEvery = 0;  ///< frames between shots; 0 never fires
};

/// The two bots, the one that never fires first.
inline std::vector<Bot> theBots() { return {{"hold Up", 0}, {"hold Up, fire every 31", 31}}; }

/// A level's clock may run this long (ms) before a run counts as stuck.
constexpr double kSoftLockMs = 60000;
/// Wedged and bleeding this many frames counts as stuck too (3 s).
constexpr int64_t kWedgeFrames = 90;

/// How a bot's run went.
struct BotRun {
    RunStats stats;
    /// Neither a win nor a loss within kSoftLockMs of level time, or wedged
    /// and losing life for longer than kWedgeFrames.
    bool softLock = false;
    std::vector<InputEvent> events;  ///< the input it played, as an input file holds it
};

/// Plays `bot` on `level` until the level ends or its clock passes
/// `maxMs` (a little beyond kSoftLockMs, so a stuck run shows as one).
inline BotRun playBot(int level, const Bot& bot, double maxMs = kSoftLockMs + 5000) {
    HeadlessLevel run(level);
    RunWatch watch;
    BotRun out;
    std::vector<InputEvent> next;
    auto key = [&next](InputEvent::Type type, int code) {
        InputEvent e;
        e.type = type;
        e.code = code;
        next.push_back(e);
    };
    bool ended = false;
    for (int64_t f = 1; f < 400 + static_cast<int64_t>(maxMs * 30 / 1000) + 60; ++f) {
        for (auto& e : next) {
            e.frame = f;
            out.events.push_back(e);
        }
        run.tick(std::move(next));
        next.clear();
        if (watch.observe(run, f)) {
            ended = true;
            break;
        }
        if (!watch.levelStarted()) continue;
        if (run.game().gameTime > maxMs) break;
        const int64_t n = f - watch.s.levelStart;  // frames into the level
        if (n == 0) key(InputEvent::Type::KeyDown, 38);
        // The cannon fires when D is let go.
        if (bot.fireEvery > 0 && n > 0 && n % bot.fireEvery == 0) key(InputEvent::Type::KeyDown, 68);
        if (bot.fireEvery > 0 && n > 1 && n % bot.fireEvery == 1) key(InputEvent::Type::KeyUp, 68);
    }
    if (!ended) watch.finish(run.game(), run.frame());
    out.stats = watch.s;
    out.softLock = !ended || out.stats.gameTime > kSoftLockMs || out.stats.longestStuckBleeding > kWedgeFrames;
    return out;
}

}  // namespace kb::autopilot
