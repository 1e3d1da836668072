// The phones' entry point. SDL's Android activity loads libmain.so and calls
// SDL_main; on iOS SDL2main's main starts UIKit, whose app delegate calls it
// too: SDL.h renames main to SDL_main on both. There is no command line: a window covering the screen,
// the progress store in the app's own data folder, the assets from the app.
#include <SDL.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "app/AssetUnpack.h"
#include "app/Options.h"
#include "app/Runner.h"

namespace {

namespace fs = std::filesystem;

/// One file of the app's package through SDL's reader, which on Android
/// reads the APK's assets.
bool readPackaged(const std::string& path, std::string& bytes) {
    SDL_RWops* in = SDL_RWFromFile(path.c_str(), "rb");
    if (!in) return false;
    bytes.clear();
    char buffer[64 * 1024];
    size_t n = 0;
    while ((n = SDL_RWread(in, buffer, 1, sizeof buffer)) > 0) bytes.append(buffer, n);
    SDL_RWclose(in);
    return true;
}

/// Where the catalogue, the levels and the sounds are. iOS keeps the bundle's
/// files as files; an Android package keeps them inside the APK, where only
/// SDL's file reader sees them, so they are copied out once per build into the
/// app's own folder, following the list the build wrote (assets/manifest.txt).
std::string assetsFolder() {
    char* base = SDL_GetBasePath();
    std::string bundle = base ? std::string(base) + "assets" : "assets";
    SDL_free(base);
    if (std::string(SDL_GetPlatform()) != "Android") return bundle;

    char* pref = SDL_GetPrefPath("Krellbound", "Krellbound");
    const fs::path data = pref ? pref : ".";
    SDL_free(pref);
    // Copies an earlier build left at the package's own paths would be read
    // in place of the package's files (kb::unpackedAssetsFolder).
    std::error_code ec;
    fs::remove_all(data / "assets", ec);
    const fs::path target = kb::unpackedAssetsFolder(data);
    const kb::UnpackResult unpacked = kb::unpackAssets(readPackaged, target);
    for (const std::string& file : unpacked.missing)
        std::cerr << "krellbound: could not copy the app's asset " << file << "\n";
    return target.string();
}

}  // namespace

int main(int, char*[]) {
    kb::Options options;
    options.device = std::string(SDL_GetPlatform()) == "iOS" ? "ios" : "android";
    options.assetsDir = assetsFolder();
    return kb::runGame(options);
}
