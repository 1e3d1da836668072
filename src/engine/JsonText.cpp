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
    const char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), static_cast<size_t>(end - buf.data()));
}

void appendJsonNumber(std::string& out, int64_t v) {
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

void JsonObjectText::addText(std::string_view key, std::string text) {
    const auto at = std::lower_bound(members_.begin(), members_.end(), key,
                                     [](const auto& m, std::string_view k) { return std::string_view(m.first) < k; });
    if (at != members_.end() && at->first == key) {
        at->second = std::move(text);
        return;
    }
    members_.emplace(at, std::string(key), std::move(text));
}

void JsonObjectText::appendTo(std::string& out) const {
    out += '{';
    bool first = true;
    for (const auto& [key, text] : members_) {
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
