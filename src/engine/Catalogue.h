#pragma once
// The asset catalogue: symbols (screens, sprites, clips, templates) and
// sounds by linkage name, read from JSON text files in assets/catalogue/.
// create() builds a fresh instance tree of a symbol on every call.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Display.h"

namespace kb {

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

    /// Loads every *.json file of a folder, in name order.
    void loadDirectory(const std::string& dir);
    void loadFile(const std::string& path);
    /// Loads catalogue text; `source` names it in error messages.
    void loadString(const std::string& text, const std::string& source);

    bool has(const std::string& linkage) const;
    /// A fresh instance of the symbol: a Clip when the symbol has frames, a
    /// Container otherwise. Its name is left empty. Throws AssetError for an
    /// unknown linkage name.
    std::shared_ptr<Container> create(const std::string& linkage) const;
    /// create() as a clip; every symbol instance is a Clip with at least one frame.
    std::shared_ptr<Clip> createClip(const std::string& linkage) const;

    /// The file of a sound asset, relative to the catalogue's sound folder.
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

}  // namespace kb
