// The game's own catalogue (assets/catalogue): every screen, HUD part, touch
// pad, prop and pickup that the code asks for exists with the children and
// frames it relies on, and what the player must reach lies on the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Catalogue.h"

namespace kb {
namespace {

constexpr double kStageW = 700;
constexpr double kStageH = 525;

class ArtCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cat_ = new Catalogue;
        cat_->loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
    }
    static void TearDownTestSuite() {
        delete cat_;
        cat_ = nullptr;
    }
    static const Catalogue& cat() { return *cat_; }

    // Walks a path of child names ("container/level3/lacat") from a root.
    static DisplayPtr childAt(const Container& root, const std::string& path) {
        const Container* at = &root;
        DisplayPtr found;
        size_t start = 0;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!at) return nullptr;
            found = at->getChildByName(part);
            if (!found) return nullptr;
            at = found->asContainer();
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return found;
    }

private:
    static Catalogue* cat_;
};

Catalogue* ArtCatalogue::cat_ = nullptr;

struct ChildCase {
    const char* linkage;
    std::string path;  ///< child names from the symbol's root, '/' between levels
    int frames;        ///< frames the child clip must have; 0 when it is not a clip the code steps
};

std::string caseName(const ChildCase& c) { return std::string(c.linkage) + "/" + c.path; }

const std::vector<ChildCase>& childCases() {
    static const std::vector<ChildCase> cases = [] {
        std::vector<ChildCase> v = {
            {"preloaderScreen_1", "loadingLogo", 0},
            {"preloaderScreen_1", "preloaderBar", 99},
            {"TitleScreen", "playTitle", 0},
            {"TitleScreen", "moreg", 0},
            {"Instructions", "playInstr", 0},
            {"Instructions", "moreg", 0},
            {"LevelSelect", "container", 0},
            {"LevelSelect", "playLevelSelect", 0},
            {"LevelSelect", "moreg", 0},
            {"Pauza", "resumeBtn", 0},
            {"Pauza", "menub", 0},
            {"ExitPopup", "yesBtn", 0},
            {"ExitPopup", "noBtn", 0},
            {"Win", "nextLevel", 0},
            {"Win", "moreg", 0},
            {"Win", "time", 0},
            {"Win", "score", 0},
            {"Lost", "restart", 0},
            {"Lost", "moreg", 0},
            {"Congratulations", "playAgain", 0},
            {"Congratulations", "moreg", 0},
            {"NoInternetScreen", "playMenuNoInternet", 0},
            {"Interfata", "moreg", 0},
            {"Interfata", "pauseBtn", 0},
            {"Interfata", "reset", 0},
            {"Interfata", "soundBtn", 2},
            {"Interfata", "level", 0},
            {"Interfata", "time", 0},
            {"Interfata", "life", 0},
            {"Interfata", "amo", 0},
            {"Interfata", "score", 0},
            {"Interfata", "baraViata", 20},
        };
        for (const char* pad : {"shoot", "accPedal", "backPedal", "upPedal", "downPedal", "sus", "jos"})
            v.push_back({"ScreenControl", pad, 2});
        for (int n = 1; n <= 10; ++n) {
            v.push_back({"LevelSelect", "container/level" + std::to_string(n), 10});
            v.push_back({"LevelSelect", "container/level" + std::to_string(n) + "/lacat", 0});
        }
        return v;
    }();
    return cases;
}

TEST_F(ArtCatalogue, EveryNamedChildTheGameUsesExistsWithItsFrames) {
    for (const auto& c : childCases()) {
        SCOPED_TRACE(caseName(c));
        ASSERT_TRUE(cat().has(c.linkage));
        auto root = cat().createClip(c.linkage);
        DisplayPtr child = childAt(*root, c.path);
        ASSERT_NE(child, nullptr) << "missing child";
        if (c.frames > 0) {
            auto clip = std::dynamic_pointer_cast<Clip>(child);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->totalFrames(), c.frames);
            EXPECT_FALSE(clip->isPlaying()) << "the code chooses the frame; it must not play by itself";
        }
    }
}

