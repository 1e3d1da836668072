// kb_levelstats: plays each level's replay (tests/replays/levelN.jsonl)
// headless and prints a markdown table of the winning runs: how long each
// takes, how much life it loses and how many shots it fires; under it, how
// well time, life lost and shots rise with the level number (Spearman's
// rank correlation over the levels played).
//
//   kb_levelstats [--replays DIR] [--level N]... [--update-readme FILE] [--update-stars FILE]
//   kb_levelstats --bots [--level N]... [--record DIR]
//   kb_levelstats --landings [--replays DIR] [--level N]...
//   kb_levelstats --rig [--replays DIR] [--level N]...
//   kb_levelstats --flips [--runs K] [--seed S] [--jobs J] [--level N]... [--record DIR]
//   kb_levelstats --starts|--hammer [--jobs J] [--level N]... [--record DIR]
//   kb_levelstats --view [--replays DIR] [--jobs J] [--level N]...
//   kb_levelstats --buried [--replays DIR] [--runs K] [--seed S] [--jobs J] [--level N]... [--record DIR]
//   kb_levelstats --truck [--replays DIR] [--jobs J] [--level N]...
//
// --update-readme puts the table and its correlation line in place of the
// ones under the heading "### Figures" of FILE (the README). Exit status 1
// when a replay is missing or does not win, 2 on a usage or file error.
//
// --update-stars derives each level's star thresholds from its replay and
// its three-star run beside it (levelN-stars.jsonl, `kb_autopilot --stars`):
// the replay earns two stars and the three-star run three (a level without
// a winning three-star run falls back to thresholds from the replay alone),
// prints both runs and the thresholds, and writes them between the
// "// star-rules:begin" and "// star-rules:end" lines of FILE
// (src/game/state/Rewards.cpp); it needs every level's replay to win and
// leaves FILE alone otherwise. With --update-readme too, the table of both
// runs and their thresholds replaces the first table under the README's
// "### Stars, money and the garage".
//
// --bots plays two players who know nothing of the level on each level: one
// holds Up, the other holds Up and fires every 31 frames. It prints a table
// of how each run ends and exits 1 when a run is stuck: no win or loss
// within 60 s of level time, or the truck wedged in one place for more than
// 3 s while it loses life. --record writes each bot's input to
// DIR/levelN-fire0.jsonl and DIR/levelN-fire31.jsonl, to watch it.
//
// --landings prints, for each replay's largest jump (its highest kicker, or
// on a level without one the flight that comes down furthest), what the
// truck's rig does from the take-off to a second after the touchdown: the
// worst distance between the wheel centres against the template's, the
// slides' range of translation and the frames the chassis touches the
// terrain.
//
// --rig prints the rig's shape over every frame of each replay: the wheel
// spacing against its rest value as built (worst low and high with their
// frames, frames out of the 3 % and 7 % bands), the frames the tyres
// overlap, the slides' range against their travel, and how often the
// chassis began to touch the terrain. Like the other measures below it, it
// exits 0 whatever it finds.
//
// --flips plays a family of human-like random runs on each level (seeded,
// so the same seed gives the same table, on several threads) and prints
// how the truck turned over: roof episodes, how many came back upright,
// the longest, the distance driven on the roof, stuck runs and roof wins.
//
// --starts reverses at the start of each level (alone or with a tilt key,
// 0.5 to 3 s, then let go or Up) and lists each case that leaves the truck
// on its roof or its nose for more than 3 s. --hammer holds Up and fires
// every 5 to 20 frames, unaimed, and shows which of those runs win. --view
// measures, over every frame of the replays at 16:9 and 4:3, how much of
// the chassis sprite the HUD and the touch pads leave in view. --buried
// measures how deep the drawn chassis lies inside the ground over every
// frame of the replays and of the --flips runs. --truck puts the truck on
// a test ground of its own: drops, righting from its side and roof, tilt in
// the air, top speed; and the screen width and highest jump of each level.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autopilot/Bots.h"
#include "autopilot/HeadlessLevel.h"
#include "autopilot/Measures.h"
#include "autopilot/Rank.h"
#include "game/state/Rewards.h"

using namespace kb;
using namespace kb::autopilot;

namespace {

std::string seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

/// The highest upward jump: its rise above the take-off and its time in the air.
std::string jump(const RunStats& s) {
    if (s.jumpFrames == 0) return "none";
    char text[48];
    std::snprintf(text, sizeof text, "%.2f m, %.2f s", s.jumpRise, s.jumpFrames / 30.0);
    return text;
}

/// The line under the figures: each figure's rank correlation with the level.
std::string correlations(const std::vector<int>& levels, const std::vector<RunStats>& runs) {
    std::vector<double> level, time, lost, shots;
    for (size_t i = 0; i < runs.size(); ++i) {
        level.push_back(levels[i]);
        time.push_back(runs[i].gameTime);
        lost.push_back(runs[i].lifeLost);
        shots.push_back(runs[i].shots);
    }
    auto rho = [&level](const std::vector<double>& v) {
        const double r = rankCorrelation(level, v);
        char text[16];
        if (std::isnan(r)) return std::string("none");
        std::snprintf(text, sizeof text, "%.2f", r);
        return std::string(text);
    };
    return "Rank correlation with the level number (Spearman): time " + rho(time) + ", life lost " + rho(lost) +
           ", shots " + rho(shots) + ".\n";
}

/// A replay that won, with its level.
struct Win {
    int level = 0;
    RunStats stats;
};

/// The table of `levels` and its correlation line; counts the levels without
/// a winning replay and adds each won one to `wins`.
std::string figures(const std::string& dir, const std::vector<int>& levels, int& failures, std::vector<Win>& wins) {
    std::ostringstream out;
    std::vector<int> played;
    std::vector<RunStats> runs;
    out << "| Level | Result | Time | Frames | Life lost | Life gained | Life at the end | Shots | Turrets hit | "
           "Shells left | Highest jump | Kickers |\n";
    out << "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int level : levels) {
        const std::string path = replayPath(dir, level);
        if (!std::filesystem::exists(path)) {
            out << "| " << level << " | no replay | | | | | | | | | | |\n";
            ++failures;
            continue;
        }
        RunStats s;
        try {
            auto events = loadEvents(path);
            s = playEvents(level, events, framesFor(events));
        } catch (const std::exception& e) {
            out << "| " << level << " | error: " << e.what() << " | | | | | | | | | | |\n";
            ++failures;
            continue;
        }
        if (s.won)
            wins.push_back({level, s});
        else
            ++failures;
        played.push_back(level);
        runs.push_back(s);
        out << "| " << level << " | " << (s.result.empty() ? "none" : s.result) << " | " << seconds(s.gameTime) << " | "
            << (s.endFrame - s.levelStart) << " | " << s.lifeLost << " | " << s.lifeGained << " | " << s.finalLife
            << " | " << s.shots << " | " << s.turretsDestroyed << " of " << s.turrets << " | " << s.finalBile << " | "
            << jump(s) << " | " << s.kickerJumps << " |\n";
    }
    out << "\n" << correlations(played, runs);
    return out.str();
}

