#pragma once
// What a player earns and keeps: stars and best times per level, the money
// banked from won levels, and the garage's engine and wheel tiers.
#include <array>
#include <string>
#include <vector>

namespace kb {

class Store;

/// The star thresholds of one level. A win earns one star; two when it took
/// at most `twoStarTime` ms and ended with at least `twoStarLife`; three when
/// it also took at most `threeStarTime` ms with at least `threeStarLife`.
struct StarRule {
    int level = 0;
    double twoStarTime = 0;
    double twoStarLife = 0;
    double threeStarTime = 0;
    double threeStarLife = 0;
};

/// The game's star thresholds, one rule per level (levels 1 to 10).
const std::vector<StarRule>& starRules();

/// Stars (1 to 3) of a win of `level` in `gameTime` ms with `life` left.
/// A level without a rule gives one star.
int starsFor(int level, double gameTime, double life, const std::vector<StarRule>& rules = starRules());

/// Thresholds for a level from a recorded winning run: that run earns two
/// stars; three take a run about a tenth faster that keeps as much life
/// (in tens, up to a full tank of 200). For a level without a three-star run.
StarRule deriveStarRule(int level, double runTime, double runLife);

/// Thresholds for a level from two recorded wins: the replay (`runTime`,
/// `runLife`) earns two stars as above, and the faster three-star run
/// (`starsTime`, `starsLife`) earns three: its time rounded up to a tenth of
/// a second (but below the replay's) and its life rounded down to tens. The
/// two-star limits are never stricter than the three-star ones. A three-star
/// run no faster than the replay proves nothing: the one-run rule is given.
StarRule deriveStarRule(int level, double runTime, double runLife, double starsTime, double starsLife);

/// The rules as the C++ table rows of starRules(), one line each.
std::string formatStarRules(const std::vector<StarRule>& rules);

/// Garage upgrades. Tier 0 is the stock truck; the top tier is 3.
enum class Upgrade { Engine, Wheels };
constexpr int kTopTier = 3;

/// The price of taking `which` from tier `tier - 1` to `tier` (1 to 3).
double upgradePrice(Upgrade which, int tier);

/// How much better each wheel tier grips: the tyres' friction is multiplied
/// by this (1 at tier 0).
double wheelGrip(int tier);

/// A stored number as short as it reads back the same ("11", "1e+15", "2.5").
std::string formatStoredNumber(double v);
/// "key stored read as taken", for a stored value that was clamped.
std::string clampNote(const std::string& key, double stored, double taken);

/// Progress beyond the level numbers, kept in the progress store.
struct Rewards {
    static constexpr int kLevels = 10;
    /// The most stars won on each level, 0 to 3 (index = level number).
    std::array<int, kLevels + 1> stars{};
    /// The fastest win of each level in ms; 0 while it has not been won.
    std::array<double, kLevels + 1> bestTime{};
    /// Money banked from the win screens, less what the garage spent.
    double money = 0;

    /// The most money the store keeps (anything above reads as this).
    static constexpr double kMaxMoney = 999999999;
    /// The longest best time kept, ms (a day).
    static constexpr double kMaxTime = 86400000;

    static std::string starsKey(int level) { return "stars" + std::to_string(level); }
    static std::string bestTimeKey(int level) { return "bestTime" + std::to_string(level); }
    static constexpr const char* kMoneyKey = "money";
    static constexpr const char* kMotorKey = "currentMotor";
    static constexpr const char* kWheelsKey = "currentWheels";

    /// Records a win; returns whether its time is a new best for the level.
    bool recordWin(int level, int starsWon, double gameTime);

    /// Writes every value to `store` (the caller flushes).
    void save(Store& store, double motorTier, double wheelsTier) const;
    /// Reads what `store` holds, clamping values out of range; absent values
    /// keep what is set. The tiers are read into `motorTier`, `wheelsTier`.
    /// Each value clamped adds "key stored read as taken" to `clamped`.
    void load(const Store& store, double& motorTier, double& wheelsTier, std::vector<std::string>* clamped = nullptr);
};

}  // namespace kb
