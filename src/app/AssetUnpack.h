#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kb {

/// Reads one file of the app's package whole into `bytes`; false when the
/// package has no such file or it cannot be read.
using PackageReader = std::function<bool(const std::string& path, std::string& bytes)>;

struct UnpackResult {
    bool upToDate = false;             ///< the folder already held this build's files; nothing was read
    std::vector<std::string> missing;  ///< listed files that could not be copied (the manifest first, if it is one)
    bool complete() const { return missing.empty(); }
};

/// Copies the files the package lists in `assets/manifest.txt` (the build's
/// stamp on the first line, then one path a line, '/' between folders, all
/// under `assets/`) into `target`. A folder whose manifest is the package's
/// is left alone. Each file is written beside its place and renamed over it
/// once whole, so a copy cut short never leaves a shortened file; the
/// manifest goes last, and only when every file arrived, so an interrupted or
/// failed copy is done again at the next start.
UnpackResult unpackAssets(const PackageReader& read, const std::filesystem::path& target);

/// The folder inside the app's own data folder that the assets are copied to.
/// Not its `assets/`: for a relative path SDL's reader on Android tries the
/// app's internal storage (that same data folder) before the package, so
/// copies at the package's own paths would be read in place of a newer
/// package's files.
std::filesystem::path unpackedAssetsFolder(const std::filesystem::path& dataFolder);

}  // namespace kb
