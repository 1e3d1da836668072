// The phones' entry point. SDL's Android activity loads libmain.so and calls
// SDL_main; SDL's iOS app delegate calls it too: SDL.h renames main to
// SDL_main on both. There is no command line: a window covering the screen,
// the progress store in the app's own data folder, the assets from the app.
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/Options.h"
#include "app/Runner.h"

namespace {

namespace fs = std::filesystem;

/// Copies one file of the app's package out to `to`; false when it is not there.
bool copyOut(const std::string& from, const fs::path& to) {
    SDL_RWops* in = SDL_RWFromFile(from.c_str(), "rb");
    if (!in) return false;
    fs::create_directories(to.parent_path());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    char buffer[64 * 1024];
    size_t n = 0;
    while ((n = SDL_RWread(in, buffer, 1, sizeof buffer)) > 0) out.write(buffer, static_cast<std::streamsize>(n));
    SDL_RWclose(in);
    return static_cast<bool>(out);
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
    const fs::path target = fs::path(pref ? pref : ".") / "assets";
    SDL_free(pref);
    SDL_RWops* list = SDL_RWFromFile("assets/manifest.txt", "rb");
    if (!list) return target.string();
    std::string manifest(static_cast<size_t>(SDL_RWsize(list)), '\0');
    SDL_RWread(list, manifest.data(), 1, manifest.size());
    SDL_RWclose(list);
    // The manifest's first line names the build: a new build copies afresh.
    std::ifstream stamp(target / "manifest.txt", std::ios::binary);
    const std::string copied{std::istreambuf_iterator<char>(stamp), std::istreambuf_iterator<char>()};
    if (copied == manifest) return target.string();
    size_t start = manifest.find('\n') + 1;
    while (start > 0 && start < manifest.size()) {
        const size_t end = manifest.find('\n', start);
        const std::string file = manifest.substr(start, end - start);
        if (!file.empty() && !copyOut("assets/" + file, target / file))
            std::cerr << "krellbound: the app has no asset " << file << "\n";
        start = end == std::string::npos ? 0 : end + 1;
    }
    std::ofstream(target / "manifest.txt", std::ios::binary) << manifest;
    return target.string();
}

}  // namespace

int main(int, char*[]) {
    kb::Options options;
    options.device = std::string(SDL_GetPlatform()) == "iOS" ? "ios" : "android";
    options.assetsDir = assetsFolder();
    return kb::runGame(options);
}