TEST_F(ArtCatalogue, TextFieldsAreTextsWideEnoughForTheirLongestValue) {
    struct TextCase {
        const char* linkage;
        const char* name;
        const char* longest;
    };
    const TextCase cases[] = {
        {"Win", "time", "Time: 00:12:34"},     {"Win", "score", "Money: 1200"},
        {"Interfata", "level", "LEVEL: 10"},   {"Interfata", "time", "TIME: 00:01:00"},
        {"Interfata", "life", "LIFE: 200"},    {"Interfata", "amo", "AMO: 30"},
        {"Interfata", "score", "MONEY: 1200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.linkage) + "/" + c.name);
        auto root = cat().createClip(c.linkage);
        auto field = std::dynamic_pointer_cast<TextField>(root->getChildByName(c.name));
        ASSERT_NE(field, nullptr) << "not a text field";
        TextField probe;
        probe.text = c.longest;
        probe.size = field->size;
        probe.font = field->font;
        EXPECT_GE(field->boxWidth, probe.estimatedTextWidth());
        if (std::string(c.linkage) == "Interfata") {
            EXPECT_EQ(field->font, FontFace::Plain) << "numbers use the plain face";
            EXPECT_GE(field->size, 20) << "readable on a phone";
        }
    }
}

// What the player reads or taps must be on the 700 x 525 stage, which every
// screen shape shows in full; the extra width beside it is not on every screen.
TEST_F(ArtCatalogue, ButtonsAndHudTextsLieOnTheStage) {
    for (const auto& c : childCases()) {
        std::string linkage = c.linkage;
        if (linkage == "ScreenControl" || c.path.find('/') != std::string::npos) continue;
        if (c.path == "preloaderBar" || c.path == "loadingLogo") continue;
        SCOPED_TRACE(caseName(c));
        auto root = cat().createClip(c.linkage);
        DisplayPtr child = childAt(*root, c.path);
        ASSERT_NE(child, nullptr);
        Rect b = child->getBounds(root.get());
        EXPECT_GT(b.width, 0);
        EXPECT_GT(b.height, 0);
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.width, kStageW);
        EXPECT_LE(b.y + b.height, kStageH);
    }
}

// A button that covers a text the game writes (the HUD's MONEY under the top
// right buttons), or another button, hides it and steals its taps.
TEST_F(ArtCatalogue, ButtonsOverlapNoOtherNamedPartOfTheirScreen) {
    static const std::set<std::string> kButtons = {
        "playTitle", "moreg",   "playInstr", "playLevelSelect",    "resumeBtn", "menub", "yesBtn",  "noBtn",
        "nextLevel", "restart", "playAgain", "playMenuNoInternet", "pauseBtn",  "reset", "soundBtn"};
    std::map<std::string, std::vector<std::string>> parts;
    for (const auto& c : childCases())
        if (c.path.find('/') == std::string::npos) parts[c.linkage].push_back(c.path);
    for (const auto& [linkage, names] : parts) {
        auto root = cat().createClip(linkage);
        for (const auto& button : names) {
            if (!kButtons.count(button)) continue;
            Rect b = root->getChildByName(button)->getBounds(root.get());
            for (const auto& other : names) {
                if (other == button) continue;
                Rect o = root->getChildByName(other)->getBounds(root.get());
                EXPECT_FALSE(b.intersects(o)) << linkage << ": " << button << " overlaps " << other;
            }
        }
    }
}

// The overlay is placed at y 525, so its pads sit above its origin; each pad
// keeps its distance to the nearer screen edge, so it must start on the stage.
TEST_F(ArtCatalogue, TouchPadsSitAboveTheOverlayOriginWithinTheStageWidth) {
    auto overlay = cat().createClip("ScreenControl");
    for (const char* pad : {"shoot", "accPedal", "backPedal", "upPedal", "downPedal", "sus", "jos"}) {
        SCOPED_TRACE(pad);
        auto p = std::dynamic_pointer_cast<Clip>(overlay->getChildByName(pad));
        ASSERT_NE(p, nullptr);
        for (int f = 1; f <= 2; ++f) {
            p->gotoAndStop(f);
            Rect b = p->getBounds(overlay.get());
            EXPECT_GE(b.width, 60);
            EXPECT_GE(b.height, 60);
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x + b.width, kStageW);
            EXPECT_LE(b.y + b.height, 0);
            EXPECT_GE(b.y, -kStageH / 2) << "pads stay in the lower half, under the thumbs";
        }
    }
    // Each thumb's pads keep to its own side of the screen.
    for (const char* pad : {"accPedal", "backPedal"})
        EXPECT_GE(overlay->getChildByName(pad)->getBounds(overlay.get()).x, 500) << pad;
    for (const char* pad : {"shoot", "upPedal", "downPedal", "sus", "jos"}) {
        Rect b = overlay->getChildByName(pad)->getBounds(overlay.get());
        EXPECT_LE(b.x + b.width, 320) << pad;
    }
    // No two pads overlap, so one finger presses one pad.
    std::vector<Rect> boxes;
    for (int i = 0; i < overlay->numChildren(); ++i)
        if (!overlay->getChildAt(i)->name.empty()) boxes.push_back(overlay->getChildAt(i)->getBounds(overlay.get()));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
}

TEST_F(ArtCatalogue, LevelButtonFrameNShowsTheNumberN) {
    auto screen = cat().createClip("LevelSelect");
    auto container = screen->child<Container>("container");
    ASSERT_NE(container, nullptr);
    for (int n = 1; n <= 10; ++n) {
        auto button = container->child<Clip>("level" + std::to_string(n));
        ASSERT_NE(button, nullptr) << n;
        for (int frame = 1; frame <= 10; ++frame) {
            button->gotoAndStop(frame);
            std::vector<std::string> shown;
            for (const auto& kid : button->children())
                if (auto t = std::dynamic_pointer_cast<TextField>(kid); t && kid->presentInParent())
                    shown.push_back(t->text);
            ASSERT_EQ(shown.size(), 1u) << "level" << n << " frame " << frame;
            EXPECT_EQ(shown[0], std::to_string(frame));
        }
    }
}

