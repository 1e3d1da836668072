// What the game selects from a promotion feed: device family, ACTIVE exactly
// "true", the category, its own entry left out, the last match kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/PromotionFeed.h"

namespace kb {
namespace {

// Hands short XML feeds to selectFromFeed and compares the chosen images, the mini flag and the
// delay with what is expected. Each FeedCase is one row of a parameterised test, always asked for
// android, the category car-bike and the own ID 112. The ids helper reduces a selection to its
// image IDs, so a row can state its result as a short list. Separate tests cover image attributes,
// malformed documents, the limit on very large feeds and the conversion of the delay text.
struct FeedCase {
    const char* name;
    const char* document;
    std::vector<std::string> panel;  ///< the selected images' IDs; "-" for no selection
    std::vector<std::string> mini;
    // Set by an active mini entry for the device even if that entry lacks the category, so it can
    // be true while mini is "-".
    bool miniActive = false;
    int delay = 0;
};

// Keeps two results apart: "-" means that no category matched, while an empty list means that one
// matched but all its images were left out.
std::vector<std::string> ids(const std::optional<std::vector<FeedImage>>& images) {
    if (!images) return {"-"};
    std::vector<std::string> out;
    for (const auto& i : *images) out.push_back(i.ID);
    return out;
}

class FeedSelectionTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedSelectionTest, SelectsWhatTheGameShows) {
    const FeedCase& c = GetParam();
    const FeedChoice choice = selectFromFeed(c.document, "android", "car-bike", "112");
    // Holds for each row, including those that select nothing: a feed without a match is still
    // well formed.
    EXPECT_TRUE(choice.wellFormed);
    EXPECT_EQ(ids(choice.panel), c.panel);
    EXPECT_EQ(ids(choice.mini), c.mini);
    EXPECT_EQ(choice.miniAdsActive, c.miniActive);
    EXPECT_EQ(choice.miniAdsDelay, c.delay);
}

// In the first row the ios entry and the strategy category are passed over and 112 is removed,
// leaving 3 and 4. In theLastMatchIsKept three categories match in turn and each replaces the one
// before, across separate ads elements too, so only 3 remains. Each row's name becomes part of the
// test name, so names must be unique and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedSelectionTest,
    ::testing::Values(
        FeedCase{"devicesCategoriesAndOwnEntry",
                 R"(<r><ads>
                      <ad TYPE="ios" ACTIVE="true"><cat NAME="car-bike"><image ID="1"/></cat></ad>
                      <ad TYPE="android" ACTIVE="true">
                        <cat NAME="strategy"><image ID="2"/></cat>
                        <cat NAME="car-bike"><image ID="3" URL="u3" LINK="l3"/><image ID="112"/><image ID="4"/></cat>
                      </ad></ads></r>)",
                 {"3", "4"},
                 {"-"}},
        FeedCase{"activeMustBeExactlyLowerCaseTrue",
                 R"(<r><ads><ad TYPE="android" ACTIVE="True"><cat NAME="car-bike"><image ID="1"/></cat></ad>
                           <ad TYPE="android" ACTIVE=" true"><cat NAME="car-bike"><image ID="2"/></cat></ad>
                           <ad TYPE="android"><cat NAME="car-bike"><image ID="3"/></cat></ad></ads></r>)",
                 {"-"},
                 {"-"}},
        FeedCase{"ownIdWithoutRegardToCase",
                 R"(<r><ads><ad TYPE="android" ACTIVE="true"><cat NAME="car-bike">
                      <image ID="A1"/><image ID="a1"/></cat></ad></ads></r>)",
                 {"A1", "a1"},
                 {"-"}},
        FeedCase{"theLastMatchIsKept",
                 R"(<r><ads><ad TYPE="android" ACTIVE="true"><cat NAME="car-bike"><image ID="1"/></cat>
                                                       <cat NAME="car-bike"><image ID="2"/></cat></ad></ads>
                      <ads><ad TYPE="android" ACTIVE="true"><cat NAME="car-bike"><image ID="3"/></cat></ad></ads></r>)",
                 {"3"},
                 {"-"}},
        FeedCase{"everyImageFilteredOutIsAnEmptySelection",
                 R"(<r><ads><ad TYPE="android" ACTIVE="true"><cat NAME="car-bike"><image ID="112"/></cat></ad>
                      </ads></r>)",
                 {},
                 {"-"}},
        FeedCase{"miniEntriesWithTheirDelay",
                 R"(<r><miniads><ad TYPE="android" ACTIVE="true" DELAY="4.9"><cat NAME="car-bike">
                      <image ID="7"/><image ID="8"/></cat></ad></miniads></r>)",
                 {"-"},
                 {"7", "8"},
                 true,
                 4},
        FeedCase{"anActiveMiniEntryWithoutOurCategory",
                 R"(<r><miniads><ad TYPE="android" ACTIVE="true" DELAY="x"><cat NAME="platformer">
                      <image ID="7"/></cat></ad></miniads></r>)",
                 {"-"},
                 {"-"},
                 true,
                 0},
        FeedCase{"namesAreMatchedExactly",
                 R"(<r><Ads><ad TYPE="android" ACTIVE="true"><cat NAME="car-bike"><image ID="1"/></cat></ad></Ads>
                      <ads><ad type="android" ACTIVE="true"><cat NAME="car-bike"><image ID="2"/></cat></ad>
                           <ad TYPE="Android" ACTIVE="true"><cat NAME="car-bike"><image ID="3"/></cat></ad>
                           <ad TYPE="android" ACTIVE="true"><cat NAME="Car-Bike"><image ID="4"/></cat></ad>
                      </ads></r>)",
                 {"-"},
                 {"-"}}),
    [](const ::testing::TestParamInfo<FeedCase>& i) { return i.param.name; });

