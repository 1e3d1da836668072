// The asset catalogue: reading the text format, building instance trees,
// and the errors that stop start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Catalogue.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Shared input for the fixture below. It uses nine item kinds (rect, circle, ellipse, poly, line,
// arc, text, use, group) and the tests read exact values back from it, so changing a size, a frame
// range or the order of the items breaks expectations further down.
const char* kGood = R"({
  "palette": { "ink": "#1d2440", "sun": "#ffcc00", "glass": "#ffffff80" },
  "symbols": {
    "PadButton": { "frames": 2, "items": [
      {"rect": [0, 0, 60, 30], "r": 8, "fill": "sun", "stroke": "ink"},
      {"circle": [30, 15, 10], "fill": "ink"},
      {"rect": [0, 0, 60, 30], "fill": "#ff0000", "at": 2},
      {"text": "GO", "name": "label", "x": 5, "y": 2, "w": 50, "size": 16, "font": "plain",
       "align": "center", "color": "glass", "outline": "ink", "ow": 3}
    ]},
    "Screen": { "items": [
      {"rect": [0, 0, 700, 525], "grad": ["sun", "ink"]},
      {"use": "PadButton", "name": "accPedal", "x": 600, "y": 400, "w": 90, "h": 90, "rotation": 0},
      {"use": "PadButton", "name": "brake", "x": 10, "y": 400, "scale": 2, "visible": false},
      {"group": [
         {"poly": [0, 0, 10, 0, 5, 8], "fill": "ink", "name": "tip"},
         {"line": [0, 0, 20, 0], "stroke": "ink", "sw": 2},
         {"arc": [0, 0, 5, 0, 90], "stroke": "ink"}
       ], "name": "tun", "x": 40, "y": -12, "frames": 2, "autoplay": true},
      {"rect": [0, 0, 10, 10], "name": "marker", "rotation": 30, "at": [1, 1]}
    ]},
    "explosion": { "frames": 11, "autoplay": true, "items": [
      {"ellipse": [0, 0, 30, 20], "fill": "sun", "at": [1, 5]},
      {"ellipse": [0, 0, 40, 30], "fill": "sun", "alpha": 0.5, "at": [6, 11]}
    ]}
  },
  "sounds": { "Music": "music.wav", "explode": "explode.wav" }
})";

// Starts each test with a freshly loaded and checked catalogue. Loading and validating are
// separate steps: loadString takes a text whose symbols refer to each other, and validate then
// checks those references across everything loaded.
class GoodCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        cat.loadString(kGood, "good.json");
        cat.validate();
    }
    Catalogue cat;
};

TEST_F(GoodCatalogue, NamesSoundsAndColours) {
    // ElementsAre also pins the order. Here file order and byte order agree (capitals sort before
    // small letters), so this line alone does not tell the two apart.
    EXPECT_THAT(cat.symbolNames(), ElementsAre("PadButton", "Screen", "explosion"));
    EXPECT_THAT(cat.soundNames(), ElementsAre("Music", "explode"));
    EXPECT_EQ(cat.soundFile("Music"), "music.wav");
    EXPECT_TRUE(cat.hasSound("explode"));
    EXPECT_FALSE(cat.hasSound("nope"));
    // Asking whether a sound exists gives a plain false, while asking for the file of an unknown
    // one throws. A caller that can do without the sound has to ask hasSound first.
    EXPECT_THROW(cat.soundFile("nope"), AssetError);
    EXPECT_EQ(cat.color("ink"), (Color{0x1d, 0x24, 0x40, 255}));
    // parseColor takes a palette name as well as a hex text. Eight digits carry alpha last, so
    // #ffffff80 gives alpha 0x80; with six digits alpha is 255.
    EXPECT_EQ(cat.parseColor("glass"), (Color{255, 255, 255, 0x80}));
    EXPECT_EQ(cat.parseColor("#0A0b0C"), (Color{10, 11, 12, 255}));
    // In order: five digits, a sixth character that is not hex, a name missing from the palette,
    // an empty text, and a hash with nothing after it. The empty text must be refused too, not
    // read as some default colour.
    for (const char* bad : {"#12345", "#12345g", "blue", "", "#"}) EXPECT_THROW(cat.parseColor(bad), AssetError) << bad;
    EXPECT_THROW(cat.color("sky"), AssetError);
}

