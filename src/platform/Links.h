#pragma once
// Addresses the game hands to the device: which ones may be opened, and the
// percent-encoding of values put into them.
#include <string>
#include <string_view>

namespace kb {

/// True for an address the device may open: an http, https, market or
/// itms-apps address (scheme in lower case) with something after the
/// scheme, and no spaces, control characters or other bytes outside
/// printable ASCII. Anything else (files, javascript:, intents, shell
/// syntax hidden in spaces) is refused.
bool isOpenableLink(std::string_view url);

/// Percent-encodes every byte except the unreserved characters of RFC 3986
/// (A-Z a-z 0-9 - . _ ~) and those listed in `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = {});

}  // namespace kb
