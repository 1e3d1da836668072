// kb_levelstats: plays each level's replay (tests/replays/levelN.jsonl)
// headless and prints a markdown table of the winning runs: how long each
// takes, how much life it loses and how many shots it fires.
//
//   kb_levelstats [--replays DIR] [--level N]...
//
// Exit status 1 when a replay is missing or does not win.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "autopilot/HeadlessLevel.h"

using namespace kb;
using namespace kb::autopilot;

int main(int argc, char** argv) {
    std::string dir = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--replays" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--level" && i + 1 < argc)
            levels.push_back(std::stoi(argv[++i]));
        else {
            std::cerr << "usage: kb_levelstats [--replays DIR] [--level N]...\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; n <= 10; ++n) levels.push_back(n);

    int failures = 0;
    std::cout
        << "| Level | Result | Time | Frames | Life lost | Life gained | Life at the end | Shots | Turrets hit |\n";
    std::cout << "|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int level : levels) {
        const std::string path = replayPath(dir, level);
        if (!std::filesystem::exists(path)) {
            std::cout << "| " << level << " | no replay | | | | | | | |\n";
            ++failures;
            continue;
        }
        RunStats s;
        try {
            auto events = loadEvents(path);
            s = playEvents(level, events, framesFor(events));
        } catch (const std::exception& e) {
            std::cout << "| " << level << " | error: " << e.what() << " | | | | | | | |\n";
            ++failures;
            continue;
        }
        if (!s.won) ++failures;
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", s.gameTime / 1000.0);
        std::cout << "| " << level << " | " << (s.result.empty() ? "none" : s.result) << " | " << time << " | "
                  << (s.endFrame - s.levelStart) << " | " << s.lifeLost << " | " << s.lifeGained << " | " << s.finalLife
                  << " | " << s.shots << " | " << s.turretsDestroyed << " of " << s.turrets << " |\n";
    }
    return failures == 0 ? 0 : 1;
}
