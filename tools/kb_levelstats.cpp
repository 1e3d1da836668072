// kb_levelstats: plays each level's replay (tests/replays/levelN.jsonl)
// headless and prints a markdown table of the winning runs: how long each
// takes, how much life it loses and how many shots it fires.
//
//   kb_levelstats [--replays DIR] [--level N]... [--update-readme FILE]
//
// --update-readme puts the table in place of the one under the heading
// "### Figures" of FILE (the README). Exit status 1 when a replay is missing
// or does not win, 2 on a usage or file error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "autopilot/HeadlessLevel.h"

using namespace kb;
using namespace kb::autopilot;

namespace {

/// The table of `levels`; counts the levels without a winning replay.
std::string figures(const std::string& dir, const std::vector<int>& levels, int& failures) {
    std::ostringstream out;
    out << "| Level | Result | Time | Frames | Life lost | Life gained | Life at the end | Shots | Turrets hit |\n";
    out << "|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int level : levels) {
        const std::string path = replayPath(dir, level);
        if (!std::filesystem::exists(path)) {
            out << "| " << level << " | no replay | | | | | | | |\n";
            ++failures;
            continue;
        }
        RunStats s;
        try {
            auto events = loadEvents(path);
            s = playEvents(level, events, framesFor(events));
        } catch (const std::exception& e) {
            out << "| " << level << " | error: " << e.what() << " | | | | | | | |\n";
            ++failures;
            continue;
        }
        if (!s.won) ++failures;
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", s.gameTime / 1000.0);
        out << "| " << level << " | " << (s.result.empty() ? "none" : s.result) << " | " << time << " | "
            << (s.endFrame - s.levelStart) << " | " << s.lifeLost << " | " << s.lifeGained << " | " << s.finalLife
            << " | " << s.shots << " | " << s.turretsDestroyed << " of " << s.turrets << " |\n";
    }
    return out.str();
}

/// Replaces the table under "### Figures" in `path` with `table`.
bool updateReadme(const std::string& path, const std::string& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "kb_levelstats: " << path << " cannot be read\n";
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "### Figures") ++at;
    while (at < lines.size() && lines[at].rfind("| Level |", 0) != 0) {
        if (at > 0 && lines[at].rfind("## ", 0) == 0 && lines[at] != "### Figures") break;
        ++at;
    }
    if (at >= lines.size() || lines[at].rfind("| Level |", 0) != 0) {
        std::cerr << "kb_levelstats: " << path << " has no table under \"### Figures\"\n";
        return false;
    }
    size_t end = at;
    while (end < lines.size() && lines[end].rfind("|", 0) == 0) ++end;

    std::ostringstream out;
    for (size_t i = 0; i < at; ++i) out << lines[i] << '\n';
    out << table;
    for (size_t i = end; i < lines.size(); ++i) out << lines[i] << '\n';

    // Written beside it and renamed over it, so a failure leaves it whole.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << out.str();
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

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    std::string readme;
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--replays" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--level" && i + 1 < argc)
            levels.push_back(std::stoi(argv[++i]));
        else if (a == "--update-readme" && i + 1 < argc)
            readme = argv[++i];
        else {
            std::cerr << "usage: kb_levelstats [--replays DIR] [--level N]... [--update-readme FILE]\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; n <= 10; ++n) levels.push_back(n);

    int failures = 0;
    const std::string table = figures(dir, levels, failures);
    std::cout << table;
    if (!readme.empty() && !updateReadme(readme, table)) return 2;
    return failures == 0 ? 0 : 1;
}