/// The star thresholds of each won level from its replay and its three-star
/// run (`rules`), and the table of both runs and the thresholds.
std::string starTable(const std::string& dir, const std::vector<Win>& wins, std::vector<StarRule>& rules) {
    std::ostringstream out;
    out << "| Level | Replay | Life | Three-star run | Life | Faster by | Two stars | Three stars |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    auto limit = [](double ms, double life) {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f s, %.0f", ms / 1000.0, life);
        return std::string(text);
    };
    for (const Win& w : wins) {
        const std::string path = starsPath(dir, w.level);
        RunStats s;
        std::string note;
        if (!std::filesystem::exists(path)) {
            note = "none";
        } else {
            try {
                auto events = loadEvents(path);
                s = playEvents(w.level, events, framesFor(events));
                if (!s.won) note = "ends " + (s.result.empty() ? std::string("undecided") : s.result);
            } catch (const std::exception& e) {
                note = std::string("error: ") + e.what();
            }
        }
        const bool faster = note.empty() && s.gameTime < w.stats.gameTime;
        const StarRule r = faster
                               ? deriveStarRule(w.level, w.stats.gameTime, w.stats.finalLife, s.gameTime, s.finalLife)
                               : deriveStarRule(w.level, w.stats.gameTime, w.stats.finalLife);
        rules.push_back(r);
        out << "| " << w.level << " | " << seconds(w.stats.gameTime) << " | " << w.stats.finalLife << " | ";
        if (!note.empty()) {
            out << note << " | | |";
        } else {
            char gain[32];
            std::snprintf(gain, sizeof gain, "%.1f %%", 100.0 * (1.0 - s.gameTime / w.stats.gameTime));
            out << seconds(s.gameTime) << " | " << s.finalLife << " | " << (faster ? gain : "not faster") << " |";
        }
        out << " " << limit(r.twoStarTime, r.twoStarLife) << " | " << limit(r.threeStarTime, r.threeStarLife) << " |\n";
    }
    return out.str();
}

/// The rig through each level's largest jump, from the take-off to a second
/// after the touchdown; counts the levels without a winning replay.
std::string landingTable(const std::string& dir, const std::vector<int>& levels, int& failures) {
    std::ostringstream out;
    out << "| Level | Jump | Frames | Take-off | Rise | Drop | In the air | Wheel spacing | Slides | Chassis on the "
           "ground |\n";
    out << "|---:|---|---|---:|---:|---:|---:|---:|---|---:|\n";
    for (int level : levels) {
        RunStats s;
        try {
            auto events = loadEvents(replayPath(dir, level));
            s = playEvents(level, events, framesFor(events));
        } catch (const std::exception& e) {
            out << "| " << level << " | error: " << e.what() << " | | | | | | | | |\n";
            ++failures;
            continue;
        }
        if (!s.won) ++failures;
        const LandingStats& j = s.largestJump;
        if (j.takeOffFrame == 0) {
            out << "| " << level << " | none | | | | | | | | |\n";
            continue;
        }
        const int64_t air = j.touchdownFrame - j.takeOffFrame;
        char row[256];
        std::snprintf(
            row, sizeof row,
            "| %d | %s | %lld-%lld | %.1f m | %.2f m | %.2f m | %.2f s | %.1f %% | %.3f .. %.3f m | %d frames |\n",
            level, isKicker(j.upward, j.rise, air) ? "kicker" : (j.upward ? "hop" : "drop"),
            static_cast<long long>(j.takeOffFrame), static_cast<long long>(j.touchdownFrame), j.x, j.rise, j.drop,
            air / 30.0, j.worstSpacing * 100, j.slideLow, j.slideHigh, j.chassisContacts);
        out << row;
    }
    return out.str();
}

std::string percent(int64_t part, int64_t whole) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld (%.1f %%)", static_cast<long long>(part),
                  whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

/// One row of the rig table; `lowAt` and `highAt` say where its worst
/// spacings came (a frame, or the total's "level N, F").
std::string rigRow(const std::string& label, const RigFigures& r, const std::string& lowAt, const std::string& highAt) {
    char row[640];
    std::snprintf(
        row, sizeof row,
        "| %s | %lld | %.3f m | %.1f %% (%s) | %.1f %% (%s) | %s | %s | %s | %.3f .. %.3f m | %.3f .. %.3f m | "
        "%.3f m | %s | %lld |\n",
        label.c_str(), static_cast<long long>(r.frames), r.rest, r.low * 100, lowAt.c_str(), r.high * 100,
        highAt.c_str(), percent(r.outside3, r.frames).c_str(), percent(r.outside7, r.frames).c_str(),
        r.overlapFrames == 0 ? "0"
                             : (percent(r.overlapFrames, r.frames) + ", " +
                                std::to_string(static_cast<int>(std::lround(r.deepestOverlap * 1000))) + " mm")
                                   .c_str(),
        r.slideLow[0], r.slideHigh[0], r.slideLow[1], r.slideHigh[1], r.slideWorst,
        percent(r.slideOutside, r.frames).c_str(), static_cast<long long>(r.chassisContacts));
    return row;
}