TEST_F(GoodCatalogue, InstanceTreeHasNamedChildrenFramesAndPlacement) {
    auto screen = cat.createClip("Screen");
    EXPECT_EQ(screen->name, "");
    // Screen gives neither frames nor autoplay, so this line and the next pin the defaults: one
    // frame, standing still.
    EXPECT_EQ(screen->totalFrames(), 1);
    EXPECT_FALSE(screen->isPlaying());

    auto pedal = screen->child<Clip>("accPedal");
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->totalFrames(), 2);
    EXPECT_DOUBLE_EQ(pedal->x, 600);
    // The target size is turned into scale factors from the content's own size. PadButton measures
    // 60 by 30, so w 90 gives 90 / 60 = 1.5 and h 90 gives 90 / 30 = 3, the two factors checked
    // below. The axes are scaled independently, so the proportions may change.
    EXPECT_NEAR(pedal->width(), 90, 1e-9) << "w applied last, by scaling";
    EXPECT_NEAR(pedal->height(), 90, 1e-9);
    EXPECT_NEAR(pedal->scaleX, 1.5, 1e-9);
    EXPECT_NEAR(pedal->scaleY, 3, 1e-9);

    // Children are fetched by name and type together. The label sits inside the used symbol, so it
    // is reached through the pedal and not directly from the screen.
    auto label = pedal->child<TextField>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "GO");
    EXPECT_EQ(label->font, FontFace::Plain);
    EXPECT_EQ(label->align, TextAlign::Center);
    EXPECT_EQ(label->boxWidth, 50);
    EXPECT_EQ(label->color, (Color{255, 255, 255, 0x80}));
    EXPECT_EQ(label->outlineWidth, 3);

    auto brake = screen->child<Clip>("brake");
    EXPECT_FALSE(brake->visible);
    // The item's scale of 2 doubles the 60 wide button to 120. Being invisible does not take away
    // its size.
    EXPECT_DOUBLE_EQ(brake->width(), 120);

    auto tun = screen->child<Clip>("tun");
    // A group with frames becomes a clip of its own, with its own timeline and autoplay flag, just
    // like a used symbol.
    ASSERT_NE(tun, nullptr);
    EXPECT_EQ(tun->totalFrames(), 2);
    EXPECT_TRUE(tun->isPlaying());
    // The poly has a name, so it stays a separate shape that code can look up. The unnamed line
    // and arc beside it need no such handle.
    EXPECT_NE(tun->child<Shape>("tip"), nullptr);
    // child looks among direct children, findDescendant goes deeper. Both must return the very
    // same object, not an equal copy.
    EXPECT_EQ(screen->findDescendant("tip"), tun->child<Shape>("tip"));

    auto marker = screen->child<Shape>("marker");
    EXPECT_NEAR(marker->rotation(), 30, 1e-12);
    // A pair in "at" is the first and last frame, both included, so [1, 1] means frame 1 alone.
    // The default clip length of one frame is enough for it.
    EXPECT_EQ(marker->frameFrom, 1);
    EXPECT_EQ(marker->frameTo, 1);
    EXPECT_TRUE(cat.createClip("explosion")->isPlaying());
}

