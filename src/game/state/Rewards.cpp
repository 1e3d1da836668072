#include "game/state/Rewards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kb {

const std::vector<StarRule>& starRules() {
    // Level, two stars (ms, life), three stars (ms, life). Written from the
    // winning replays and the three-star runs beside them by `kb_levelstats
    // --update-stars`: record the runs again (scripts/record_stars.sh) rather
    // than editing the rows by hand.
    static const std::vector<StarRule> rules{
        // clang-format off
        // star-rules:begin
        {1, 22000, 100, 16900, 200},
        {2, 27000, 100, 21100, 200},
        {3, 29000, 100, 22400, 200},
        {4, 46000, 80, 22300, 180},
        {5, 46000, 90, 25400, 200},
        {6, 51000, 80, 29600, 170},
        {7, 39000, 50, 22600, 170},
        {8, 55000, 60, 37400, 200},
        {9, 54000, 90, 25700, 140},
        {10, 59000, 70, 37800, 160},
        // star-rules:end
        // clang-format on
    };
    return rules;
}

int starsFor(int level, double gameTime, double life, const std::vector<StarRule>& rules) {
    auto rule = std::find_if(rules.begin(), rules.end(), [level](const StarRule& r) { return r.level == level; });
    if (rule == rules.end()) return 1;
    if (!(gameTime <= rule->twoStarTime && life >= rule->twoStarLife)) return 1;
    if (!(gameTime <= rule->threeStarTime && life >= rule->threeStarLife)) return 2;
    return 3;
}

StarRule deriveStarRule(int level, double runTime, double runLife) {
    StarRule r;
    r.level = level;
    // Two stars: up to a quarter slower than the recorded run, whole seconds,
    // with at least half its life left, in tens.
    r.twoStarTime = std::ceil(runTime * 1.25 / 1000.0) * 1000.0;
    r.twoStarLife = std::min(std::floor(runLife / 20.0) * 10.0, runLife);
    // Three stars: a tenth faster, in tenths of a second, and as healthy
    // (rounded down to tens, never more than a full tank).
    r.threeStarTime = std::min(std::floor(runTime * 0.9 / 100.0) * 100.0, runTime - 1);
    r.threeStarLife = std::min(200.0, std::floor(runLife / 10.0) * 10.0);
    return r;
}

StarRule deriveStarRule(int level, double runTime, double runLife, double starsTime, double starsLife) {
    StarRule r = deriveStarRule(level, runTime, runLife);
    if (!(starsTime < runTime)) return r;
    // Whole milliseconds below the replay's time, so the replay keeps two stars.
    r.threeStarTime = std::min(std::ceil(starsTime / 100.0) * 100.0, std::max(starsTime, std::ceil(runTime) - 1));
    r.threeStarLife = std::min(200.0, std::floor(starsLife / 10.0) * 10.0);
    r.twoStarTime = std::max(r.twoStarTime, r.threeStarTime);
    r.twoStarLife = std::min(r.twoStarLife, r.threeStarLife);
    return r;
}

std::string formatStarRules(const std::vector<StarRule>& rules) {
    std::string out;
    char line[160];
    for (const auto& r : rules) {
        std::snprintf(line, sizeof line, "        {%d, %.0f, %.0f, %.0f, %.0f},\n", r.level, r.twoStarTime,
                      r.twoStarLife, r.threeStarTime, r.threeStarLife);
        out += line;
    }
    return out;
}

double upgradePrice(Upgrade which, int tier) {
    // A player who wins every level once banks 3100: about half the six
    // upgrades (7700 in all).
    static const double engine[kTopTier + 1] = {0, 600, 1200, 2400};
    static const double wheels[kTopTier + 1] = {0, 500, 1000, 2000};
    if (tier < 1 || tier > kTopTier) return 0;
    return which == Upgrade::Engine ? engine[tier] : wheels[tier];
}

double wheelGrip(int tier) {
    static const double grip[kTopTier + 1] = {1, 1.5, 2, 3};
    return grip[std::clamp(tier, 0, kTopTier)];
}

bool Rewards::recordWin(int level, int starsWon, double gameTime) {
    if (level < 1 || level > kLevels) return false;
    stars[level] = std::max(stars[level], std::clamp(starsWon, 0, 3));
    const bool best = bestTime[level] <= 0 || gameTime < bestTime[level];
    if (best) bestTime[level] = std::clamp(gameTime, 1.0, kMaxTime);
    return best;
}

void Rewards::save(Store& store, double motorTier, double wheelsTier) const {
    for (int n = 1; n <= kLevels; ++n) {
        store.set(starsKey(n), stars[n]);
        store.set(bestTimeKey(n), bestTime[n]);
    }
    store.set(kMoneyKey, money);
    store.set(kMotorKey, motorTier);
    store.set(kWheelsKey, wheelsTier);
}

namespace {
/// A whole number in [lo, hi]: fractions are dropped, the rest clamped.
double wholeIn(double v, double lo, double hi) { return std::clamp(std::trunc(v), lo, hi); }

/// The stored value of `key` if it is a finite number.
std::optional<double> finite(const Store& store, const std::string& key) {
    auto v = store.get(key);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}
}  // namespace

std::string clampNote(const std::string& key, double stored, double taken) {
    return key + " " + formatStoredNumber(stored) + " read as " + formatStoredNumber(taken);
}

std::string formatStoredNumber(double v) {
    char text[40];
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", v);
        return text;
    }
    std::snprintf(text, sizeof text, "%.17g", v);
    // The shortest text that reads back as the same number.
    for (int digits = 1; digits <= 17; ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return text;
}

void Rewards::load(const Store& store, double& motorTier, double& wheelsTier, std::vector<std::string>* clamped) {
    // The file store drops values that are not finite numbers; what is left
    // may still be out of range, from a damaged file or an older build.
    auto take = [&](const std::string& key, double stored, double taken) {
        if (clamped && taken != stored) clamped->push_back(clampNote(key, stored, taken));
        return taken;
    };
    for (int n = 1; n <= kLevels; ++n) {
        if (auto v = finite(store, starsKey(n))) stars[n] = static_cast<int>(take(starsKey(n), *v, wholeIn(*v, 0, 3)));
        if (auto v = finite(store, bestTimeKey(n)))
            bestTime[n] = take(bestTimeKey(n), *v, *v > 0 ? std::min(*v, kMaxTime) : 0);
    }
    if (auto v = finite(store, kMoneyKey)) money = take(kMoneyKey, *v, wholeIn(*v, 0, kMaxMoney));
    if (auto v = finite(store, kMotorKey)) motorTier = take(kMotorKey, *v, wholeIn(*v, 0, kTopTier));
    if (auto v = finite(store, kWheelsKey)) wheelsTier = take(kWheelsKey, *v, wholeIn(*v, 0, kTopTier));
}

}  // namespace kb