/// The rig over every frame of each replay, a row a level and a total;
/// counts the levels without a winning replay.
std::string rigTable(const std::string& dir, const std::vector<int>& levels, int& failures) {
    std::ostringstream out;
    out << "| Level | Frames | Rest spacing | Lowest spacing (frame) | Highest spacing (frame) | Outside 97..103 % | "
           "Outside 93..107 % | Tyres overlap | Rear slide | Front slide | Worst slide overshoot | Slides outside "
           "travel + 5 mm | Chassis-terrain contacts |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    RigFigures total;
    std::string lowAt = "-", highAt = "-";
    double limitLow = 0, limitHigh = 0;
    for (int level : levels) {
        std::unique_ptr<RigWatch> rig;
        RunStats s;
        try {
            auto events = loadEvents(replayPath(dir, level));
            s = playWatching(level, events, framesFor(events), [&rig](HeadlessLevel& run, Truck& t, int64_t f) {
                if (!rig) rig = std::make_unique<RigWatch>(restWheelSpacing(t, run.game().world_scale));
                rig->observe(t, f);
            });
        } catch (const std::exception& e) {
            out << "| " << level << " | error: " << e.what() << " | | | | | | | | | | | |\n";
            ++failures;
            continue;
        }
        if (!s.won) ++failures;
        if (!rig) {
            out << "| " << level << " | no truck | | | | | | | | | | | |\n";
            continue;
        }
        const RigFigures& r = rig->f;
        out << rigRow(std::to_string(level) + (s.won ? "" : " (no win)"), r, std::to_string(r.lowFrame),
                      std::to_string(r.highFrame));
        const std::string at = "level " + std::to_string(level) + ", ";
        if (total.frames == 0 || r.low < total.low) total.low = r.low, lowAt = at + std::to_string(r.lowFrame);
        if (total.frames == 0 || r.high > total.high) total.high = r.high, highAt = at + std::to_string(r.highFrame);
        total.rest = r.rest;
        total.frames += r.frames;
        total.outside3 += r.outside3;
        total.outside7 += r.outside7;
        total.overlapFrames += r.overlapFrames;
        total.deepestOverlap = std::max(total.deepestOverlap, r.deepestOverlap);
        for (int i = 0; i < 2; ++i) {
            total.slideLow[i] = std::min(total.slideLow[i], r.slideLow[i]);
            total.slideHigh[i] = std::max(total.slideHigh[i], r.slideHigh[i]);
        }
        total.slideWorst = std::max(total.slideWorst, r.slideWorst);
        total.slideOutside += r.slideOutside;
        total.chassisContacts += r.chassisContacts;
        limitLow = r.lowerLimit;
        limitHigh = r.upperLimit;
    }
    out << rigRow("all", total, lowAt, highAt);
    char note[200];
    std::snprintf(note, sizeof note,
                  "\nSpacing: the wheel centres' distance against the rest spacing. The slides' travel is %.3f .. %.3f "
                  "m.\n",
                  limitLow, limitHigh);
    out << note;
    return out.str();
}

/// Frames as seconds, "1.23 s".
std::string secondsOf(int64_t frames) { return seconds(static_cast<double>(frames) * 1000.0 / kFps); }

std::string metres(double m) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f m", m);
    return text;
}

/// One human-like run of the --flips family.
struct FlipRun {
    int level = 0, index = 0;
    uint64_t seed = 0;
    std::string result;
    FlipFigures flips;
    BuriedFigures buried;
    std::vector<InputEvent> events;
};

/// Plays run `index` of `level` in the family seeded `seed`: human-like
/// keys for up to 90 s of level time.
FlipRun playFlipRun(int level, int index, uint64_t seed, bool buried = false) {
    FlipRun out;
    out.level = level;
    out.index = index;
    out.seed = runSeed(seed, level, index);
    auto keys = std::make_shared<HumanLikeKeys>(out.seed);
    FlipWatch watch;
    BuriedWatch depth;
    std::unique_ptr<GroundProfile> ground;
    std::vector<b2Vec2> scratch;
    ScriptedRun run = playScript(
        level, [keys](int64_t, HeadlessLevel&) { return keys->next(); }, 90000,
        [&](HeadlessLevel& r, Truck& t, int64_t f, const Keys& held) {
            const bool tyreDown = touchesGround(t.frontWheel) || touchesGround(t.backWheel);
            watch.observe(tiltFromUpright(t), t.bodyB->GetPosition().x, held.pedal() && tyreDown, f,
                          held.left || held.right, held.pedal());
            if (!buried) return;
            if (!ground) ground = std::make_unique<GroundProfile>(*r.game()._world);
            depth.observe(chassisArtDepth(r.game(), t, *ground, scratch), f);
        });
    out.buried = depth.f;
    watch.finish(run.stats.won);
    out.result = run.ended ? run.stats.result : "none";
    out.flips = watch.f;
    out.events = std::move(run.events);
    return out;
}

/// The flip table over `runs` human-like runs a level; writes the input of
/// every run it names under the table to `record` when that is set.
std::string flipTable(const std::vector<int>& levels, int runs, uint64_t seed, int jobs, const std::string& record) {
    const int n = static_cast<int>(levels.size()) * runs;
    const std::vector<FlipRun> all = parallelMap<FlipRun>(
        n, jobs, [&](int i) { return playFlipRun(levels[static_cast<size_t>(i / runs)], i % runs, seed); });
    std::ostringstream out;
    out << "| Level | Runs | Wins | Lost | Runs on the roof | Roof episodes | Back upright | Longest episode | Longest "
           "beyond 100° | Roof driving | Worst roof drive | Stuck | Roof wins |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    struct Sum {
        int runs = 0, wins = 0, lost = 0, onRoof = 0, episodes = 0, recovered = 0, stuck = 0, roofWins = 0;
        int64_t longest = 0, longestSide = 0;
        double drive = 0, worstDrive = 0;
        void add(const FlipRun& r) {
            ++runs;
            wins += r.result == "win";
            lost += r.result == "lost";
            onRoof += r.flips.episodes > 0;
            episodes += r.flips.episodes;
            recovered += r.flips.recovered;
            stuck += r.flips.stuck;
            roofWins += r.flips.roofWin;
            longest = std::max(longest, r.flips.longestEpisode);
            longestSide = std::max(longestSide, r.flips.longestBeyondSide);
            drive += r.flips.roofDrive;
            worstDrive = std::max(worstDrive, r.flips.worstRoofDrive);
        }
        std::string row(const std::string& label) const {
            std::ostringstream r;
            r << "| " << label << " | " << runs << " | " << wins << " | " << lost << " | " << onRoof << " | "
              << episodes << " | " << recovered << " | " << secondsOf(longest) << " | " << secondsOf(longestSide)
              << " | " << metres(drive) << " | " << metres(worstDrive) << " | " << stuck << " | " << roofWins << " |\n";
            return r.str();
        }
    };
    Sum total;
    for (int level : levels) {
        Sum sum;
        for (const FlipRun& r : all)
            if (r.level == level) sum.add(r), total.add(r);
        out << sum.row(std::to_string(level));
    }
    out << total.row("all");
    out << "\nRoof: beyond " << kRoofTilt << "° from upright; an episode ends back below " << kUprightTilt
        << "° or with the run. Roof driving: distance along x beyond " << kRoofTilt
        << "° with Up or Down held and a tyre on the ground (worst: one episode). Stuck: beyond " << kSideTilt
        << "° for more than " << secondsOf(kStuckFrames) << ". Runs of up to 90 s of level time, seed " << seed
        << ".\n";

    std::ostringstream notes;
    for (const FlipRun& r : all) {
        std::vector<std::string> what;
        char text[160];
        if (r.flips.stuck) {
            const double span = static_cast<double>(std::max<int64_t>(1, r.flips.longestBeyondSide));
            std::snprintf(text, sizeof text,
                          "stuck beyond %.0f° for %s from frame %lld (a tilt key held %.0f %% of it, a pedal %.0f %%)",
                          kSideTilt, secondsOf(r.flips.longestBeyondSide).c_str(),
                          static_cast<long long>(r.flips.longestBeyondSideFrom),
                          100 * static_cast<double>(r.flips.longestBeyondSideTilting) / span,
                          100 * static_cast<double>(r.flips.longestBeyondSidePedal) / span);
            what.push_back(text);
        }
        if (r.flips.worstRoofDrive > 1) {
            std::snprintf(text, sizeof text, "drove %.2f m on its roof from frame %lld", r.flips.worstRoofDrive,
                          static_cast<long long>(r.flips.worstRoofDriveFrom));
            what.push_back(text);
        }
        if (r.flips.roofWin) what.push_back("won on its roof");
        if (what.empty()) continue;
        notes << "| " << r.level << " | " << r.index << " | ";
        for (size_t i = 0; i < what.size(); ++i) notes << (i ? "; " : "") << what[i];
        notes << " |\n";
        if (!record.empty())
            saveEvents(record + "/level" + std::to_string(r.level) + "-run" + std::to_string(r.index) + ".jsonl",
                       r.events);
    }
    if (!notes.str().empty()) out << "\n| Level | Run | What |\n|---:|---:|---|\n" << notes.str();
    return out.str();
}

