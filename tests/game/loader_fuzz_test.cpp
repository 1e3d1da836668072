// Seeded mutations of the shipped level and catalogue files. The loaders take
// a mutated file or refuse it with their own error (nothing else escapes, and
// nothing crashes), and a level they take builds and steps without tripping
// the physics engine or giving the truck a position that is not a number.
// KB_FUZZ_INPUTS sets how many inputs each test tries (CI runs the default).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "app/HeadlessGame.h"
#include "engine/Catalogue.h"
#include "engine/TextFile.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The variable counts only when atoi reads a number above zero from it; unset, zero, negative or
// non-numeric text gives byDefault.
int fuzzInputs(int byDefault) {
    const char* env = std::getenv("KB_FUZZ_INPUTS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : byDefault;
}

std::string fileText(const fs::path& p) {
    std::string text, error;
    if (!readTextFile(p.string(), text, error)) throw std::runtime_error(p.string() + ": " + error);
    return text;
}

/// Changes one to three places of a JSON tree, or a few bytes of its text.
class Mutator {
public:
    // Each input depends on every draw made before it, so one failing input is repeated by running
    // the test from the start with the same seed, not by starting at its index.
    explicit Mutator(uint32_t seed) : rng_(seed) {}

    // Takes the tree by value, so the caller's seed stays whole for later inputs. About one call
    // in ten damages the text and may break the syntax; the others edit the tree, so their output
    // still parses as JSON and reaches the checks behind the parser.
    std::string mutate(json doc) {
        if (pick(10) == 0) return mutateText(doc.dump());
        for (int n = 1 + pick(3); n > 0; --n) {
            // Collected anew in each round, because the round before may have erased, replaced or
            // reallocated nodes and left the old pointers dangling.
            std::vector<json*> nodes;
            collect(doc, nodes);
            mutateNode(*nodes[pick(static_cast<int>(nodes.size()))]);
        }
        return doc.dump();
    }

private:
    // Gives 0 to n - 1. n must be at least 1, since the distribution needs an ordered range;
    // callers test a container for empty first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // The node itself goes in before its children, so the list is never empty and the whole
    // document can be picked too.
    static void collect(json& j, std::vector<json*>& out) {
        out.push_back(&j);
        if (j.is_structured())
            for (auto& child : j) collect(child, out);
    }

    void mutateNode(json& j) {
        // All are finite, so they are written as numbers; JSON output would turn infinity into
        // null. 1e308 is beyond a float's range, 4294967296 is one past the largest 32-bit
        // unsigned value and -2147483649 one below the smallest signed one.
        static const double extremes[] = {0,   -1,  1e-300, 1e308, -1e308, 1e300,        3e6,           3.1e6,
                                          1e6, 1e5, 100.5,  1e4,   0.0005, 4294967296.0, -2147483649.0, 1e9};
        // A change that does not fit the node's type leaves it alone, except that case 0 falls
        // through to the type swap. An input can therefore come out unchanged.
        switch (pick(5)) {
            case 0:
                if (j.is_number()) {
                    j = extremes[pick(std::size(extremes))];
                    break;
                }
                [[fallthrough]];
            case 1: {
                const json others[] = {nullptr, "x", json::array(), json::object(), true, -7};
                j = others[pick(std::size(others))];
                break;
            }
            case 2:
                if (j.is_array() && !j.empty()) {
                    // Copied out first, since push_back may reallocate the array under a
                    // reference. The loop adds 1 to 60 copies: a pick of 0 still adds one.
                    const json copy = j[pick(static_cast<int>(j.size()))];
                    for (int k = pick(60); k >= 0; --k) j.push_back(copy);
                }
                break;
            case 3:
                if (j.is_object() && !j.empty()) {
                    auto it = j.begin();
                    std::advance(it, pick(static_cast<int>(j.size())));
                    j.erase(it);
                }
                break;
            default:
                // Wraps the node in a group of one. The new object is built in full before it is
                // assigned, so j can be part of its own replacement.
                if (j.is_object() && !j.contains("group")) j = json{{"group", json::array({j})}, {"scale", 40}};
                break;
        }
    }

    std::string mutateText(std::string text) {
        // Keeps 0 to size - 1 characters, so at least the last one is lost and the text may end up
        // empty.
        if (pick(2) == 0) return text.substr(0, static_cast<std::size_t>(pick(static_cast<int>(text.size()))));
        for (int n = 1 + pick(8); n > 0; --n)
            text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] ^= static_cast<char>(1 + pick(255));
        return text;
    }

    std::mt19937 rng_;
};

