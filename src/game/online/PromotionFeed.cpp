/*
 * Parses a feed document and reduces it to the images and mini-ad settings for one device,
 * category and track ID. Entries are filtered by device and active state, then their groups by
 * category, and each later match replaces the earlier one whole instead of adding to it. Nothing
 * is kept between calls, and a document that fails to parse returns the default choice with
 * wellFormed false.
 */
#include "game/online/PromotionFeed.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pugixml.hpp>

namespace kb {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The images of every matching group of one entry; the last group wins.
std::optional<std::vector<FeedImage>> selectGroups(const pugi::xml_node& ad, const std::string& category,
                                                   const std::string& trackId) {
    // Stays unset when no group matches, so the caller keeps an earlier entry's selection. A
    // matching group whose images are all skipped gives an empty list instead, which does replace
    // it.
    std::optional<std::vector<FeedImage>> chosen;
    const std::string own = lower(trackId);
    for (pugi::xml_node cat : ad.children("cat")) {
        if (category != cat.attribute("NAME").value()) continue;
        std::vector<FeedImage> images;
        for (pugi::xml_node image : cat.children("image")) {
            // The limit counts images kept, so one skipped for its ID uses up no place.
            if (images.size() >= static_cast<size_t>(kMaxFeedImages)) break;
            if (lower(image.attribute("ID").value()) == own) continue;
            images.push_back(
                {image.attribute("ID").value(), image.attribute("URL").value(), image.attribute("LINK").value()});
        }
        chosen = std::move(images);
    }
    return chosen;
}

bool activeFor(const pugi::xml_node& ad, const std::string& device) {
    return device == ad.attribute("TYPE").value() && std::strcmp(ad.attribute("ACTIVE").value(), "true") == 0;
}

}  // namespace

int feedDelaySeconds(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (!*text) return 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Text left over after the number makes it all invalid: "5s" gives 0, while " 2.9 " gives 2.
    if (!end || *end || std::isnan(v)) return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined behaviour.
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

FeedChoice selectFromFeed(const std::string& document, const std::string& device, const std::string& category,
                          const std::string& trackId) {
    FeedChoice choice;
    pugi::xml_document doc;
    if (!doc.load_buffer(document.data(), document.size())) return choice;
    const pugi::xml_node root = doc.document_element();
    if (!root) return choice;
    choice.wellFormed = true;
    for (pugi::xml_node ads : root.children("ads"))
        for (pugi::xml_node ad : ads.children("ad"))
            if (activeFor(ad, device))
                if (auto images = selectGroups(ad, category, trackId)) choice.panel = std::move(images);
    for (pugi::xml_node miniads : root.children("miniads"))
        for (pugi::xml_node ad : miniads.children("ad"))
            if (activeFor(ad, device)) {
                // Set before the groups are looked at, so an active entry without a matching group
                // still turns mini ads on and replaces the delay, while the images of an earlier
                // entry stay.
                choice.miniAdsActive = true;
                choice.miniAdsDelay = feedDelaySeconds(ad.attribute("DELAY").value());
                if (auto images = selectGroups(ad, category, trackId)) choice.mini = std::move(images);
            }
    return choice;
}

}  // namespace kb
