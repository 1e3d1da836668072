// JSON text written straight from values must be what the library's dump()
// writes for the same values, byte for byte: the trace depends on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/JsonText.h"

namespace kb {
namespace {

using nlohmann::json;

// appendJson adds to the end of the string it is given, so starting from an empty one leaves just
// the text of v.
template <class T>
std::string text(const T& v) {
    std::string out;
    appendJson(out, v);
    return out;
}

TEST(JsonText, DoublesAreWrittenAsTheLibraryWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    // The values surround the points where dump() changes notation: 123456789012345.0 and 0.0001
    // are written plainly, 1e15 and 1e-5 as 1e+15 and 1e-05. 9007199254740993.0 is 2^53 + 1, which
    // a double cannot hold, so it is stored as ...992. Infinities and NaN come out as null.
    const std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        200.0,
        0.1,
        0.1 + 0.2,
        1.0 / 3,
        -2.5,
        1e-4,
        1e-5,
        1e-7,
        1.5e-7,
        123456789012345.0,
        1e15,
        1e16,
        1e17,
        1e21,
        -1e21,
        1.7976931348623157e308,
        4.9e-324,
        2.2250738585072014e-308,
        9007199254740993.0,
        static_cast<double>(0.1f),
        static_cast<double>(3.4028235e38f),
        33.333333333333336,
        -0.000123,
        inf,
        -inf,
        std::nan(""),
    };
    // Texts are compared, not numbers, so NaN can be checked like the rest and -0.0 must keep its
    // sign.
    for (double v : values) EXPECT_EQ(text(v), json(v).dump()) << v;
}

// A json value holds a float widened to double, so 0.1f is written as 0.10000000149011612.
// Printing the shortest text for the float, 0.1, would differ.
TEST(JsonText, FloatsGoOutAsTheDoublesTheLibraryWouldStore) {
    for (float v : {0.1f, -0.0f, 1.0f / 3, 12.75f, 1e-7f, 3.4028235e38f, 1.17549435e-38f})
        EXPECT_EQ(text(v), json(v).dump()) << v;
}

TEST(JsonText, IntegersAndOtherScalars) {
    EXPECT_EQ(text(int64_t{0}), json(int64_t{0}).dump());
    // The smallest int64_t has no positive counterpart in its type, so writing it by negating
    // first would overflow.
    EXPECT_EQ(text(std::numeric_limits<int64_t>::min()), json(std::numeric_limits<int64_t>::min()).dump());
    EXPECT_EQ(text(std::numeric_limits<int64_t>::max()), json(std::numeric_limits<int64_t>::max()).dump());
    EXPECT_EQ(text(std::numeric_limits<uint64_t>::max()), json(std::numeric_limits<uint64_t>::max()).dump());
    EXPECT_EQ(text(-7), json(-7).dump());
    EXPECT_EQ(text(7u), json(7u).dump());
    // A bool must not be taken for an integer and come out as 1.
    EXPECT_EQ(text(true), "true");
    EXPECT_EQ(text(false), "false");
    EXPECT_EQ(text(nullptr), "null");
}

TEST(JsonText, StringsKeepTheLibrarysEscapes) {
    const std::vector<std::string> values = {
        "",
        "plain words 0:00:12",
        "say \"hi\"",
        "back\\slash",
        std::string("nul\0byte", 8),
        "\b\f\n\r\t\x01\x1f",
        "\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97",
        "/slash/",
    };
    for (const auto& s : values) EXPECT_EQ(text(s), json(s).dump()) << s;
    // Bytes that are not UTF-8 fail as the library's own dump fails.
    EXPECT_THROW(text(std::string("\xff\xfe")), json::type_error);
    EXPECT_THROW(json(std::string("\xff\xfe")).dump(), json::type_error);
}

// Both sides get the same members in the same unsorted order. json sorts its keys by byte value,
// so the empty key comes first, Zed precedes a, and the two-byte UTF-8 key comes last.
TEST(JsonText, ObjectsComeOutInTheLibrarysKeyOrder) {
    JsonObjectText o;
    json j;
    o.add("stored", "x");
    j["stored"] = "x";
    o.add("Zed", 1);
    j["Zed"] = 1;
    o.add("a", 0.5);
    j["a"] = 0.5;
    o.add("ab", false);
    j["ab"] = false;
    o.add("", nullptr);
    j[""] = nullptr;
    o.add("b\"q", -0.0);
    j["b\"q"] = -0.0;
    o.add("\xc3\xa9", 2);
    j["\xc3\xa9"] = 2;
    o.add("a", 7);  // again: replaces the value, keeps one member
    j["a"] = 7;
    JsonObjectText inner;
    inner.add("y", 2.0f);
    inner.add("x", 1.25f);
    // An object can itself be a value, and its members are sorted too: x is written before y
    // although y was added first.
    o.add("inner", inner);
    j["inner"] = {{"y", 2.0f}, {"x", 1.25f}};
    EXPECT_EQ(o.str(), j.dump());

    EXPECT_EQ(JsonObjectText().str(), json::object().dump());
    EXPECT_EQ(JsonObjectText(j).str(), j.dump()) << "taken over from a json object";
    EXPECT_EQ(JsonObjectText(json::array({1, 2})).str(), "{}") << "not an object: empty";
}

TEST(JsonText, ManyMembersAndKeysAddedOverAndOver) {
    JsonObjectText o;
    json j = json::object();
    for (int round = 0; round < 3; ++round)
        for (int i = 99; i >= 0; --i) {
            // 7 and 100 share no factor, so i * 7 % 100 gives each of the 100 keys once per round
            // in scrambled order, starting k93, k86. Rounds two and three only replace values: k93
            // goes from 99 to 1099 to 2099. Keys sort as text, so k10 comes before k2.
            const std::string key = "k" + std::to_string(i * 7 % 100);
            o.add(key, round * 1000 + i);
            j[key] = round * 1000 + i;
        }
    EXPECT_EQ(o.str(), j.dump());
}

TEST(JsonText, ArraysOfStrings) {
    const std::vector<std::string> urls = {"https://example.com/a?b=1&c=\"2\"", "", "\t"};
    std::string out;
    appendJsonArray(out, urls);
    EXPECT_EQ(out, json(urls).dump());
    // appendJsonArray also appends, so the first result must be cleared before the empty array is
    // checked.
    out.clear();
    appendJsonArray(out, std::vector<std::string>{});
    EXPECT_EQ(out, json::array().dump());
}

}  // namespace
}  // namespace kb