const fs::path kAssets = assetsFolder();

TEST(LoaderFuzz, MutatedLevelFilesAreTakenOrRefusedAndWhatIsTakenPlays) {
    Catalogue catalogue;
    catalogue.loadDirectory((kAssets / "catalogue").string());
    LevelStore levels;
    levels.loadDirectory((kAssets / "levels").string(), &catalogue);
    std::vector<json> seeds;
    // Input i uses seed i % 10, so the default 300 inputs try each level 30 times.
    for (int n = 1; n <= 10; ++n)
        seeds.push_back(json::parse(fileText(kAssets / "levels" / ("level" + std::to_string(n) + ".json"))));

    HeadlessGame::Setup setup;
    setup.soundFiles = false;
    HeadlessGame run(std::move(setup), catalogue, levels);
    auto& game = run.game;
    auto frame = [&] { run.tick(); };
    while (!game->titleScreen && run.tickCount() < 1000) frame();
    ASSERT_TRUE(game->titleScreen);

    Mutator mutator(20261224);
    int taken = 0;
    const int inputs = fuzzInputs(300);
    for (int i = 0; i < inputs; ++i) {
        const std::string text = mutator.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
        SCOPED_TRACE("input " + std::to_string(i) + ": " + text.substr(0, 200));
        catalogue.remove("Level1");
        try {
            levels.loadString(text, "fuzz.json", 1, &catalogue);
        } catch (const LevelError& e) {
            // rfind from position 0 is a prefix test: the error must open with the file name given
            // to loadString. Any other exception type leaves the test body and fails it.
            EXPECT_EQ(std::string(e.what()).rfind("fuzz.json: ", 0), 0u) << e.what();
            continue;
        }
        ++taken;
        game->initiateGame(1);
        for (int f = 0; f < 8; ++f) {
            frame();
            if (game->masina && game->masina->bodyB) {
                const b2Vec2 p = game->masina->bodyB->GetPosition();
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            }
        }
        game->resetLevel();
    }
    // Most mutations leave a playable level, so the building and stepping above ran often.
    EXPECT_GT(taken, inputs / 10);
}

TEST(LoaderFuzz, MutatedCatalogueFilesAreTakenOrRefusedAndWhatIsTakenBuilds) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"palette.json", "truck.json", "enemy.json", "props.json", "sounds.json", "shell.json"})
        files.emplace_back(name, fileText(kAssets / "catalogue" / name));
    Mutator mutator(77);
    const int inputs = fuzzInputs(300) / 3;
    for (int i = 0; i < inputs; ++i) {
        // Relies on the order of the list above: inputs 0, 1, 2 and 3 change truck, enemy, props
        // and truck again.
        const std::size_t target = 1 + static_cast<std::size_t>(i) % 3;  // truck, enemy, props
        const std::string text = mutator.mutate(json::parse(files[target].second));
        SCOPED_TRACE("input " + std::to_string(i) + " of " + files[target].first);
        // A new catalogue for each input, so nothing a refused one had already loaded reaches the
        // next.
        Catalogue catalogue;
        try {
            for (std::size_t f = 0; f < files.size(); ++f)
                catalogue.loadString(f == target ? text : files[f].second, files[f].first);
            catalogue.validate();
            checkBodyArt(catalogue);
        } catch (const AssetError&) {
            continue;
        } catch (const LevelError&) {
            continue;
        }
        // Outside the try block on purpose: once a catalogue is accepted, an exception while
        // building or measuring a symbol is a failure, not a refusal.
        for (const auto& name : catalogue.symbolNames()) {
            auto art = catalogue.create(name);
            (void)art->getBounds(nullptr);
        }
    }
}

}  // namespace
}  // namespace kb
