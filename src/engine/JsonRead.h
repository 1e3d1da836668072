#pragma once
// Parsing the JSON of the game's own files with two checks the library's
// callback parser would make quadratic (it scans a list for a discarded
// element at every object's end): nesting depth and keys defined twice.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kb {

/// The text nests objects and lists deeper than allowed.
struct JsonTooDeep {};

/// A key appears twice in one object.
struct JsonDuplicateKey {
    std::string key;
    std::vector<std::string> path;  ///< the keys of the objects it sits in, outermost first
    int occurrence = 0;             ///< which appearance of `key` in the whole text (from 1)
};

/// Parses `text` as json::parse does (syntax errors throw json::parse_error).
/// Throws JsonTooDeep past `maxDepth` levels of objects and lists, and, when
/// `rejectDuplicates` is set, JsonDuplicateKey for a key given twice.
nlohmann::json parseJson(const std::string& text, int maxDepth, bool rejectDuplicates);

}  // namespace kb