/// The longest stretch of frames with a condition true, and where it began.
struct Stretch {
    int64_t longest = 0, from = 0, current = 0, currentFrom = 0;
    bool atEnd = false;  ///< the condition still held on the last frame
    void observe(bool on, int64_t frame) {
        if (!on) {
            current = 0;
            atEnd = false;
            return;
        }
        if (current++ == 0) currentFrom = frame;
        atEnd = true;
        if (current > longest) longest = current, from = currentFrom;
    }
};

/// One start case: reverse (with a tilt key or not) for `frames`, then let
/// go of everything or hold Up.
struct StartCase {
    int level = 0;
    int frames = 0;
    int tilt = 0;  ///< 0 none, -1 Left, +1 Right
    bool thenUp = false;
    std::string result;
    int64_t levelStart = 0;
    Stretch roof, nose;  ///< beyond kRoofTilt; beyond kNoseTilt
    std::vector<InputEvent> events;
};

/// Beyond this many degrees the truck stands on its nose or its tail.
constexpr double kNoseTilt = 60;
/// Longer than this (frames, 3 s) on its roof or its nose is a trap.
constexpr int64_t kTrapFrames = 90;

StartCase playStart(StartCase c) {
    const int frames = c.frames, tilt = c.tilt;
    const bool thenUp = c.thenUp;
    ScriptedRun run = playScript(
        c.level,
        [=](int64_t n, HeadlessLevel&) {
            Keys k;
            if (n < frames) {
                k.down = true;
                k.left = tilt < 0;
                k.right = tilt > 0;
            } else {
                k.up = thenUp;
            }
            return k;
        },
        frames * 1000.0 / kFps + 20000,
        [&c](HeadlessLevel&, Truck& t, int64_t f, const Keys&) {
            const double a = tiltFromUpright(t);
            c.roof.observe(a > kRoofTilt, f);
            c.nose.observe(a > kNoseTilt, f);
        });
    c.result = run.ended ? run.stats.result : "none";
    c.events = std::move(run.events);
    c.levelStart = run.stats.levelStart;
    return c;
}

/// The start cases of every level, and each that leaves the truck on its
/// roof or its nose for more than 3 s.
std::string startTable(const std::vector<int>& levels, int jobs, const std::string& record) {
    std::vector<StartCase> cases;
    for (int level : levels)
        for (bool thenUp : {false, true})
            for (int tilt : {0, -1, 1})
                for (int tenths = 5; tenths <= 30; tenths += 5) {
                    StartCase c;
                    c.level = level;
                    c.frames = tenths * 3;
                    c.tilt = tilt;
                    c.thenUp = thenUp;
                    cases.push_back(c);
                }
    const std::vector<StartCase> done = parallelMap<StartCase>(
        static_cast<int>(cases.size()), jobs, [&](int i) { return playStart(cases[static_cast<size_t>(i)]); });
    std::ostringstream out, traps;
    out << "| Level | Cases | On the roof > 3 s | On its nose or tail > 3 s | Longest on the roof | Longest beyond 60° "
           "|\n|---:|---:|---:|---:|---:|---:|\n";
    int allCases = 0, allRoof = 0, allNose = 0;
    for (int level : levels) {
        int n = 0, roof = 0, nose = 0;
        int64_t longestRoof = 0, longestNose = 0;
        for (const StartCase& c : done) {
            if (c.level != level) continue;
            ++n;
            const bool onRoof = c.roof.longest > kTrapFrames;
            const bool onNose = !onRoof && c.nose.longest > kTrapFrames;
            roof += onRoof;
            nose += onNose;
            longestRoof = std::max(longestRoof, c.roof.longest);
            longestNose = std::max(longestNose, c.nose.longest);
            if (!onRoof && !onNose) continue;
            const Stretch& s = onRoof ? c.roof : c.nose;
            const std::string tilt = c.tilt < 0 ? "left" : c.tilt > 0 ? "right" : "none";
            if (!record.empty())
                saveEvents(record + "/level" + std::to_string(level) + "-reverse" + std::to_string(c.frames) + "-" +
                               tilt + (c.thenUp ? "-up" : "-letgo") + ".jsonl",
                           c.events);
            traps << "| " << level << " | " << seconds(c.frames * 1000.0 / kFps) << " | "
                  << (c.tilt < 0   ? "Left"
                      : c.tilt > 0 ? "Right"
                                   : "none")
                  << " | " << (c.thenUp ? "hold Up" : "let go") << " | " << (onRoof ? "roof" : "nose or tail") << " | "
                  << secondsOf(s.longest) << (s.atEnd ? " (to the end)" : "") << " | "
                  << secondsOf(s.from - c.levelStart) << " | " << c.result << " |\n";
        }
        allCases += n;
        allRoof += roof;
        allNose += nose;
        out << "| " << level << " | " << n << " | " << roof << " | " << nose << " | " << secondsOf(longestRoof) << " | "
            << secondsOf(longestNose) << " |\n";
    }
    out << "| all | " << allCases << " | " << allRoof << " | " << allNose << " | | |\n";
    out << "\nEach level: Down held from the level's first frame for 0.5 to 3 s, alone, with Left or with Right, "
           "then every key let go or Up held; watched to 20 s after the reverse or the run's end. Roof: beyond "
        << kRoofTilt << "°; nose or tail: beyond " << kNoseTilt << "° (and not the roof for as long).\n";
    if (!traps.str().empty())
        out << "\n| Level | Reverse | Tilt | Then | On its | For | From (level time) | Result |\n"
               "|---:|---:|---|---|---|---:|---:|---|\n"
            << traps.str();
    return out.str();
}