TEST(FeedSelection, KeepsTheImagesAttributesAndRefusesMalformedDocuments) {
    const auto choice = selectFromFeed(
        R"(<r><ads><ad TYPE="ios" ACTIVE="true"><cat NAME="car-bike"><image ID="9" URL="http://h/a.png" LINK="https://l"/>
           </cat></ad></ads></r>)",
        "ios", "car-bike", "112");
    // The selection is optional, so this must stop the test before the next line dereferences it.
    ASSERT_TRUE(choice.panel);
    EXPECT_EQ(*choice.panel, (std::vector<FeedImage>{{"9", "http://h/a.png", "https://l"}}));
    // Four ways to be malformed: empty text, elements left open, no markup at all, and a closing
    // tag that does not match.
    for (const char* bad : {"", "<r><ads>", "not xml at all", "<r></s>"})
        EXPECT_FALSE(selectFromFeed(bad, "android", "car-bike", "112").wellFormed) << bad;
}

TEST(FeedSelection, KeepsTheFirstImagesOfAHugeFeedInDocumentOrder) {
    std::string images;
    // The image at position 3 carries the game's own ID, early enough to fall among those that
    // would otherwise be kept.
    for (int i = 0; i < 10000; ++i)
        images += "<image ID=\"" + std::string(i == 3 ? "112" : std::to_string(i)) + "\" URL=\"/p" + std::to_string(i) +
                  ".png\" LINK=\"https://l\"/>";
    // The same category goes into both the ads and miniads parts, so the limit is checked for each
    // selection separately.
    const std::string cat = "<cat NAME=\"car-bike\">" + images + "</cat>";
    const auto choice = selectFromFeed("<r><ads><ad TYPE=\"android\" ACTIVE=\"true\">" + cat +
                                           "</ad></ads><miniads><ad TYPE=\"android\" ACTIVE=\"true\" DELAY=\"2\">" +
                                           cat + "</ad></miniads></r>",
                                       "android", "car-bike", "112");
    ASSERT_TRUE(choice.panel && choice.mini);
    std::vector<std::string> first;
    // The bound is inclusive to make up for the skipped image. With a limit of 5, for example, the
    // numbers 0 to 5 without 3 give 0, 1, 2, 4, 5, which is five images.
    for (int i = 0; i <= kMaxFeedImages; ++i)
        if (i != 3) first.push_back(std::to_string(i));  // the game's own image is left out, not counted
    EXPECT_EQ(ids(choice.panel), first);
    EXPECT_EQ(ids(choice.mini), first);
}

// The fraction is cut toward zero, so 3.9 gives 3 and -2.5 gives -2. Spaces around the number are
// accepted, but other trailing text makes the whole value 0, as "3s" shows. A number too large for
// int, such as 1e12, is held at the largest int instead of overflowing.
TEST(FeedSelection, DelayIsTruncatedAndZeroWhenNotANumber) {
    const std::pair<const char*, int> cases[] = {{"3", 3},   {"3.9", 3}, {" 5 ", 5},           {"-2.5", -2}, {"", 0},
                                                 {"abc", 0}, {"3s", 0},  {"1e12", 2147483647}, {"nan", 0}};
    for (auto [text, want] : cases) EXPECT_EQ(feedDelaySeconds(text), want) << text;
    // A null pointer must give 0 as well, just like the empty text in the table.
    EXPECT_EQ(feedDelaySeconds(nullptr), 0);
}

}  // namespace
}  // namespace kb