// Frame n of a bar is n / frames full: its drawn extent grows with the frame
// and the last frame is the whole track.
TEST_F(ArtCatalogue, BarsFillWithTheirFrames) {
    struct BarCase {
        const char* linkage;
        const char* name;
    };
    for (auto c : {BarCase{"Interfata", "baraViata"}, BarCase{"preloaderScreen_1", "preloaderBar"}}) {
        SCOPED_TRACE(c.name);
        auto root = cat().createClip(c.linkage);
        auto bar = root->child<Clip>(c.name);
        ASSERT_NE(bar, nullptr);
        // The fill is the one shape present on a single frame only.
        auto fillWidth = [&](int frame) {
            bar->gotoAndStop(frame);
            double w = -1;
            for (const auto& kid : bar->children())
                if (kid->frameFrom == frame && kid->frameTo == frame) w = kid->boundsInParent().width;
            return w;
        };
        Rect track = bar->getBounds(bar.get());
        double last = 0;
        for (int f = 1; f <= bar->totalFrames(); ++f) {
            double w = fillWidth(f);
            ASSERT_GT(w, 0) << "frame " << f << " has no fill";
            EXPECT_GE(w, last) << "frame " << f;
            last = w;
        }
        EXPECT_GT(fillWidth(bar->totalFrames()), 0.9 * track.width);
        EXPECT_LT(fillWidth(1), 0.25 * track.width);
    }
}

// Full-screen art must cover what a 19.5:9 phone shows beside the stage.
TEST_F(ArtCatalogue, FullScreenBackgroundsCoverWideScreens) {
    for (const char* linkage : {"preloaderScreen_1", "TitleScreen", "Instructions", "LevelSelect", "Pauza", "ExitPopup",
                                "Win", "Lost", "Congratulations", "NoInternetScreen"}) {
        SCOPED_TRACE(linkage);
        auto screen = cat().createClip(linkage);
        Rect b = screen->getBounds(screen.get());
        EXPECT_LE(b.x, -300);
        EXPECT_GE(b.x + b.width, 1000);
        EXPECT_LE(b.y, 0);
        EXPECT_GE(b.y + b.height, kStageH);
        EXPECT_EQ(b.y, 0) << "nothing above the top of the screen";
    }
}

// Marker sprites are resized to their marker and centred on their body; prop
// sprites built from level records hang from their top-left corner; "Box",
// "Key" and "bani" stand at their box centre.
TEST_F(ArtCatalogue, PropAndPickupOrigins) {
    struct OriginCase {
        const char* linkage;
        bool centred;
        double minW, minH;
    };
    const OriginCase cases[] = {
        {"platforma", true, 40, 10}, {"platformaDir12", true, 10, 40}, {"platformaDir22", true, 10, 40},
        {"viata", true, 20, 20},     {"bile", true, 20, 20},           {"Box", true, 20, 20},
        {"Key", true, 20, 8},        {"bani", true, 15, 15},           {"om", false, 60, 60},
        {"fruct", false, 60, 60},    {"salata", false, 60, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkage);
        auto s = cat().createClip(c.linkage);
        Rect b = s->getBounds(s.get());
        EXPECT_GE(b.width, c.minW);
        EXPECT_GE(b.height, c.minH);
        if (c.centred) {
            EXPECT_NEAR(b.x + b.width / 2, 0, 1.5);
            EXPECT_NEAR(b.y + b.height / 2, 0, 1.5);
        } else {
            EXPECT_NEAR(b.x, 0, 6);
            EXPECT_NEAR(b.y, 0, 6);
        }
    }
}

// The whole catalogue uses the palette's names (plus translucent tints): a
// spot check that the names other art is told to use are there.
TEST_F(ArtCatalogue, PaletteHasTheSharedNames) {
    for (const char* name :
         {"sky-top",      "sky-bottom", "hills-far", "hills-mid", "hills-near",    "terrain-top", "terrain-fill",
          "terrain-dark", "accent",     "enemy",     "ui-panel",  "ui-panel-dark", "btn-green",   "btn-yellow",
          "btn-red",      "text",       "outline",   "shadow",    "life",          "ammo",        "money",
          "sky-dusk-top", "sand",       "snow",      "rock",      "lava",          "water",       "grass"}) {
        EXPECT_NO_THROW(cat().color(name)) << name;
    }
    EXPECT_LT(cat().color("shadow").a, 255) << "shadows are translucent";
}

}  // namespace
}  // namespace kb
