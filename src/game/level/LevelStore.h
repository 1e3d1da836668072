#pragma once
// The level tables: for each level one list of level records, each record an
// oriented rectangle with a kind tag. Loaded from the level files in
// assets/levels/ (one JSON file a level, which also carries the level's
// graphics symbol), or from a single file given on the command line.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

class Catalogue;

/// What a level file may hold (see docs/levels.md, "Limits"). Far above any
/// real level (the shipped ones use a few hundred records and at most ten
/// turrets), and low enough that the largest level they allow still starts in
/// a few seconds and steps within a frame.
namespace level_limits {
inline constexpr double kMaxPosition = 1e5;            ///< m, a record's centre either way
inline constexpr double kMinHalfSize = 0.001;          ///< m, a record's half-extents
inline constexpr double kMaxHalfSize = 1e4;            ///< m
inline constexpr double kMaxRotation = 100;            ///< rad, either way
inline constexpr std::size_t kMaxRecords = 10000;      ///< records in one level
inline constexpr std::size_t kMaxMovingRecords = 200;  ///< of them props and dynamic boxes
/// Pairs of records whose boxes overlap. Stacked records are what make the
/// physics engine slow (every pair it must look at is a contact), so the
/// level may pile them only so high: about 240 records in one place.
inline constexpr std::size_t kMaxOverlappingPairs = 30000;
inline constexpr double kMaxArtPosition = 3e6;  ///< px, a child of the level graphics
inline constexpr double kMaxArtSize = 3e6;      ///< px, the graphics and any child's width or height
inline constexpr double kMinArtHeight = 1;      ///< px, the level graphics (the level is scaled by it)
inline constexpr int kMaxTurrets = 100;
inline constexpr int kMaxPlatforms = 100;  ///< moving platforms and their direction markers each
inline constexpr int kMaxPickups = 100;
}  // namespace level_limits

/// One oriented rectangle of a level table. Sizes are half-extents in metres;
/// `rotation` is the rectangle's angle less pi/2 (see docs/levels.md).
struct LevelRecord {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;
    std::string type = "rectangle";
    std::string name;
    std::optional<bool> sensor;
    int bodyType = 0;
    std::optional<bool> showLast;
    std::optional<double> f;
    std::optional<double> d;
    std::optional<double> rest;
};

using LevelList = std::vector<LevelRecord>;

/// A level file that cannot be used; what() names the file, the record and the field.
class LevelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Checks the sprites whose sizes become physics bodies (the truck, its
/// wheels and shells, turrets, props, platforms) against the art limits, so a
/// catalogue edit cannot hand the physics engine a body it would abort on.
/// Throws LevelError naming the file, the symbol, the measure and the limit.
void checkBodyArt(const Catalogue& catalogue);

class LevelStore {
public:
    /// The list of level n itself for a level the store holds (read in full
    /// first if it was only opened); for any other number a new empty list.
    const LevelList& getLevel(unsigned n) const;
    bool hasLevel(unsigned n) const;
    unsigned highestLevel() const;

    /// Loads every levelN.json of a folder: the records into this store, the
    /// graphics symbol "LevelN" into the catalogue (when one is given). The
    /// level numbered `except` is passed over, for a level file that takes
    /// its place (`--level-file`).
    void loadDirectory(const std::string& dir, Catalogue* catalogue, unsigned except = 0);
    /// As loadDirectory, but a file that passes a quick look (readable,
    /// well-formed JSON, one object with a "records" list and a "graphics"
    /// object and nothing else) is read in full only when its level is first
    /// wanted (prepare, getLevel): a run pays for the levels it plays. A file
    /// the quick look has any doubt about is read in full at once, so a
    /// broken file stops the start with the same message as loadDirectory.
    /// `catalogue` (when given) must outlive the store.
    void openDirectory(const std::string& dir, Catalogue* catalogue, unsigned except = 0);
    /// Reads level n in full if it was only opened; throws LevelError for a
    /// fault found then (the level stays unread).
    void prepare(unsigned n) const;
    /// Loads one level file as level n (its graphics become "Level<n>").
    void loadFile(const std::string& path, unsigned n, Catalogue* catalogue);
    /// Parses level-file text; `source` names it in error messages.
    void loadString(const std::string& text, const std::string& source, unsigned n, Catalogue* catalogue);
    /// Replaces (or adds) level n's table.
    void setLevel(unsigned n, LevelList records);

private:
    /// A level file opened but not yet read in full.
    struct Waiting {
        std::string path;
        std::string text;
        Catalogue* catalogue = nullptr;
    };
    /// The level files of a folder, by number, without `except`.
    static std::vector<std::pair<unsigned, std::string>> levelFiles(const std::string& dir, unsigned except);
    /// Reads a level file's text in full as level n: loadString's work.
    void read(const std::string& text, const std::string& source, unsigned n, Catalogue* catalogue) const;

    // Filled in by prepare() on a const store: reading a level the first time
    // it is wanted changes what the store holds, not what it offers.
    mutable std::map<unsigned, LevelList> levels_;
    mutable std::map<unsigned, Waiting> waiting_;
    LevelList empty_;
};

}  // namespace kb
