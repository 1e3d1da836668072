// Copying the app's assets out of its package (Android keeps them inside the
// APK) into the app's own folder, once per build.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/AssetUnpack.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {
namespace fs = std::filesystem;

/// A package held in memory; it counts the files read and can refuse some.
struct FakePackage {
    std::map<std::string, std::string> files;
    std::map<std::string, bool> unreadable;
    int reads = 0;

    PackageReader reader() {
        return [this](const std::string& path, std::string& bytes) {
            ++reads;
            auto it = files.find(path);
            if (it == files.end() || unreadable[path]) return false;
            bytes = it->second;
            return true;
        };
    }
    void build(const std::string& stamp, const std::map<std::string, std::string>& assets) {
        files.clear();
        std::string manifest = "build " + stamp + "\n";
        for (const auto& [name, bytes] : assets) {
            files["assets/" + name] = bytes;
            manifest += name + "\n";
        }
        files["assets/manifest.txt"] = manifest;
    }
};

class AssetUnpack : public ::testing::Test {
protected:
    test::ScratchDir dir{"kb_unpack"};
    fs::path target = dir / "unpacked";
    FakePackage package;
    std::string read(const std::string& name) { return test::readWholeFile(target / name); }
};

TEST_F(AssetUnpack, CopiesEveryListedFileOnceABuild) {
    package.build("1", {{"catalogue/truck.json", "{\"wheels\": 4}"}, {"sounds/horn.wav", std::string("RIFF\0\1", 6)}});
    UnpackResult first = unpackAssets(package.reader(), target);
    EXPECT_TRUE(first.complete());
    EXPECT_FALSE(first.upToDate);
    EXPECT_EQ(read("catalogue/truck.json"), "{\"wheels\": 4}");
    EXPECT_EQ(read("sounds/horn.wav"), std::string("RIFF\0\1", 6));
    EXPECT_EQ(read("manifest.txt"), package.files["assets/manifest.txt"]);

    // The next start of the same build reads the manifest and nothing else.
    package.reads = 0;
    UnpackResult again = unpackAssets(package.reader(), target);
    EXPECT_TRUE(again.upToDate);
    EXPECT_EQ(package.reads, 1);

    // A new build replaces what changed.
    package.build("2", {{"catalogue/truck.json", "{\"wheels\": 6}"}, {"sounds/horn.wav", "RIFF"}});
    EXPECT_TRUE(unpackAssets(package.reader(), target).complete());
    EXPECT_EQ(read("catalogue/truck.json"), "{\"wheels\": 6}");
    EXPECT_EQ(read("manifest.txt"), package.files["assets/manifest.txt"]);
}

TEST_F(AssetUnpack, AFailedCopyKeepsTheOldFilesWholeAndIsDoneAgain) {
    package.build("1", {{"levels/level1.json", "old level"}, {"sounds/engine.wav", "old engine"}});
    ASSERT_TRUE(unpackAssets(package.reader(), target).complete());
    const std::string oldManifest = read("manifest.txt");

    // The new build's sound cannot be read this time (the app was stopped, the
    // package is being replaced): the copy already there stays as it was.
    package.build("2", {{"levels/level1.json", "new level"}, {"sounds/engine.wav", "new engine"}});
    package.unreadable["assets/sounds/engine.wav"] = true;
    UnpackResult cut = unpackAssets(package.reader(), target);
    EXPECT_EQ(cut.missing, std::vector<std::string>{"sounds/engine.wav"});
    EXPECT_EQ(read("sounds/engine.wav"), "old engine");
    EXPECT_FALSE(fs::exists(target / "sounds/engine.wav.part"));
    EXPECT_EQ(read("manifest.txt"), oldManifest) << "an incomplete copy must not count as done";

    package.unreadable.clear();
    UnpackResult next = unpackAssets(package.reader(), target);
    EXPECT_TRUE(next.complete());
    EXPECT_FALSE(next.upToDate);
    EXPECT_EQ(read("sounds/engine.wav"), "new engine");
    EXPECT_EQ(read("manifest.txt"), package.files["assets/manifest.txt"]);
}

// SDL's reader on Android looks in the app's data folder before the package
// for a relative path: after an update the copies must still be the new
// package's files, not the old copies read back.
TEST_F(AssetUnpack, AnUpdateIsReadFromThePackageWhereSdlLooksInTheDataFolderFirst) {
    const fs::path data = dir / "data";
    PackageReader sdlReader = [&](const std::string& path, std::string& bytes) {
        if (fs::exists(data / path)) {
            bytes = test::readWholeFile(data / path);
            return true;
        }
        return package.reader()(path, bytes);
    };
    const fs::path copies = unpackedAssetsFolder(data);
    package.build("1", {{"levels/level1.json", "first release"}});
    ASSERT_TRUE(unpackAssets(sdlReader, copies).complete());
    package.build("2", {{"levels/level1.json", "update"}});
    ASSERT_TRUE(unpackAssets(sdlReader, copies).complete());
    EXPECT_EQ(test::readWholeFile(copies / "levels/level1.json"), "update");
}

TEST_F(AssetUnpack, APackageWithoutManifestCopiesNothing) {
    UnpackResult result = unpackAssets(package.reader(), target);
    EXPECT_EQ(result.missing, std::vector<std::string>{"manifest.txt"});
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace kb
