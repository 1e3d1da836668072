#pragma once
// The promotion feed: an XML document on the maker's web host listing, per
// device family and game category, the pictures of promoted apps and the
// link each opens. This is the selection the game makes from it.
#include <optional>
#include <string>
#include <vector>

namespace kb {

/// One `image` element of the feed.
struct FeedImage {
    std::string ID;
    std::string URL;
    std::string LINK;
    friend bool operator==(const FeedImage&, const FeedImage&) = default;
};

/// What a feed reply selects for this game.
struct FeedChoice {
    bool wellFormed = false;
    /// The panel's images: the last matching group's, in feed order; none
    /// when no active entry and group match.
    std::optional<std::vector<FeedImage>> panel;
    /// An active mini-ad entry for the device family exists.
    bool miniAdsActive = false;
    /// The `DELAY` of the last active mini-ad entry, truncated; 0 when
    /// missing or not a number.
    int miniAdsDelay = 0;
    std::optional<std::vector<FeedImage>> mini;
};

/// The most images a selection keeps, the first in document order: a feed
/// of thousands would otherwise make as many requests and pictures.
inline constexpr int kMaxFeedImages = 32;

/// Selects from a feed document: `ad` entries of `ads` (panel) and of
/// `miniads` (mini ad) whose TYPE is `device` and whose ACTIVE is exactly
/// "true"; their `cat` groups whose NAME is `category`; the images whose ID
/// differs from `trackId` without regard to case, at most kMaxFeedImages of
/// them. Where several entries or groups match, the last one's selection is
/// kept.
FeedChoice selectFromFeed(const std::string& document, const std::string& device, const std::string& category,
                          const std::string& trackId);

/// The feed's DELAY text read as a number and truncated to an integer; 0 for
/// a missing or non-numeric text (clamped to the integer range).
int feedDelaySeconds(const char* text);

}  // namespace kb
