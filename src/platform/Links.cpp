/*
 * Screens addresses by length, scheme and byte range, and escapes text byte by byte for use inside
 * one; both functions work on their arguments alone and keep no state.
 */
#include "platform/Links.h"

#include <array>
#include <cstdio>

namespace kb {

bool isOpenableLink(std::string_view url) {
    static constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "market://", "itms-apps://"};
    if (url.size() > kMaxLinkLength) return false;
    bool known = false;
    for (auto scheme : kSchemes)
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) known = true;
    if (!known) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

std::string percentEncode(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // A zero byte is encoded even if `keep` contains one.
        if (unreserved || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminator: a space becomes "%20".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace kb