/// Hold Up and fire every F frames, F = 5 to 20, unaimed, on each level.
std::string hammerTable(const std::vector<int>& levels, int jobs, const std::string& record) {
    constexpr int kFrom = 5, kTo = 20, kEach = kTo - kFrom + 1;
    struct Hammer {
        int level = 0, every = 0;
        std::string result;
        double ms = 0;
    };
    const int n = static_cast<int>(levels.size()) * kEach;
    const std::vector<Hammer> done = parallelMap<Hammer>(n, jobs, [&](int i) {
        Hammer h;
        h.level = levels[static_cast<size_t>(i / kEach)];
        h.every = kFrom + i % kEach;
        const int every = h.every;
        ScriptedRun run = playScript(
            h.level,
            [every](int64_t f, HeadlessLevel&) {
                Keys k;
                k.up = true;
                k.fire = f > 0 && f % every == 0;
                return k;
            },
            90000);
        h.result = run.ended ? run.stats.result : "none";
        h.ms = run.stats.gameTime;
        if (!record.empty() && h.result == "win")
            saveEvents(record + "/level" + std::to_string(h.level) + "-hammer" + std::to_string(every) + ".jsonl",
                       run.events);
        return h;
    });
    std::ostringstream out;
    out << "| Level | Runs | Wins | Won firing every (frames) | Fastest win | Lost | Neither in 90 s |\n"
           "|---:|---:|---:|---|---:|---:|---:|\n";
    int allWins = 0;
    for (int level : levels) {
        int wins = 0, lost = 0, none = 0;
        double fastest = 0;
        std::string which;
        for (const Hammer& h : done) {
            if (h.level != level) continue;
            if (h.result == "win") {
                which += (wins ? ", " : "") + std::to_string(h.every);
                if (wins == 0 || h.ms < fastest) fastest = h.ms;
                ++wins;
            } else if (h.result == "lost") {
                ++lost;
            } else {
                ++none;
            }
        }
        allWins += wins;
        out << "| " << level << " | " << kEach << " | " << wins << " | " << (wins ? which : "-") << " | "
            << (wins ? seconds(fastest) : "-") << " | " << lost << " | " << none << " |\n";
    }
    out << "| all | " << kEach * static_cast<int>(levels.size()) << " | " << allWins << " | | | | |\n";
    out << "\nUp held from the level's first frame, the cannon tapped every F frames (F = " << kFrom << " to " << kTo
        << "), never aimed.\n";
    return out.str();
}

/// How much of the truck a screen showed over a replay.
struct ViewFigures {
    int64_t frames = 0;
    double worstClear = 1, worstVisible = 1;
    int64_t worstClearFrame = 0, worstVisibleFrame = 0;
    int64_t below80 = 0, visibleBelow80 = 0;
    std::string result;
};

ViewFigures viewOfReplay(const std::string& dir, int level, ScreenSize screen) {
    ViewFigures v;
    auto events = loadEvents(replayPath(dir, level));
    const RunStats s = playWatching(
        level, events, framesFor(events),
        [&v](HeadlessLevel& run, Truck& t, int64_t f) {
            const TruckView view = viewOf(run.game(), t);
            if (v.frames == 0 || view.clear < v.worstClear) v.worstClear = view.clear, v.worstClearFrame = f;
            if (v.frames == 0 || view.visible < v.worstVisible) v.worstVisible = view.visible, v.worstVisibleFrame = f;
            v.below80 += view.clear < 0.8;
            v.visibleBelow80 += view.visible < 0.8;
            ++v.frames;
        },
        screen);
    v.result = s.result;
    return v;
}

/// The chassis sprite's box against the HUD and the pads over every frame
/// of the replays, at a 16:9 and a 4:3 screen.
std::string viewTable(const std::string& dir, const std::vector<int>& levels, int jobs) {
    const ScreenSize screens[2] = {{1280, 720}, {1024, 768}};
    const int n = static_cast<int>(levels.size()) * 2;
    const std::vector<ViewFigures> all = parallelMap<ViewFigures>(
        n, jobs, [&](int i) { return viewOfReplay(dir, levels[static_cast<size_t>(i / 2)], screens[i % 2]); });
    std::ostringstream out;
    out << "| Level | Frames | 1280x720: least clear (frame) | below 80 % | least visible (frame) | visible below 80 % "
           "| 1024x768: least clear (frame) | below 80 % | least visible (frame) | visible below 80 % |\n"
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    int64_t frames = 0, below[2] = {0, 0}, hidden[2] = {0, 0};
    double worst[2] = {1, 1};
    std::string worstAt[2] = {"-", "-"};
    auto pct = [](double f, int64_t frame) {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f %% (%lld)", f * 100, static_cast<long long>(frame));
        return std::string(text);
    };
    for (size_t l = 0; l < levels.size(); ++l) {
        out << "| " << levels[l] << " | " << all[2 * l].frames;
        frames += all[2 * l].frames;
        for (int k = 0; k < 2; ++k) {
            const ViewFigures& v = all[2 * l + static_cast<size_t>(k)];
            out << " | " << pct(v.worstClear, v.worstClearFrame) << " | " << percent(v.below80, v.frames) << " | "
                << pct(v.worstVisible, v.worstVisibleFrame) << " | " << percent(v.visibleBelow80, v.frames);
            below[k] += v.below80;
            hidden[k] += v.visibleBelow80;
            if (v.worstClear < worst[k]) {
                worst[k] = v.worstClear;
                char at[80];
                std::snprintf(at, sizeof at, "%.1f %% (level %d, %lld)", v.worstClear * 100, levels[l],
                              static_cast<long long>(v.worstClearFrame));
                worstAt[k] = at;
            }
        }
        out << " |\n";
    }
    out << "| all | " << frames << " | " << worstAt[0] << " | " << percent(below[0], frames) << " | | "
        << percent(hidden[0], frames) << " | " << worstAt[1] << " | " << percent(below[1], frames) << " | | "
        << percent(hidden[1], frames) << " |\n";
    out << "\nClear: the share of the chassis sprite's stage box (cannon included) outside every box the HUD "
           "and the touch pads draw (each filled or outlined shape, text and picture; nothing see-through). "
           "Visible: the share both on the screen and clear of them.\n";
    return out.str();
}

