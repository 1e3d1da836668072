// Reading the game's JSON: the same document as the library's own parser
// gives, the same errors, and the checks for nesting depth and repeated keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/JsonRead.h"

namespace kb {
namespace {

using nlohmann::json;

/// Equal values of equal kinds all the way down (the library's == takes
/// 1, 1u and 1.0 for the same number).
::testing::AssertionResult sameDocument(const json& a, const json& b, const std::string& at = "$") {
    // The kinds are compared first because == would let them pass as equal. The text -0 is read as
    // a signed integer and 0 as an unsigned one, so a reader that mixed them up would be caught
    // only here.
    if (a.type() != b.type())
        return ::testing::AssertionFailure()
               << at << ": " << a.type_name() << " " << a.dump() << " against " << b.type_name() << " " << b.dump();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": key counts differ";
        // With equal sizes, finding each key of a in b is enough to prove the key sets equal; no
        // second pass from b is needed. The path grows with each level, so a failure names its
        // place, as in $.x[2][0].y.
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) return ::testing::AssertionFailure() << at << ": no key " << it.key();
            if (auto r = sameDocument(*it, b.at(it.key()), at + "." + it.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = sameDocument(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    // -0.0 == 0.0 holds, so the sign needs its own check. The kinds already match here, so b holds
    // a double too.
    if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
        return ::testing::AssertionFailure() << at << ": signs of zero differ";
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

// The innermost array is empty and counts as a level: nested(2) is "[[]]".
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

TEST(JsonReadTest, ReadsWhatTheLibraryReads) {
    // The integers sit on both sides of the 64-bit limits: 18446744073709551615 still fits an
    // unsigned integer, while one more becomes a double, and likewise below -9223372036854775808.
    // 1e-400 underflows to zero without an error. nested(100) is exactly as deep as the limit
    // passed below, so the limit itself must be accepted.
    const std::string texts[] = {
        R"({"a": 1, "b": -2, "c": 3.5, "d": -0, "e": 0, "f": 1e3, "g": 2E-2, "h": -0.0, "i": 0.1,
            "j": 18446744073709551615, "k": 18446744073709551616, "l": -9223372036854775808,
            "m": -9223372036854775809, "n": 4.9e-324, "o": 1e-400, "p": 123456789012345678901234567890,
            "q": 1.7976931348623157e308, "r": 0e5, "s": -1.5E+2, "t": 2.2250738585072011e-308})",
        R"(["plain", "esc \" \\ \/ \b \f \n \r \t", "\u0041\u00e9\u20ac\u0000x", "\ud83d\ude00", "", "del )"
        "\x7f\"]",
        " \t\r\n{ \"x\" : [ [ ], { } , [ {\"y\":null} ] ] , \"t\":true,\"f\":false, \"\":{} } \n",
        "42",
        "\"s\"",
        "null",
        "-7",
        "[1.25,-0.5e-3]",
        "[\"\xc3\xa9 \xe2\x82\xac\"]",  // UTF-8 as it stands
        "\xEF\xBB\xBF{\"bom\": 1}",
        nested(100),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        // None of these texts repeats a key within one object, so the repeated-key check can stay
        // on without changing the result.
        EXPECT_TRUE(sameDocument(parseJson(text, 100, true), json::parse(text)));
    }
}

TEST(JsonReadTest, EveryShippedFileReadsAsTheLibraryReadsIt) {
    int files = 0;
    for (const char* folder : {"catalogue", "levels"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(KB_SOURCE_ASSETS_DIR) / folder)) {
            if (entry.path().extension() != ".json") continue;
            // Binary mode keeps the bytes as they are on disk, with no line-end translation before
            // either parser sees them.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            SCOPED_TRACE(entry.path().string());
            EXPECT_TRUE(sameDocument(parseJson(text.str(), 100, true), json::parse(text.str())));
            ++files;
        }
    // Without this count, folders holding no .json files would let the test pass having compared
    // nothing.
    EXPECT_GT(files, 10);
}

TEST(JsonReadTest, ErrorsAreTheLibrarysOwn) {
    const std::string texts[] = {
        "{\"a\": 1,}",
        "[1 2]",
        "01",
        "1.",
        "-",
        ".5",
        "{\"a\" 1}",
        "\"\\ud800\"",
        "\"\\ud800\\u0041\"",
        "\"\\udc00\"",
        "\"tab\there\"",
        "[1e400]",
        "",
        "  ",
        "{\"a\":1}x",
        "tru",
        "\"\\x\"",
        "\"\xc3\"",
        "\"\xed\xa0\x80\"",
        "[1,]",
        "{\"a\":}",
        "\"open",
        "\"\\u12\"",
        "// no\n1",
        "nul",
        "[-]",
        "1e",
        "1e+",
    };
    // The library is asked first and its message becomes the expected one. Catching the base class
    // json::exception matters, since [1e400] fails as out_of_range while the others are parse
    // errors. The message carries the error's kind and number, so equal texts also mean equal
    // kinds.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string expected;
        try {
            const json ignored = json::parse(text);
        } catch (const json::exception& e) {
            expected = e.what();
        }
        // An empty message means the library threw nothing, so the text does not belong in this
        // list and the test stops.
        ASSERT_FALSE(expected.empty()) << "the library takes it";
        try {
            (void)parseJson(text, 100, true);
            ADD_FAILURE() << "read without an error";
        } catch (const json::exception& e) {
            // One side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(JsonReadTest, DepthAndRepeatedKeys) {
    EXPECT_THROW((void)parseJson(nested(101), 100, true), JsonTooDeep);
    // The object is a level as well: 1 + 100 arrays makes 101, one over the limit. The
    // repeated-key check is off here, so the depth limit must hold without it.
    EXPECT_THROW((void)parseJson("{\"a\":" + nested(100) + "}", 100, false), JsonTooDeep);
    EXPECT_THROW((void)parseJson(nested(5000), 100, true), JsonTooDeep);

    // The key k appears four times, but only the last two share an object. Those in a and in b.x
    // are no repeats, so keys must be tracked for each object separately.
    const std::string repeated = R"({"a": {"k": 1}, "b": {"x": {"k": 0}, "k": 1, "k": 2}})";
    try {
        (void)parseJson(repeated, 100, true);
        ADD_FAILURE() << "a repeated key is taken";
    } catch (const JsonDuplicateKey& d) {
        EXPECT_EQ(d.key, "k");
        // The path leads to the object that holds the repeated key and leaves out the key itself.
        EXPECT_EQ(d.path, std::vector<std::string>{"b"});
        // The count starts at 1 and runs over each k in the whole text, in reading order: a.k,
        // b.x.k, then b.k twice. Within b alone it would be 2.
        EXPECT_EQ(d.occurrence, 4);
    }
    // Without the check, the later value stands, as with the library.
    EXPECT_TRUE(sameDocument(parseJson(repeated, 100, false), json::parse(repeated)));
}

}  // namespace
}  // namespace kb
