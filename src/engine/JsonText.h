#pragma once
// JSON text written straight from values, byte for byte as nlohmann::json's
// dump() (no indent) writes the same values: doubles in its shortest
// round-trip form ("1.0" for whole ones, "-0.0", "1e+21"), non-finite ones
// as null, strings with its escapes, and object members in its key order.
// For text written often (a trace line a frame) where building a tree of
// values only to print it costs more than the printing.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kb {

void appendJsonNumber(std::string& out, double v);
void appendJsonNumber(std::string& out, int64_t v);
void appendJsonNumber(std::string& out, uint64_t v);
void appendJsonString(std::string& out, std::string_view s);

/// Appends one value's text: bools, integers (as integers), floating-point
/// numbers (as doubles), strings, nullptr, and anything nlohmann::json holds.
template <class T>
void appendJson(std::string& out, const T& v) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<V, std::nullptr_t>) {
        out += "null";
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        appendJsonNumber(out, static_cast<int64_t>(v));
    } else if constexpr (std::is_integral_v<V>) {
        appendJsonNumber(out, static_cast<uint64_t>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
        appendJsonNumber(out, static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        appendJsonString(out, std::string_view(v));
    } else {
        out += nlohmann::json(v).dump();
    }
}

/// An array of strings (or of any values appendJson writes).
template <class T>
void appendJsonArray(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        appendJson(out, items[i]);
    }
    out += ']';
}

/// One JSON object's members, added in any order and written in the order
/// nlohmann::json keeps keys (byte order). Adding a key again replaces its
/// value, as assigning to json[key] does (the last one added is written).
class JsonObjectText {
public:
    JsonObjectText() = default;
    /// The members of a json object (anything else gives an empty object).
    JsonObjectText(const nlohmann::json& j);  // NOLINT(google-explicit-constructor)

    template <class T>
    void add(std::string_view key, const T& value) {
        std::string text;
        appendJson(text, value);
        addText(key, std::move(text));
    }
    void add(std::string_view key, const JsonObjectText& object) { addText(key, object.str()); }
    /// A value already written as JSON text.
    void addText(std::string_view key, std::string text);

    bool empty() const { return members_.empty(); }
    std::string str() const;
    void appendTo(std::string& out) const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

}  // namespace kb
