#pragma once
// The asset catalogue: symbols (screens, sprites, clips, templates) and
// sounds by linkage name, read from JSON text files in assets/catalogue/.
// create() builds a fresh instance tree of a symbol on every call.
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Display.h"

namespace kb {

/// What a catalogue file may hold (see docs/catalogue.md). Far above any real
/// art; below what overflows the stack, the physics engine's float maths or
/// the start-up time.
namespace catalogue_limits {
inline constexpr double kMaxCoordinate = 1e6;     ///< px, any position, size or radius
inline constexpr double kMaxScale = 1000;         ///< scale, sx, sy, either way
inline constexpr double kMaxRotation = 1e5;       ///< degrees, either way
inline constexpr double kMaxTextSize = 1000;      ///< px
inline constexpr int kMaxDepth = 32;              ///< groups inside groups
inline constexpr int kMaxItems = 50000;           ///< items in one symbol, nested ones included
inline constexpr std::size_t kMaxPoints = 20000;  ///< points of one shape
}  // namespace catalogue_limits

/// A catalogue problem: a file that cannot be read or parsed, a malformed
/// symbol, or a linkage name that does not exist. what() names the file and
/// line or the name.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Catalogue {
public:
    Catalogue();
    ~Catalogue();
    Catalogue(Catalogue&&) noexcept;
    Catalogue& operator=(Catalogue&&) noexcept;

    /// Loads every *.json file of a folder, in name order, then validate()s.
    /// Palettes of all the folder's files are read before any symbol, so a
    /// file may use colours of a file that sorts after it. On an error the
    /// catalogue is left as it was.
    void loadDirectory(const std::string& dir);
    /// loadString() of a file's text, named by its path.
    void loadFile(const std::string& path);
    /// Loads catalogue text; `source` names it in error messages. Colours must
    /// resolve against the palette loaded so far (including this text's).
    /// `use` references are checked by validate(), as the symbol may come in a
    /// later file. On an error the catalogue is left as it was.
    void loadString(const std::string& text, const std::string& source);
    /// loadString() of a document that is already parsed (a level file's
    /// graphics), as if it were written on one line: errors name line 1.
    void loadDocument(nlohmann::json document, const std::string& source);

    /// Throws AssetError when an instance names a symbol that does not exist
    /// or a symbol contains itself, naming the file and the symbol.
    void validate() const;

    bool has(const std::string& linkage) const;
    /// The file a symbol was read from ("" for an unknown name).
    std::string sourceOf(const std::string& linkage) const;
    /// Forgets a symbol (a level whose graphics were refused after loading).
    void remove(const std::string& linkage);
    /// A fresh instance of the symbol (always a Clip, see createClip). Its name
    /// is left empty. Throws AssetError("unknown linkage name 'X'") for an
    /// unknown linkage name.
    std::shared_ptr<Container> create(const std::string& linkage) const;
    /// create() as a clip; every symbol instance is a Clip with at least one frame.
    std::shared_ptr<Clip> createClip(const std::string& linkage) const;
    /// createClip(), or an empty clip when the symbol does not exist: for
    /// game objects that stay playable without their art.
    std::shared_ptr<Clip> createClipOrEmpty(const std::string& linkage) const;

    /// The file of a sound asset, relative to the catalogue's sound folder
    /// (throws AssetError for an unknown name).
    bool hasSound(const std::string& name) const;
    std::string soundFile(const std::string& name) const;
    std::vector<std::string> soundNames() const;
    std::vector<std::string> symbolNames() const;

    /// A named colour of the palette (throws AssetError when unknown).
    Color color(const std::string& name) const;

    /// Parses "#rrggbb", "#rrggbbaa" or a palette name.
    Color parseColor(const std::string& text) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// The outline of a rectangle with corners rounded to radius `r` (capped at
/// half the shorter side), clockwise from the top right, appended to `out`.
void roundedRectPoints(std::vector<Point>& out, double x, double y, double w, double h, double r);

}  // namespace kb
