/*
 * Copies a package's listed assets into a folder on disk, unless the manifest already there is
 * byte for byte the package's. The local manifest serves as the mark of a finished copy, so it is
 * compared first and written last. One file that fails does not stop the others; its name goes
 * into the result.
 */
#include "app/AssetUnpack.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace kb {

namespace fs = std::filesystem;

namespace {

std::string readLocal(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes `bytes` to `path` through a file beside it, renamed over `path` once whole.
bool writeWhole(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the test below also catches a disk that fills
        // at the very end.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return false;
        }
    }
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

}  // namespace

UnpackResult unpackAssets(const PackageReader& read, const fs::path& target) {
    UnpackResult result;
    std::string manifest;
    if (!read("assets/manifest.txt", manifest)) {
        result.missing.push_back("manifest.txt");
        return result;
    }
    // A manifest that is not there yet reads as an empty string, so a first start goes on to copy.
    if (readLocal(target / "manifest.txt") == manifest) {
        result.upToDate = true;
        return result;
    }
    std::istringstream lines(manifest);
    std::string file;
    std::getline(lines, file);  // the build's stamp
    while (std::getline(lines, file)) {
        if (!file.empty() && file.back() == '\r') file.pop_back();
        if (file.empty()) continue;
        std::string bytes;
        // A file the package cannot give is never written, so an older copy of it stays as it was.
        if (!read("assets/" + file, bytes) || !writeWhole(target / fs::path(file), bytes))
            result.missing.push_back(file);
    }
    if (result.complete() && !writeWhole(target / "manifest.txt", manifest)) result.missing.push_back("manifest.txt");
    return result;
}

fs::path unpackedAssetsFolder(const fs::path& dataFolder) { return dataFolder / "unpacked-assets"; }

}  // namespace kb