// Merging keeps the number of display objects low, but only shapes with the same frame range may
// share a layer, since a layer appears and disappears as a whole. Named items stay out of it
// because code must be able to find them.
TEST_F(GoodCatalogue, UnnamedShapesMergeIntoLayersByFrames) {
    auto pad = cat.createClip("PadButton");
    // Layer for all frames (rounded rect + circle), layer for frame 2, the label.
    ASSERT_EQ(pad->numChildren(), 3);
    // The layers keep the drawing order: the one for all frames lies at the bottom with two paths,
    // the rounded rect first and the circle second. The red rect of frame 2 comes above it, then
    // the label.
    auto base = std::dynamic_pointer_cast<Shape>(pad->getChildAt(0));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->paths.size(), 2u);
    const Path& rounded = base->paths[0];
    EXPECT_TRUE(rounded.filled);
    EXPECT_EQ(rounded.fill, cat.color("sun"));
    // The rect names a stroke colour but no "sw", so the width falls back to 3.
    EXPECT_EQ(rounded.strokeWidth, 3) << "default stroke width";
    // More than 16 points means more than four for a corner on average. A plain rect would have
    // just its four corners.
    EXPECT_GT(rounded.points.size(), 16u) << "corners are tessellated";
    // A single number in "at" is a one-frame range, so this layer starts on frame 2.
    EXPECT_EQ(pad->getChildAt(1)->frameFrom, 2);
    // Exactly 60, although the outline is 3 wide: bounds come from the points and leave the stroke
    // out. The circle (x 20 to 40) and the label box (x 5 to 55) lie inside the rect and add
    // nothing.
    EXPECT_DOUBLE_EQ(pad->width(), 60);
    EXPECT_DOUBLE_EQ(pad->height(), 30);

    auto screen = cat.createClip("Screen");
    auto backdrop = std::dynamic_pointer_cast<Shape>(screen->getChildAt(0));
    ASSERT_NE(backdrop, nullptr);
    // "grad" lists two colours, sun then ink. The second one lands in fill2.
    EXPECT_TRUE(backdrop->paths[0].gradient);
    EXPECT_EQ(backdrop->paths[0].fill2, cat.color("ink"));
}

TEST_F(GoodCatalogue, CurvesAreSmoothAndStayOnTheirRadius) {
    // The point count grows with the outline but is held between 16 and 128. Radius 20 has a
    // circumference of about 126, so one point per 2 px gives about 63. Radius 1 would give 3 and
    // is raised to 16; radius 5000 would give over 15000 and is cut to 128. The 40 by 10 ellipse
    // must get at least 100 points, which fits its larger radius (about 126) but not its true
    // perimeter (about 86).
    struct Case {
        std::string json;
        size_t minPoints, maxPoints;
        double cx, cy, rx, ry;
    } cases[] = {
        {R"({"circle": [0, 0, 1]})", 16, 16, 0, 0, 1, 1},             // tiny: the minimum
        {R"({"circle": [5, 5, 20]})", 60, 70, 5, 5, 20, 20},          // about one per 2 px
        {R"({"circle": [0, 0, 5000]})", 128, 128, 0, 0, 5000, 5000},  // huge: the maximum
        {R"({"ellipse": [0, 0, 40, 10]})", 100, 140, 0, 0, 40, 10},
    };
    for (const auto& c : cases) {
        // A new catalogue for every case, because each text defines a symbol S and a second
        // definition of the same name is an error.
        Catalogue one;
        one.loadString(R"({"symbols": {"S": {"items": [)" + c.json + "]}}}", "curves.json");
        auto shape = std::dynamic_pointer_cast<Shape>(one.createClip("S")->getChildAt(0));
        ASSERT_NE(shape, nullptr);
        const auto& pts = shape->paths[0].points;
        EXPECT_GE(pts.size(), c.minPoints) << c.json;
        EXPECT_LE(pts.size(), c.maxPoints) << c.json;
        for (const auto& p : pts) {
            // Moves the point to the centre and divides by the radii, which turns circle and
            // ellipse alike into the unit circle. Then u * u + v * v must be 1 for a point on the
            // curve.
            double u = (p.x - c.cx) / c.rx, v = (p.y - c.cy) / c.ry;
            EXPECT_NEAR(u * u + v * v, 1, 1e-9) << c.json;
        }
        // Points on the curve alone would not guarantee this. The width reaches 2 * rx only if
        // there are points exactly at the leftmost and rightmost ends, so the spacing must hit
        // both.
        EXPECT_NEAR(shape->width(), 2 * c.rx, 1e-9) << c.json;
    }
}

