/*
 * Writes JSON text straight into a caller's string, appending after what is already there. Numbers
 * and plain strings take short direct paths, while strings needing escapes or UTF-8 checks go
 * through the library. An object gathers its members as finished text in the order they were
 * added; sorting and dropping of replaced keys wait until appendTo.
 */
#include "engine/JsonText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kb {

void appendJsonNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The library's own formatter, so the digits are the ones dump() writes.
    std::array<char, 64> buf{};
    // Returns the end of the digits and writes no terminator, so the length comes from the
    // pointers.
    const char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), static_cast<size_t>(end - buf.data()));
}

void appendJsonNumber(std::string& out, int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
}

void appendJsonNumber(std::string& out, uint64_t v) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
}

void appendJsonString(std::string& out, std::string_view s) {
    const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
    // On invalid UTF-8 dump() throws before any of this string reaches out.
    if (!plain) {
        // Escapes, UTF-8 and its checks: the library's own.
        out += nlohmann::json(s).dump();
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

JsonObjectText::JsonObjectText(const nlohmann::json& j) {
    if (!j.is_object()) return;
    for (const auto& [key, value] : j.items()) addText(key, value.dump());
}

// The text is stored unchecked, so it must already be one complete JSON value. A repeated key is
// simply stored again.
void JsonObjectText::addText(std::string_view key, std::string text) {
    if (members_.empty()) members_.reserve(8);
    members_.emplace_back(std::string(key), std::move(text));
}

void JsonObjectText::appendTo(std::string& out) const {
    // Members in key order; of a key added more than once, the last value.
    std::array<uint32_t, 64> small{};
    std::vector<uint32_t> large;
    // Indices are sorted, not members, so the method stays const; up to 64 members need no heap
    // buffer.
    uint32_t* order = small.data();
    if (members_.size() > small.size()) {
        large.resize(members_.size());
        order = large.data();
    }
    const auto n = static_cast<uint32_t>(members_.size());
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    // Insertion sort (stable, and no buffer to allocate): objects are small.
    for (uint32_t i = 1; i < n; ++i) {
        const uint32_t m = order[i];
        uint32_t at = i;
        // The strict comparison leaves equal keys in the order they were added, which the skip
        // below relies on.
        for (; at > 0 && members_[m].first < members_[order[at - 1]].first; --at) order[at] = order[at - 1];
        order[at] = m;
    }
    out += '{';
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        // Equal keys are now neighbours, and only the last of a run is written. Adding b=1, a=2,
        // b=3 gives order 1, 0, 2; index 0 is skipped, leaving {"a":2,"b":3}.
        if (i + 1 < n && members_[order[i]].first == members_[order[i + 1]].first) continue;
        const auto& [key, text] = members_[order[i]];
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        out += text;
    }
    out += '}';
}

std::string JsonObjectText::str() const {
    std::string out;
    appendTo(out);
    return out;
}

}  // namespace kb