/// How deep the drawn chassis went into the ground over every frame of the
/// replays and of the --flips family's runs.
std::string buriedTable(const std::string& dir, const std::vector<int>& levels, int runs, uint64_t seed, int jobs,
                        const std::string& record) {
    const int replays = static_cast<int>(levels.size());
    struct Job {
        BuriedFigures replay;
        FlipRun run;
        bool isReplay = false;
    };
    const int n = replays + replays * runs;
    const std::vector<Job> all = parallelMap<Job>(n, jobs, [&](int i) {
        Job j;
        if (i < replays) {
            j.isReplay = true;
            const int level = levels[static_cast<size_t>(i)];
            auto events = loadEvents(replayPath(dir, level));
            BuriedWatch depth;
            std::unique_ptr<GroundProfile> ground;
            std::vector<b2Vec2> scratch;
            playWatching(level, events, framesFor(events), [&](HeadlessLevel& r, Truck& t, int64_t f) {
                if (!ground) ground = std::make_unique<GroundProfile>(*r.game()._world);
                depth.observe(chassisArtDepth(r.game(), t, *ground, scratch), f);
            });
            j.replay = depth.f;
            j.run.level = level;
        } else {
            const int k = i - replays;
            j.run = playFlipRun(levels[static_cast<size_t>(k / runs)], k % runs, seed, true);
            if (record.empty()) j.run.events.clear();
        }
        return j;
    });
    auto depthAt = [](double m, const std::string& at) {
        char text[80];
        std::snprintf(text, sizeof text, "%.2f m (%s)", m, at.c_str());
        return std::string(text);
    };
    std::ostringstream out;
    out << "| Level | Replay: deepest (frame) | more than 0.1 m | longest (from frame) | Runs | Runs: deepest (run, "
           "frame) | more than 0.1 m | longest (run, from frame) | runs over 1 s |\n"
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int level : levels) {
        BuriedFigures rep, worst;
        int64_t frames = 0, buried = 0;
        int worstRun = -1, longestRun = -1, overSecond = 0, count = 0;
        for (const Job& j : all) {
            if (j.run.level != level) continue;
            if (j.isReplay) {
                rep = j.replay;
                continue;
            }
            const BuriedFigures& b = j.run.buried;
            ++count;
            frames += b.frames;
            buried += b.framesBuried;
            overSecond += b.longest > static_cast<int64_t>(kFps);
            if (b.deepest > worst.deepest)
                worst.deepest = b.deepest, worst.deepestFrame = b.deepestFrame, worstRun = j.run.index;
            if (b.longest > worst.longest)
                worst.longest = b.longest, worst.longestFrom = b.longestFrom, longestRun = j.run.index;
        }
        out << "| " << level << " | "
            << (rep.deepest > 0 ? depthAt(rep.deepest, std::to_string(rep.deepestFrame)) : std::string("0.00 m"))
            << " | " << percent(rep.framesBuried, rep.frames) << " | " << secondsOf(rep.longest)
            << (rep.longest > 0 ? " (" + std::to_string(rep.longestFrom) + ")" : std::string()) << " | " << count
            << " | "
            << (worstRun < 0
                    ? std::string("0.00 m")
                    : depthAt(worst.deepest, std::to_string(worstRun) + ", " + std::to_string(worst.deepestFrame)))
            << " | " << percent(buried, frames) << " | " << secondsOf(worst.longest)
            << (longestRun < 0 ? std::string()
                               : " (" + std::to_string(longestRun) + ", " + std::to_string(worst.longestFrom) + ")")
            << " | " << overSecond << " |\n";
        if (record.empty()) continue;
        for (const Job& j : all)
            if (!j.isReplay && j.run.level == level && (j.run.index == worstRun || j.run.index == longestRun))
                saveEvents(record + "/level" + std::to_string(level) + "-run" + std::to_string(j.run.index) + ".jsonl",
                           j.run.events);
    }
    out << "\nDepth: how far the deepest point of the chassis sprite's drawn outline (cab and cannon included, "
           "sampled every 5 cm) lies inside the ground, to the nearest point of the ground's outline (its top, or "
           "the side of a chasm). Runs: the --flips family (seed "
        << seed << ", " << runs << " a level); a run is named by its number.\n";
    return out.str();
}