// Symbols are templates. If two trees shared a child, moving or removing it on one screen would
// change the other, so the test edits one tree in three ways and looks at its twin.
TEST_F(GoodCatalogue, EveryCreateIsAFreshTree) {
    auto a = cat.createClip("Screen");
    auto b = cat.createClip("Screen");
    ASSERT_NE(a, b);
    auto pa = a->child<Clip>("accPedal");
    auto pb = b->child<Clip>("accPedal");
    ASSERT_NE(pa, pb);
    pa->x = 1;
    pa->gotoAndStop(2);
    a->removeChild(*pa);
    EXPECT_EQ(pb->x, 600);
    EXPECT_EQ(pb->currentFrame(), 1);
    // Compared with b, since a has just lost a child. The new tree must also be unaffected by that
    // removal, which shows that the stored definition was not edited.
    EXPECT_EQ(cat.createClip("Screen")->numChildren(), b->numChildren());
}

TEST_F(GoodCatalogue, UnknownLinkageNameIsNamed) {
    // A try block instead of EXPECT_THROW, because the text of the error matters here. FAIL stops
    // the test if nothing is thrown.
    try {
        cat.create("TitleScreen");
        FAIL();
    } catch (const AssetError& e) {
        EXPECT_STREQ(e.what(), "unknown linkage name 'TitleScreen'");
    }
    EXPECT_FALSE(cat.has("TitleScreen"));
    EXPECT_TRUE(cat.has("Screen"));
}

// Each bad text and what its message must contain.
struct BadCase {
    // Label of the case, printed when an expectation fails. It is no part of the input.
    const char* what;
    std::string text;
    // Pieces that must all occur in the message, in whatever order. The wording between them is
    // left free.
    std::vector<std::string> message;
};

