#pragma once
// Addresses the game hands to the device: which ones may be opened, and the
// percent-encoding of values put into them.
#include <cstddef>
#include <string>
#include <string_view>

namespace kb {

/// The longest address the game hands to the device (2 KiB): far above any
/// store or web link, and a longer one from the feed is not passed on.
inline constexpr std::size_t kMaxLinkLength = 2048;

/// True for an address the device may open: an http, https, market or
/// itms-apps address (scheme in lower case) with something after the
/// scheme, at most kMaxLinkLength bytes long, and no spaces, control characters or other bytes outside
/// printable ASCII. Anything else (files, javascript:, intents, shell
/// syntax hidden in spaces) is refused.
bool isOpenableLink(std::string_view url);

/// Percent-encodes every byte except the unreserved characters of RFC 3986
/// (A-Z a-z 0-9 - . _ ~) and those listed in `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = {});

}  // namespace kb