/// The truck alone on a test ground: drops, righting, tilt in the air and
/// speed; and, a level at a time, the screen width at 16:9 and the replay's
/// highest jump.
std::string truckTable(const std::string& dir, const std::vector<int>& levels, int jobs) {
    std::ostringstream out;
    const double heights[] = {0.3, 1, 2, 3};
    const std::vector<RigFigures> drops =
        parallelMap<RigFigures>(4, jobs, [&](int i) { return dropTruck(heights[i]); });
    out << "| Drop onto flat ground | Lowest spacing (frame) | Highest spacing (frame) | Frames outside 97..103 % | "
           "Tyres overlap | Rear slide | Front slide |\n|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int i = 0; i < 4; ++i) {
        const RigFigures& r = drops[static_cast<size_t>(i)];
        char row[320];
        std::snprintf(
            row, sizeof row,
            "| %.1f m | %.1f %% (%lld) | %.1f %% (%lld) | %lld | %lld frames | %.3f .. %.3f m | %.3f .. %.3f m "
            "|\n",
            heights[i], r.low * 100, static_cast<long long>(r.lowFrame), r.high * 100,
            static_cast<long long>(r.highFrame), static_cast<long long>(r.outside3),
            static_cast<long long>(r.overlapFrames), r.slideLow[0], r.slideHigh[0], r.slideLow[1], r.slideHigh[1]);
        out << row;
    }
    out << "\nFrames counted from the release; the rig is watched for 2 s after it lands.\n\n";

    struct Case {
        double slope, tilt;
        const char* what;
    };
    const Case cases[] = {
        {0, -90, "on its left side (nose up)"},
        {0, 90, "on its right side (nose down)"},
        {0, 180, "on its roof"},
        {20, -90, "on its left side, facing uphill"},
        {20, 90, "on its right side, facing uphill"},
        {20, 180, "on its roof, facing uphill"},
        {-20, -90, "on its left side, facing downhill"},
        {-20, 90, "on its right side, facing downhill"},
        {-20, 180, "on its roof, facing downhill"},
    };
    const int nCases = static_cast<int>(std::size(cases));
    const std::vector<Righting> righted =
        parallelMap<Righting>(nCases, jobs, [&](int i) { return rightTruck(cases[i].slope, cases[i].tilt); });
    out << "| Left at rest, no key held | Ground | Below 45° after | Back on both wheels after |\n"
           "|---|---:|---:|---:|\n";
    for (int i = 0; i < nCases; ++i) {
        const Righting& r = righted[static_cast<size_t>(i)];
        char tilt[48];
        std::snprintf(tilt, sizeof tilt, "never in 10 s (%.0f° at the end)", r.lastTilt);
        out << "| " << cases[i].what << " | "
            << (cases[i].slope == 0 ? "flat" : std::to_string(static_cast<int>(std::abs(cases[i].slope))) + "°")
            << " | " << (r.uprightFrames < 0 ? std::string(tilt) : secondsOf(r.uprightFrames)) << " | "
            << (r.wheelsFrames < 0 ? std::string("never in 10 s") : secondsOf(r.wheelsFrames)) << " |\n";
    }

    const std::vector<AirTilt> tilts = parallelMap<AirTilt>(2, jobs, [](int i) { return tiltInAir(i == 0); });
    const std::vector<double> speed = parallelMap<double>(1, 1, [](int) { return topSpeed(); });
    char line[256];
    std::snprintf(line, sizeof line,
                  "\nTilt key held 0.5 s in the air: Left turns the truck %.0f° by the release and %.0f° by a second "
                  "later; Right %.0f° and %.0f°. Top speed on flat ground with Up held: %.2f m/s.\n\n",
                  tilts[0].atRelease, tilts[0].most, tilts[1].atRelease, tilts[1].most, speed[0]);
    out << line;

    struct Level {
        double width = 0, radius = 0;
        RunStats stats;
        bool replay = false;
    };
    const std::vector<Level> per = parallelMap<Level>(static_cast<int>(levels.size()), jobs, [&](int i) {
        Level l;
        const int level = levels[static_cast<size_t>(i)];
        const std::string path = replayPath(dir, level);
        std::vector<InputEvent> events;
        if (std::filesystem::exists(path)) {
            events = loadEvents(path);
            l.replay = true;
        }
        bool measured = false;
        l.stats = playWatching(
            level, events, l.replay ? framesFor(events) : 400,
            [&](HeadlessLevel& run, Truck& t, int64_t) {
                if (measured) return;
                measured = true;
                l.width = screenWidthMetres(run.game());
                l.radius = std::max(wheelRadius(t.frontWheel), wheelRadius(t.backWheel));
            },
            ScreenSize{1280, 720});
        return l;
    });
    out << "| Level | 16:9 screen width | At top speed | Replay's highest jump: rise | in the air | Wheel radius |\n"
           "|---:|---:|---:|---:|---:|---:|\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& l = per[i];
        char row[200];
        std::snprintf(row, sizeof row, "| %d | %.2f m | %.2f s | %s | %s | %.2f m |\n", levels[i], l.width,
                      speed[0] > 0 ? l.width / speed[0] : 0.0,
                      l.replay ? metres(l.stats.jumpRise).c_str() : "no replay",
                      l.replay ? secondsOf(l.stats.jumpFrames).c_str() : "", l.radius);
        out << row;
    }
    out << "\nThe drops, righting, tilt and speed are measured on a test ground of our own below level 1, the same "
           "truck as on every level. A jump's rise is its lowest point's above the lip it left.\n";
    return out.str();
}

/// The bots' table; counts the stuck runs.
std::string botTable(const std::vector<int>& levels, const std::string& record, int& stuck) {
    std::ostringstream out;
    out << "| Level | Bot | Result | Time | Life lost | Shots | Furthest | Highest jump | Wedged | Stuck |\n";
    out << "|---:|---|---|---:|---:|---:|---:|---:|---:|---|\n";
    for (int level : levels) {
        for (const Bot& bot : theBots()) {
            BotRun run = playBot(level, bot);
            const RunStats& s = run.stats;
            if (run.softLock) ++stuck;
            char far[32];
            std::snprintf(far, sizeof far, "%.1f m", s.furthestX);
            out << "| " << level << " | " << bot.name << " | "
                << (s.result == "win" || s.result == "lost" ? s.result : "none") << " | " << seconds(s.gameTime)
                << " | " << s.lifeLost << " | " << s.shots << " | " << far << " | " << jump(s) << " | "
                << seconds(s.longestStuckBleeding * 1000.0 / 30) << " | " << (run.softLock ? "STUCK" : "no") << " |\n";
            std::cout.flush();
            if (!record.empty())
                saveEvents(
                    record + "/level" + std::to_string(level) + "-fire" + std::to_string(bot.fireEvery) + ".jsonl",
                    run.events);
        }
    }
    return out.str();
}

/// The lines of `path`, without their line ends.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "kb_levelstats: " << path << " cannot be read\n";
        return false;
    }
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return true;
}

/// Writes `text` beside `path` and renames it over it, so a failure leaves
/// the file whole.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) {
            std::cerr << "kb_levelstats: " << tmp << " cannot be written\n";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::cerr << "kb_levelstats: " << path << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