// Runs both steps that can reject a text and returns the message of whichever does. The default
// source name is the "bad.json" that the cases look for. A text that is wrongly accepted yields
// "(no error)", which matches none of the expected pieces. An exception of another type passes
// through and fails the test.
std::string errorOf(const std::string& text, const std::string& source = "bad.json") {
    Catalogue c;
    try {
        c.loadString(text, source);
        c.validate();
    } catch (const AssetError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(CatalogueErrorTest, EveryFaultNamesFileLineAndSymbol) {
    const BadCase cases[] = {
        {"syntax",
         "{\n  \"symbols\": {\n    \"A\": { \"frames\": 2,, }\n  }\n}",
         {"bad.json: line 3, column 24: ", "syntax error"}},
        {"truncated", "{\"symbols\": {", {"bad.json: line 1, column 14", "end of input"}},
        {"error at a line start", "{\n}}", {"bad.json: line 2, column 2: "}},
        {"not an object", "[1, 2]", {"bad.json", "one JSON object"}},
        {"unknown top key", "{\n\"symbol\": {}}", {"bad.json: line 2", "unknown key 'symbol'"}},
        {"unknown symbol key",
         "{\"symbols\": {\n\n \"Btn\": {\"frame\": 2}}}",
         {"bad.json: symbol 'Btn' (line 3)", "unknown key 'frame'"}},
        {"unknown item key",
         "{\"symbols\": {\"Btn\": {\"items\": [{\"rect\": [0,0,1,1], \"colour\": \"#fff\"}]}}}",
         {"symbol 'Btn' (line 1)", "unknown key 'colour'"}},
        {"symbol after others, a quote in a text",
         "{\"palette\": {\"Btn\": \"#ffffff\"},\n\"symbols\": {\n\"A\": {\"items\": [{\"text\": \"say \\\"Btn\\\": "
         "no\"}]},\n"
         "\"Btn\": {\"frame\": 2}}}",
         {"bad.json: symbol 'Btn' (line 4)", "unknown key 'frame'"}},
        {"symbol named with an escape (no line found for it)",
         "{\"symbols\": {\n\n\"B\\u0074n\": {\"frame\": 2}}}",
         {"bad.json: symbol 'Btn': unknown key 'frame'"}},
        {"unknown item kind",
         "{\"symbols\": {\"Btn\": {\"items\": [{\"star\": [0,0,1]}]}}}",
         {"symbol 'Btn'", "unknown item kind"}},
        {"two kinds",
         "{\"symbols\": {\"Btn\": {\"items\": [{\"rect\": [0,0,1,1], \"circle\": [0,0,1]}]}}}",
         {"symbol 'Btn'", "both 'rect' and 'circle'"}},
        {"bad hex colour",
         "{\"symbols\": {\"Btn\": {\"items\": [{\"rect\": [0,0,1,1], \"fill\": \"#12zz45\"}]}}}",
         {"symbol 'Btn'", "bad colour '#12zz45'"}},
        {"unknown palette name",
         "{\"symbols\": {\"Btn\": {\"items\": [{\"text\": \"x\", \"color\": \"skyy\"}]}}}",
         {"symbol 'Btn'", "bad colour 'skyy'"}},
        {"bad palette entry", "{\"palette\": {\n \"sky\": \"blue\"}}", {"bad.json: line 2", "'sky'"}},
        {"same name twice",
         "{\"symbols\": {\n \"A\": {},\n \"A\": {}}}",
         {"bad.json: line 3", "linkage name 'A' defined twice"}},
        {"duplicate item key",
         "{\"symbols\": {\"A\": {\"items\": [{\"rect\": [0,0,1,1],\n \"x\": 1, \"x\": 2}]}}}",
         {"bad.json: line 2", "duplicate key 'x'"}},
        {"duplicate key after the same key in other objects",
         "{\"symbols\": {\"A\": {\"items\": [{\"x\": 1,\n\"rect\": [0,0,1,1]}, {\"x\": 1,\n \"x\": 2}]},\n"
         "\"B\": {\"items\": [{\"x\": 1, \"x\": 2}]}}}",
         {"bad.json: line 3", "duplicate key 'x'"}},
        {"wrong type",
         "{\"symbols\": {\"A\": {\"items\": [{\"rect\": [0,0,1,1], \"x\": \"1\"}]}}}",
         {"symbol 'A'", "'x' must be a number"}},
        {"short rect", "{\"symbols\": {\"A\": {\"items\": [{\"rect\": [0,0,1]}]}}}", {"symbol 'A'", "'rect'"}},
        {"odd poly", "{\"symbols\": {\"A\": {\"items\": [{\"poly\": [0,0,1,1,2]}]}}}", {"symbol 'A'", "'poly'"}},
        {"filled line",
         "{\"symbols\": {\"A\": {\"items\": [{\"line\": [0,0,1,1], \"fill\": \"#000000\"}]}}}",
         {"symbol 'A'", "stroke only"}},
        {"at beyond frames",
         "{\"symbols\": {\"A\": {\"frames\": 2, \"items\": [{\"rect\": [0,0,1,1], \"at\": [2, 3]}]}}}",
         {"symbol 'A'", "beyond the clip's 2 frames"}},
        {"at backwards",
         "{\"symbols\": {\"A\": {\"frames\": 3, \"items\": [{\"rect\": [0,0,1,1], \"at\": [3, 2]}]}}}",
         {"symbol 'A'", "backwards"}},
        {"zero frames", "{\"symbols\": {\"A\": {\"frames\": 0}}}", {"symbol 'A'", "'frames'"}},
        {"bad font",
         "{\"symbols\": {\"A\": {\"items\": [{\"text\": \"x\", \"font\": \"italic\"}]}}}",
         {"symbol 'A'", "unknown font 'italic'"}},
        {"missing use",
         "{\"symbols\": {\n\"A\": {\"items\": [{\"use\": \"Ghost\"}]}}}",
         {"bad.json: symbol 'A' (line 2)", "unknown symbol 'Ghost'"}},
        {"missing use in a group",
         "{\"symbols\": {\"A\": {\"items\": [{\"group\": [{\"use\": \"Ghost\"}]}]}}}",
         {"symbol 'A'", "unknown symbol 'Ghost'"}},
        {"self use", "{\"symbols\": {\"A\": {\"items\": [{\"use\": \"A\"}]}}}", {"symbol 'A'", "contains itself"}},
        {"cycle",
         "{\"symbols\": {\"A\": {\"items\": [{\"use\": \"B\"}]},\n\"B\": {\"items\": [{\"use\": \"A\"}]}}}",
         {"bad.json: symbol 'A' (line 1)", "contains itself (A -> B -> A)"}},
        {"sound without file", "{\"sounds\": {\"Music\": 3}}", {"bad.json: line 1", "sound 'Music'"}},
    };
    for (const auto& c : cases) {
        std::string msg = errorOf(c.text);
        for (const auto& part : c.message) EXPECT_THAT(msg, HasSubstr(part)) << c.what;
    }
}

TEST(CatalogueErrorTest, NameDefinedInTwoFilesAndFailedLoadsLeaveNoTrace) {
    Catalogue cat;
    cat.loadString(R"({"symbols": {"A": {}}, "sounds": {"s": "s.wav"}})", "one.json");
    try {
        // B stands before the clashing A on purpose. A loader that stored symbols while reading
        // would already have added B when it reached the error.
        cat.loadString("{\"symbols\": {\n \"B\": {},\n \"A\": {}}}", "two.json");
        FAIL();
    } catch (const AssetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("two.json: symbol 'A' (line 3)"));
        EXPECT_THAT(e.what(), HasSubstr("already defined in one.json"));
    }
    EXPECT_FALSE(cat.has("B")) << "the failed file added nothing";
    // Sound names must be unique across files too. The next line checks that the refused file did
    // not replace the old entry.
    EXPECT_THROW(cat.loadString(R"({"sounds": {"s": "t.wav"}})", "three.json"), AssetError);
    EXPECT_EQ(cat.soundFile("s"), "s.wav");
}

// create has its own guard, as it can be called on a catalogue nobody validated. Without one,
// building A would build A inside it without end. The use is hidden in a group, so the guard must
// hold through groups as well.
TEST(CatalogueErrorTest, CycleIsCaughtByCreateEvenWithoutValidate) {
    Catalogue cat;
    cat.loadString(R"({"symbols": {"A": {"items": [{"group": [{"use": "A"}]}]}}})", "loop.json");
    EXPECT_THROW(cat.create("A"), AssetError);
}

// A folder of files: palette from a file that sorts last, a symbol using one
// from another file, and validation of the whole.
class CatalogueFolder : public ::testing::Test {
protected:
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete on disk before the catalogue reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Must stay declared before dir, which is initialised from it.
    test::ScratchDir scratch{"kb_catalogue"};
    std::filesystem::path dir = scratch.path();
};

TEST_F(CatalogueFolder, LoadsEveryFileWithTheSharedPalette) {
    write("buttons.json", R"({"symbols": {"Btn": {"items": [{"rect": [0,0,10,10], "fill": "accent"}]}}})");
    write("screens.json", R"({"symbols": {"Title": {"items": [{"use": "Btn", "name": "play"}]}}})");
    write("palette.json", R"({"palette": {"accent": "#ff6600"}})");
    // Not JSON, so the load would fail if the loader picked files by anything wider than their
    // extension.
    write("notes.txt", "not a catalogue file");
    Catalogue cat;
    // buttons.json is sorted before palette.json but needs its colour "accent", so the palettes of
    // all files have to be known before any symbol is resolved. The same goes for Title, which
    // uses a symbol from another file.
    cat.loadDirectory(dir.string());
    auto title = cat.createClip("Title");
    auto play = title->child<Clip>("play");
    ASSERT_NE(play, nullptr);
    auto face = std::dynamic_pointer_cast<Shape>(play->getChildAt(0));
    EXPECT_EQ(face->paths[0].fill, (Color{0xff, 0x66, 0x00, 255}));
}

// loadDirectory validates by itself: no validate call is made here, yet the missing symbol is
// reported. A folder is taken in whole or not at all, so Title must be gone afterwards although
// its file parsed well.
TEST_F(CatalogueFolder, ErrorsNameTheFileAndLeaveTheCatalogueAsItWas) {
    write("a.json", R"({"symbols": {"Title": {"items": [{"use": "Missing"}]}}})");
    Catalogue cat;
    try {
        cat.loadDirectory(dir.string());
        FAIL();
    } catch (const AssetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("a.json: symbol 'Title'"));
        EXPECT_THAT(e.what(), HasSubstr("unknown symbol 'Missing'"));
    }
    EXPECT_FALSE(cat.has("Title"));
    // A missing folder and a missing file raise the same error type as bad content, so start-up
    // code needs one handler for all three.
    EXPECT_THROW(cat.loadDirectory((dir / "nowhere").string()), AssetError);
    EXPECT_THROW(cat.loadFile((dir / "nowhere.json").string()), AssetError);
}

}  // namespace
}  // namespace kb