/// Replaces the table under "### Figures" in `path`, and the correlation
/// line after it if there is one, with `table`.
bool updateReadme(const std::string& path, const std::string& table, const std::string& heading = "### Figures") {
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    size_t at = 0;
    while (at < lines.size() && lines[at] != heading) ++at;
    while (at < lines.size() && lines[at].rfind("| Level |", 0) != 0) {
        if (at > 0 && lines[at].rfind("## ", 0) == 0 && lines[at] != heading) break;
        ++at;
    }
    if (at >= lines.size() || lines[at].rfind("| Level |", 0) != 0) {
        std::cerr << "kb_levelstats: " << path << " has no table under \"" << heading << "\"\n";
        return false;
    }
    size_t end = at;
    while (end < lines.size() && lines[end].rfind("|", 0) == 0) ++end;
    if (end + 1 < lines.size() && lines[end].empty() && lines[end + 1].rfind("Rank correlation", 0) == 0) end += 2;

    std::ostringstream out;
    for (size_t i = 0; i < at; ++i) out << lines[i] << '\n';
    out << table;
    for (size_t i = end; i < lines.size(); ++i) out << lines[i] << '\n';

    return writeWhole(path, out.str());
}

/// The README's section whose first table is the star table.
constexpr const char* kStarsHeading = "### Stars, money and the garage";

/// Replaces the lines between the star-rules markers of `path` with `rows`.
bool updateStars(const std::string& path, const std::string& rows) {
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    auto marker = [&](const std::string& m) {
        size_t i = 0;
        while (i < lines.size() && lines[i].find("// star-rules:" + m) == std::string::npos) ++i;
        return i;
    };
    const size_t begin = marker("begin"), end = marker("end");
    if (begin >= end || end >= lines.size()) {
        std::cerr << "kb_levelstats: " << path << " has no \"// star-rules:begin\" ... \"// star-rules:end\" lines\n";
        return false;
    }
    std::ostringstream out;
    for (size_t i = 0; i <= begin; ++i) out << lines[i] << '\n';
    out << rows;
    for (size_t i = end; i < lines.size(); ++i) out << lines[i] << '\n';
    return writeWhole(path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    std::string readme, record, starsFile;
    bool bots = false, landings = false, rig = false, flips = false, starts = false, hammer = false, view = false,
         buried = false, truck = false;
    int runs = 20;
    uint64_t seed = 1;
    int jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--replays" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--level" && i + 1 < argc)
            levels.push_back(std::stoi(argv[++i]));
        else if (a == "--update-readme" && i + 1 < argc)
            readme = argv[++i];
        else if (a == "--update-stars" && i + 1 < argc)
            starsFile = argv[++i];
        else if (a == "--bots")
            bots = true;
        else if (a == "--landings")
            landings = true;
        else if (a == "--rig")
            rig = true;
        else if (a == "--flips")
            flips = true;
        else if (a == "--starts")
            starts = true;
        else if (a == "--hammer")
            hammer = true;
        else if (a == "--view")
            view = true;
        else if (a == "--buried")
            buried = true;
        else if (a == "--truck")
            truck = true;
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::stoi(argv[++i]));
        else if (a == "--seed" && i + 1 < argc)
            seed = std::stoull(argv[++i]);
        else if (a == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::stoi(argv[++i]));
        else if (a == "--record" && i + 1 < argc)
            record = argv[++i];
        else {
            std::cerr << "usage: kb_levelstats [--replays DIR] [--level N]... [--update-readme FILE]"
                         " [--update-stars FILE]\n"
                         "       kb_levelstats --bots [--level N]... [--record DIR]\n"
                         "       kb_levelstats --landings [--replays DIR] [--level N]...\n"
                         "       kb_levelstats --rig [--replays DIR] [--level N]...\n"
                         "       kb_levelstats --flips [--runs K] [--seed S] [--jobs J] [--level N]... [--record DIR]\n"
                         "       kb_levelstats --starts|--hammer [--jobs J] [--level N]... [--record DIR]\n"
                         "       kb_levelstats --view [--replays DIR] [--jobs J] [--level N]...\n"
                         "       kb_levelstats --buried [--replays DIR] [--runs K] [--seed S] [--jobs J] "
                         "[--level N]... [--record DIR]\n"
                         "       kb_levelstats --truck [--replays DIR] [--jobs J] [--level N]...\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; n <= 10; ++n) levels.push_back(n);
    if (!record.empty()) {
        // The runs are written as they are found: the folder must be there.
        std::error_code made;
        std::filesystem::create_directories(record, made);
        if (made) {
            std::cerr << "kb_levelstats: " << record << ": " << made.message() << "\n";
            return 2;
        }
    }

    if (bots) {
        int stuck = 0;
        std::cout << botTable(levels, record, stuck);
        return stuck == 0 ? 0 : 1;
    }

    if (truck) {
        std::cout << truckTable(dir, levels, jobs);
        return 0;
    }
    if (buried) {
        std::cout << buriedTable(dir, levels, runs, seed, jobs, record);
        return 0;
    }
    if (view) {
        std::cout << viewTable(dir, levels, jobs);
        return 0;
    }
    if (starts) {
        std::cout << startTable(levels, jobs, record);
        return 0;
    }
    if (hammer) {
        std::cout << hammerTable(levels, jobs, record);
        return 0;
    }
    if (flips) {
        std::cout << flipTable(levels, runs, seed, jobs, record);
        return 0;
    }
    int failures = 0;
    if (rig) {
        // A measure, not a gate: a replay that no longer wins still shows its figures.
        std::cout << rigTable(dir, levels, failures);
        return 0;
    }
    if (landings) {
        std::cout << landingTable(dir, levels, failures);
        return failures == 0 ? 0 : 1;
    }
    std::vector<Win> wins;
    const std::string table = figures(dir, levels, failures, wins);
    std::cout << table;
    if (!readme.empty() && !updateReadme(readme, table)) return 2;
    if (!starsFile.empty()) {
        // A level left out of the table would silently lose its stars.
        if (failures > 0 || static_cast<int>(wins.size()) != Rewards::kLevels) {
            std::cerr << "kb_levelstats: star thresholds need a winning replay of every level; " << starsFile
                      << " is left as it is\n";
            return 1;
        }
        std::vector<StarRule> rules;
        const std::string stars = starTable(dir, wins, rules);
        std::cout << "\n" << stars;
        if (!readme.empty() && !updateReadme(readme, stars, kStarsHeading)) return 2;
        std::cout << "\nStar thresholds (level, two stars: ms, life; three stars: ms, life):\n"
                  << formatStarRules(rules);
        if (!updateStars(starsFile, formatStarRules(rules))) return 2;
    }
    return failures == 0 ? 0 : 1;
}
