// Level files: one JSON object per level with the level table ("records")
// and the level graphics symbol ("graphics"). The format is described in
// docs/levels.md. Everything that the builder and the shell will rely on is
// checked here, so a bad file stops the game at load time with a message that
// names the file, the record and the field rather than misbehaving later.
#include "game/level/LevelStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "engine/Catalogue.h"
#include "engine/JsonRead.h"
#include "engine/TextFile.h"

namespace kb {

using nlohmann::json;

namespace {

// The JSON library keeps signed, unsigned and floating numbers as separate types, and the default
// case gathers them under one word for the error messages.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a text";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}

// Stream formatting drops trailing zeros, so a limit of 0.001 reads "0.001" where std::to_string
// would give "0.001000". It keeps six significant digits, enough for a message but not for storing
// a value.
std::string formatNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The name alone decides; bodyType is not looked at. A new kind of moving prop has to be added
// here, or it escapes the limit in checkTable.
bool isMovingRecord(const LevelRecord& r) {
    return r.name == "d" || r.name == "bile" || r.name == "om" || r.name == "fruct" || r.name == "salata" ||
           r.name == "viata";
}

/// Counts and sizes of the whole level, which no single record shows.
void checkTable(const std::string& source, const LevelList& list) {
    namespace lim = level_limits;
    // (The record count is checked before the records are read.)
    const auto moving = std::count_if(list.begin(), list.end(), isMovingRecord);
    if (static_cast<std::size_t>(moving) > lim::kMaxMovingRecords)
        throw LevelError(source + ": " + std::to_string(moving) + " props and dynamic boxes, beyond the limit of " +
                         std::to_string(lim::kMaxMovingRecords));
    // Overlapping boxes by sweeping their bounding boxes along x; stops
    // counting at the limit, so a pile of any size costs little to refuse.
    struct Box {
        double x0, x1, y0, y1;
    };
    std::vector<Box> boxes;
    boxes.reserve(list.size());
    for (const LevelRecord& r : list) {
        // Width and height are half sizes, and the quarter turn makes the width run along y at
        // rotation 0. A record with width 2, height 0.5 and rotation 0 gets hx = 0.5 and hy = 2.
        // For slanted boxes this is the enclosing upright rectangle, so two may count as
        // overlapping although their real edges do not meet.
        const double a = r.rotation + 1.5707963267948966;
        const double hx = std::fabs(r.width * std::cos(a)) + std::fabs(r.height * std::sin(a));
        const double hy = std::fabs(r.width * std::sin(a)) + std::fabs(r.height * std::cos(a));
        boxes.push_back({r.x - hx, r.x + hx, r.y - hy, r.y + hy});
    }
    // Sorting by left edge lets the inner loop below stop at the first box that starts beyond the
    // right edge of box i, as the later ones start no further left. Each pair is met once, with
    // the lower index first, and touching edges count as overlap.
    std::sort(boxes.begin(), boxes.end(), [](const Box& p, const Box& q) { return p.x0 < q.x0; });
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size() && boxes[j].x0 <= boxes[i].x1; ++j)
            if (boxes[j].y0 <= boxes[i].y1 && boxes[i].y0 <= boxes[j].y1 && ++pairs > lim::kMaxOverlappingPairs)
                throw LevelError(source + ": records piled in one place: more than the limit of " +
                                 std::to_string(lim::kMaxOverlappingPairs) + " overlapping pairs");
}

/// The level graphics as the builder will see them: the whole symbol's size
/// (the level is scaled by its height) and every child's place and size,
/// since markers become turrets, platforms and pickups.
void checkArt(const std::string& source, const Catalogue& catalogue, const std::string& linkage) {
    namespace lim = level_limits;
    // Always throws, so after the try block below art has been assigned.
    auto fail = [&](const std::string& what) { throw LevelError(source + ": graphics: " + what); };
    std::shared_ptr<Container> art;
    try {
        art = catalogue.create(linkage);
    } catch (const AssetError& e) {
        fail(e.what());
    }
    const double w = art->width(), h = art->height();
    // The finite test is needed beside the limits because a NaN compares false with everything and
    // would slip past a plain greater-than.
    if (!std::isfinite(w) || !std::isfinite(h) || w > lim::kMaxArtSize || h > lim::kMaxArtSize)
        fail("the level is " + formatNumber(w) + " x " + formatNumber(h) + " px, beyond the limit of " +
             formatNumber(lim::kMaxArtSize) + " px");
    if (!(h >= lim::kMinArtHeight))
        fail("the level is " + formatNumber(h) + " px high; it needs at least " + formatNumber(lim::kMinArtHeight) +
             " px");
    int turrets = 0, platforms = 0, markers = 0, pickups = 0;
    for (int i = 0; i < art->numChildren(); ++i) {
        DisplayPtr c = art->getChildAt(i);
        const std::string& n = c->name;
        const std::string which = "child " + std::to_string(i) + (n.empty() ? "" : " \"" + n + "\"");
        // The negated comparison refuses NaN as well as values that are too large; writing it as a
        // greater-than would let NaN through.
        for (auto [field, value] : {std::pair{"x", c->x}, std::pair{"y", c->y}})
            if (!(std::fabs(value) <= lim::kMaxArtPosition))
                fail(which + ": " + field + " is " + formatNumber(value) + ", beyond the limit of " +
                     formatNumber(lim::kMaxArtPosition) + " px");
        for (auto [field, value] : {std::pair{"width", c->width()}, std::pair{"height", c->height()}})
            if (!(value <= lim::kMaxArtSize))
                fail(which + ": " + field + " is " + formatNumber(value) + ", beyond the limit of " +
                     formatNumber(lim::kMaxArtSize) + " px");
        if (n == "pozitieEnemy") ++turrets;
        // Platforms are matched by prefix, so "platformaX3" counts too, while the direction
        // markers and the other kinds need the exact name.
        if (n.rfind("platformaX", 0) == 0 || n.rfind("platformaY", 0) == 0) ++platforms;
        if (n == "platformaDir1" || n == "platformaDir2") ++markers;
        if (n == "pozitieViata" || n == "pozitieBile") ++pickups;
    }
    auto count = [&](int n, int limit, const char* what) {
        if (n > limit) fail(std::to_string(n) + " " + what + ", beyond the limit of " + std::to_string(limit));
    };
    count(turrets, lim::kMaxTurrets, "turrets (pozitieEnemy)");
    count(platforms, lim::kMaxPlatforms, "moving platforms (platformaX, platformaY)");
    // Two markers are allowed for each permitted platform, one for either direction.
    count(markers, 2 * lim::kMaxPlatforms, "platform direction markers (platformaDir1, platformaDir2)");
    count(pickups, lim::kMaxPickups, "pickups (pozitieViata, pozitieBile)");
}

}  // namespace

// Measures one instance of each body symbol the catalogue holds. Names it lacks are skipped
// without complaint, so this checks sizes and not completeness. The message takes the source from
// the catalogue because no level file is involved.
void checkBodyArt(const Catalogue& catalogue) {
    namespace lim = level_limits;
    static const char* const kBodies[] = {"Masina",  "CorpMasina", "WheelFront", "WheelBack", "projectile", "EnemyT",
                                          "EnemyTC", "platforma",  "bile",       "om",        "fruct",      "salata",
                                          "viata",   "Box",        "Key",        "bani"};
    for (const char* name : kBodies) {
        if (!catalogue.has(name)) continue;
        auto art = catalogue.create(name);
        for (auto [measure, value] : {std::pair{"width", art->width()}, std::pair{"height", art->height()}})
            if (!(value <= lim::kMaxArtSize))
                throw LevelError(catalogue.sourceOf(name) + ": symbol '" + name + "': " + measure + " is " +
                                 formatNumber(value) + " px, beyond the limit of " + formatNumber(lim::kMaxArtSize) +
                                 " px");
    }
}

namespace {

/// Line and column of a byte offset, for parse errors.
std::string lineColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Reads one record's fields and turns each fault into a LevelError naming source, record and
// field. It keeps references to the source name and the JSON object, so it must not outlive
// either. Every lookup goes through find, which notes the name; noOtherFields relies on those
// notes and is right only after all fields have been asked for.
class RecordReader {
public:
    RecordReader(const std::string& source, std::size_t index, const json& obj)
        : source_(source), index_(index), obj_(obj) {}

    // Being noreturn, it lets the readers below dereference their pointer straight after the null
    // check.
    [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
        throw LevelError(source_ + ": record " + std::to_string(index_) + ": field \"" + field + "\": " + problem);
    }

    const json* find(const char* field) {
        // The name is noted even when the field is absent. Only the pointer is kept, so callers
        // must pass strings that live as long as the reader, such as literals.
        seen_.push_back(field);
        auto it = obj_.find(field);
        return it == obj_.end() ? nullptr : &*it;
    }

    double number(const char* field) {
        const json* v = find(field);
        if (!v) fail(field, "missing");
        return numberValue(field, *v);
    }
    // Only an absent field yields nullopt. A field present as null goes on to numberValue and is
    // refused as "must be a number, not null".
    std::optional<double> optNumber(const char* field) {
        const json* v = find(field);
        if (!v) return std::nullopt;
        return numberValue(field, *v);
    }
    std::string text(const char* field) {
        const json* v = find(field);
        if (!v) fail(field, "missing");
        if (!v->is_string()) fail(field, "must be a text, not " + describe(*v));
        return v->get<std::string>();
    }
    std::optional<bool> optBool(const char* field) {
        const json* v = find(field);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) fail(field, "must be true or false, not " + describe(*v));
        return v->get<bool>();
    }
    int integer(const char* field) {
        const json* v = find(field);
        if (!v) fail(field, "missing");
        double d = numberValue(field, *v);
        // 2.0 passes and 2.5 does not. The bound of 1e9 keeps the cast below inside the range of a
        // 32-bit int, where a larger double would be undefined behaviour.
        if (d != std::floor(d) || std::fabs(d) > 1e9) fail(field, "must be a whole number");
        return static_cast<int>(d);
    }
    // The limit applies to both signs and is itself allowed. A NaN would pass, so the value must
    // come from one of the number readers, which refuse it.
    void within(const char* field, double value, double limit) const {
        if (std::fabs(value) > limit)
            fail(field, "is " + formatNumber(value) + ", beyond the limit of " + formatNumber(limit));
    }
    /// Fields the format does not know are refused: a misspelt "sensor" would
    /// otherwise silently build a solid body.
    void noOtherFields() const {
        // The comparison is by content, not by pointer, since it.key() is a std::string. The first
        // unknown key ends the check.
        for (auto it = obj_.begin(); it != obj_.end(); ++it)
            if (std::none_of(seen_.begin(), seen_.end(), [&it](const char* f) { return it.key() == f; }))
                fail(it.key(), "unknown field");
    }

private:
    double numberValue(const char* field, const json& v) const {
        if (!v.is_number()) fail(field, "must be a number, not " + describe(v));
        double d = v.get<double>();
        if (!std::isfinite(d)) fail(field, "must be a finite number");
        return d;
    }

    const std::string& source_;
    std::size_t index_;
    const json& obj_;
    std::vector<const char*> seen_;  ///< the fields asked for, by their names in the code
};

// Reads all fields first, then refuses unknown ones, then checks ranges. A misspelt required field
// is therefore reported as missing under its right name, while a misspelt optional one is reported
// as unknown.
LevelRecord readRecord(const std::string& source, std::size_t index, const json& obj) {
    if (!obj.is_object())
        throw LevelError(source + ": record " + std::to_string(index) + ": must be an object, not " + describe(obj));
    RecordReader r(source, index, obj);
    LevelRecord rec;
    rec.x = r.number("x");
    rec.y = r.number("y");
    rec.width = r.number("width");
    rec.height = r.number("height");
    rec.rotation = r.number("rotation");
    rec.type = r.text("type");
    rec.name = r.text("name");
    rec.bodyType = r.integer("bodyType");
    rec.sensor = r.optBool("sensor");
    rec.showLast = r.optBool("showLast");
    rec.f = r.optNumber("f");
    rec.d = r.optNumber("d");
    rec.rest = r.optNumber("rest");
    r.noOtherFields();
    namespace lim = level_limits;
    // The physics engine cannot give a box without area a mass (and asserts
    // on it, for the dynamic "d" and prop bodies); 0.001 m is the tables'
    // resolution.
    if (!(rec.width >= lim::kMinHalfSize)) r.fail("width", "must be at least 0.001");
    // The tables hold half sizes, so the smallest box allowed is 0.002 m across.
    if (!(rec.height >= lim::kMinHalfSize)) r.fail("height", "must be at least 0.001");
    // Far beyond any level; keeps the physics engine's float maths sane.
    r.within("x", rec.x, lim::kMaxPosition);
    r.within("y", rec.y, lim::kMaxPosition);
    r.within("width", rec.width, lim::kMaxHalfSize);
    r.within("height", rec.height, lim::kMaxHalfSize);
    r.within("rotation", rec.rotation, lim::kMaxRotation);
    // An absent optional stays unset and skips the check, so code that reads the record can still
    // tell "not given" from zero.
    for (auto [field, value] : {std::pair{"f", rec.f}, std::pair{"d", rec.d}, std::pair{"rest", rec.rest}})
        if (value) r.within(field, *value, 1e6);
    return rec;
}

/// The graphics must give the shell its start marker and the camera its
/// background; both are looked up as direct children by name.
void checkGraphics(const std::string& source, const json& graphics) {
    // Works on the raw JSON, before anything enters the catalogue, so a level without its markers
    // is refused even when no catalogue is given. Children that are not objects or have no text
    // name are passed over here, not refused.
    if (!graphics.is_object()) throw LevelError(source + ": \"graphics\" must be an object, not " + describe(graphics));
    auto items = graphics.find("items");
    if (items == graphics.end() || !items->is_array())
        throw LevelError(source + ": graphics: \"items\" must be a list of the level's children");
    bool car = false, bg = false;
    for (const json& item : *items) {
        if (!item.is_object()) continue;
        auto n = item.find("name");
        if (n == item.end() || !n->is_string()) continue;
        if (*n == "carPosition") car = true;
        if (*n == "bg") bg = true;
    }
    if (!car) throw LevelError(source + ": graphics: no child named \"carPosition\" (the truck's start marker)");
    if (!bg)
        throw LevelError(source + ": graphics: no child named \"bg\" (the background that sets the level's height)");
}

}  // namespace

const LevelList& LevelStore::getLevel(unsigned n) const {
    // The first request for an opened level parses it here, so this call can throw LevelError and
    // takes longer than later ones. After a failure the level is gone from the waiting list, and
    // asking again returns the empty list.
    prepare(n);
    auto it = levels_.find(n);
    if (it != levels_.end()) return it->second;
    // An empty list for anything the store does not hold; it is never filled.
    return empty_;
}

// Counts levels that are opened but not yet parsed, so the answer can turn from true to false when
// the first read of such a level fails.
bool LevelStore::hasLevel(unsigned n) const { return levels_.count(n) != 0 || waiting_.count(n) != 0; }

unsigned LevelStore::highestLevel() const {
    // The last key of each ordered map is its highest level number; 0 stands for "none", which
    // works because read refuses level 0.
    const unsigned read = levels_.empty() ? 0 : levels_.rbegin()->first;
    const unsigned opened = waiting_.empty() ? 0 : waiting_.rbegin()->first;
    return std::max(read, opened);
}

void LevelStore::setLevel(unsigned n, LevelList records) {
    // Without this, the next getLevel would parse the waiting text and overwrite the records given
    // here. The records are stored as they are, with none of the checks a file goes through.
    waiting_.erase(n);
    levels_[n] = std::move(records);
}

namespace {

/// N of a file named "levelN.json", N of one to four digits without a leading
/// zero; 0 for any other name.
unsigned levelFileNumber(std::string_view file) {
    constexpr std::string_view head = "level", tail = ".json";
    // Requiring more than head and tail together guarantees at least one digit, so digits[0] below
    // exists.
    if (file.size() <= head.size() + tail.size() || !file.starts_with(head) || !file.ends_with(tail)) return 0;
    const std::string_view digits = file.substr(head.size(), file.size() - head.size() - tail.size());
    if (digits.size() > 4 || digits[0] == '0') return 0;
    unsigned n = 0;
    // For "level12.json" the digits are "12" and n goes 1, then 1 * 10 + 2 = 12. Signs and spaces
    // fail the digit test, and four digits cannot overflow. Numbers up to 9999 come back;
    // levelFiles drops those above 1000.
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

}  // namespace

std::vector<std::pair<unsigned, std::string>> LevelStore::levelFiles(const std::string& dir, unsigned except) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error code given, a missing or unreadable folder returns false instead of throwing,
    // so it ends in this same message.
    if (!fs::is_directory(dir, ec)) throw LevelError(dir + ": not a folder of level files");
    // level1.json to level1000.json; no leading zeros, so that a number has
    // one file name.
    std::vector<std::pair<unsigned, std::string>> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const unsigned n = levelFileNumber(entry.path().filename().string());
        if (n == 0 || !entry.is_regular_file()) continue;
        // An except of 0 leaves nothing out, because 0 has already been skipped as "not a level
        // file".
        if (n > 1000 || n == except) continue;
        files.emplace_back(static_cast<unsigned>(n), entry.path().string());
    }
    if (ec) throw LevelError(dir + ": cannot list the folder: " + ec.message());
    // Folder order is unspecified. Sorting the pairs goes by number first, so level 2 comes before
    // level 10 and the first fault reported is the same on each system.
    std::sort(files.begin(), files.end());
    return files;
}

void LevelStore::loadDirectory(const std::string& dir, Catalogue* catalogue, unsigned except) {
    // Files are committed one at a time: when one fails, the levels before it stay loaded and
    // those after it are not read.
    for (const auto& [n, path] : levelFiles(dir, except)) loadFile(path, n, catalogue);
}

namespace {

/// A quick look at a level file's text: true when it is plainly well-formed
/// JSON (ASCII, no deeper than the limit) holding one object whose members
/// are a "records" list of at most the record limit, a "graphics" object and
/// an optional "comment", each once. False means only "not plainly so": the
/// full read then decides, and names the fault if there is one.
bool looksWellFormed(const std::string& text) {
    // The cursor p is shared by all the lambdas below; each moves it past what it accepted. After
    // a false its place means nothing, so every caller must give up at once.
    const char* p = text.data();
    const char* const end = p + text.size();
    auto space = [&] {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    };
    auto digits = [&] {
        const char* from = p;
        while (p != end && *p >= '0' && *p <= '9') ++p;
        return p != from;
    };
    auto string = [&](std::string_view* out) {
        if (p == end || *p != '"') return false;
        const char* from = ++p;
        while (p != end && *p != '"') {
            const unsigned char c = static_cast<unsigned char>(*p);
            // Raw control characters are invalid in JSON, and bytes from 0x80 up are left to the
            // full parser, which spares this scan from checking UTF-8.
            if (c < 0x20 || c >= 0x80) return false;
            // Escapes are checked but not decoded. The separate test for a zero byte is needed
            // because strchr also finds the terminator of its list.
            if (c == '\\') {
                if (++p == end) return false;
                if (*p == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (++p == end || !std::isxdigit(static_cast<unsigned char>(*p))) return false;
                } else if (!std::strchr("\"\\/bfnrt", *p) || *p == 0) {
                    return false;
                }
            }
            ++p;
        }
        if (p == end) return false;
        // The view holds the raw text between the quotes. A key spelt with escapes thus never
        // equals "records" here and simply sends the file to the full read.
        if (out) *out = std::string_view(from, static_cast<std::size_t>(p - from));
        ++p;
        return true;
    };
    auto word = [&](std::string_view w) {
        // The length is compared first so that the view cannot reach past the end. Text following
        // the word, as in "truex", is caught by the caller, which expects a comma or a closing
        // bracket.
        if (static_cast<std::size_t>(end - p) < w.size() || std::string_view(p, w.size()) != w) return false;
        p += w.size();
        return true;
    };
    // Any value, with lists and objects nested at most `room` deeper; counts
    // a list's elements into `count` when given.
    auto value = [&](auto& self, int room, std::size_t* count) -> bool {
        space();
        if (p == end) return false;
        const char c = *p;
        if (c == '{' || c == '[') {
            // This bound also limits the recursion, so deeply nested text cannot exhaust the
            // stack. Only lists and objects use up room.
            if (room <= 0) return false;
            const char close = c == '{' ? '}' : ']';
            ++p;
            space();
            if (p != end && *p == close) return ++p, true;
            for (;;) {
                if (c == '{') {
                    space();
                    if (!string(nullptr)) return false;
                    space();
                    if (p == end || *p != ':') return false;
                    ++p;
                }
                // Inner values get no counter, so only the elements of the outermost list are
                // counted: [[1,2],3] gives 2.
                if (!self(self, room - 1, nullptr)) return false;
                if (count) ++*count;
                space();
                if (p == end) return false;
                if (*p == close) return ++p, true;
                if (*p != ',') return false;
                // After a comma the loop demands another element, so "[1,]" fails when the value
                // parser meets the bracket.
                ++p;
            }
        }
        if (c == '"') return string(nullptr);
        if (c == 't') return word("true");
        if (c == 'f') return word("false");
        if (c == 'n') return word("null");
        if (c == '-') ++p;
        if (p == end) return false;
        // JSON allows no leading zeros. For "012" only the 0 is taken, and the caller then finds a
        // 1 where a comma or an end should be.
        if (*p == '0') {
            ++p;
        } else if (!digits()) {
            return false;
        }
        // The comma operator steps over the point before digits are required, so "1." is refused.
        if (p != end && *p == '.' && (++p, !digits())) return false;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != end && (*p == '+' || *p == '-')) ++p;
            if (!digits()) return false;
        }
        return true;
    };
    space();
    if (p == end || *p != '{') return false;
    ++p;
    bool records = false, graphics = false, comment = false;
    for (bool first = true;; first = false) {
        space();
        if (p != end && *p == '}' && first) return false;  // no records, no graphics
        std::string_view key;
        if (!string(&key)) return false;
        space();
        if (p == end || *p != ':') return false;
        ++p;
        space();
        if (p == end) return false;
        if (key == "records") {
            std::size_t n = 0;
            // The depth is one less than the limit because the enclosing object already uses one
            // level. A second "records" or too many elements yields only false here; the full read
            // words any error.
            if (records || *p != '[' || !value(value, kMaxJsonDepth - 1, &n) || n > level_limits::kMaxRecords)
                return false;
            records = true;
        } else if (key == "graphics") {
            if (graphics || *p != '{' || !value(value, kMaxJsonDepth - 1, nullptr)) return false;
            graphics = true;
        } else if (key == "comment") {
            if (comment || !value(value, kMaxJsonDepth - 1, nullptr)) return false;
            comment = true;
        } else {
            return false;
        }
        space();
        if (p == end) return false;
        if (*p == '}') break;
        if (*p != ',') return false;
        ++p;
    }
    // Only white space may follow the closing brace.
    ++p;
    space();
    return p == end && records && graphics;
}

}  // namespace

void LevelStore::openDirectory(const std::string& dir, Catalogue* catalogue, unsigned except) {
    for (const auto& [n, path] : levelFiles(dir, except)) {
        std::string text, error;
        if (!readTextFile(path, text, error)) throw LevelError(path + ": " + error);
        if (!looksWellFormed(text)) {
            // A file that is not plainly well-formed is read in full at once, so its faults show
            // up when the folder is opened and not in the middle of play.
            loadString(text, path, n, catalogue);
            continue;
        }
        // Checked now because read, which makes the same check, runs only when the level is first
        // asked for.
        if (catalogue && catalogue->has("Level" + std::to_string(n)))
            throw LevelError(path + ": the catalogue already has a symbol \"Level" + std::to_string(n) + "\"");
        // Drops any older table, so that if the waiting text later proves bad, getLevel cannot
        // fall back to the previous version.
        levels_.erase(n);
        // The raw catalogue pointer is kept until the level is read, so the catalogue must outlive
        // that first request; it may be null.
        waiting_[n] = Waiting{path, std::move(text), catalogue};
    }
}

void LevelStore::prepare(unsigned n) const {
    // Does nothing for a level already read or unknown. Otherwise it fills levels_ and also adds
    // the level's symbol to the catalogue, so it must have run before "Level<n>" is created from
    // there.
    auto it = waiting_.find(n);
    if (it == waiting_.end()) return;
    // Taken out first: a file that fails stays unread and says so once.
    Waiting w = std::move(it->second);
    waiting_.erase(it);
    read(w.text, w.path, n, w.catalogue);
}

void LevelStore::loadFile(const std::string& path, unsigned n, Catalogue* catalogue) {
    std::string text, error;
    if (!readTextFile(path, text, error)) throw LevelError(path + ": " + error);
    loadString(text, path, n, catalogue);
}

void LevelStore::loadString(const std::string& text, const std::string& source, unsigned n, Catalogue* catalogue) {
    // The new text takes the place of one waiting for the same number, even if the read below then
    // fails; a table already in levels_ survives such a failure.
    waiting_.erase(n);
    read(text, source, n, catalogue);
}

void LevelStore::read(const std::string& text, const std::string& source, unsigned n, Catalogue* catalogue) const {
    if (n == 0) throw LevelError(source + ": level numbers start at 1");
    json doc;
    try {
        doc = parseJson(text, kMaxJsonDepth, /*rejectDuplicates=*/false);
    } catch (const JsonTooDeep&) {
        throw LevelError(source + ": nested deeper than the limit of " + std::to_string(kMaxJsonDepth) + " levels");
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1 while lineColumn takes an offset from 0, hence the
        // subtraction; 0 is kept as it is to avoid wrapping round.
        throw LevelError(source + ": not valid JSON at " + lineColumn(text, e.byte > 0 ? e.byte - 1 : 0));
    }
    if (!doc.is_object()) throw LevelError(source + ": a level file is one JSON object");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "records" && it.key() != "graphics" && it.key() != "comment")
            throw LevelError(source + ": unknown member \"" + it.key() + "\"");
    auto records = doc.find("records");
    if (records == doc.end()) throw LevelError(source + ": no \"records\" list");
    if (!records->is_array()) throw LevelError(source + ": \"records\" must be a list, not " + describe(*records));
    auto graphics = doc.find("graphics");
    if (graphics == doc.end()) throw LevelError(source + ": no \"graphics\" symbol");
    checkGraphics(source, *graphics);

    LevelList list;
    list.reserve(records->size());
    if (records->size() > level_limits::kMaxRecords)
        throw LevelError(source + ": " + std::to_string(records->size()) + " records, beyond the limit of " +
                         std::to_string(level_limits::kMaxRecords));
    for (std::size_t i = 0; i < records->size(); ++i) list.push_back(readRecord(source, i, (*records)[i]));
    // Runs after each record has passed its own range checks, so the box arithmetic works on
    // finite, bounded numbers.
    checkTable(source, list);

    // Without a catalogue the records are still stored, but the graphics get only the check for
    // their named children.
    if (catalogue) {
        const std::string linkage = "Level" + std::to_string(n);
        // Loading the same level twice into one catalogue ends here, since the first load left its
        // symbol behind.
        if (catalogue->has(linkage))
            throw LevelError(source + ": the catalogue already has a symbol \"" + linkage + "\"");
        json wrapped = json::object();
        // Wraps the symbol as a catalogue document of the form {"symbols": {"Level3": ...}}. The
        // move empties the graphics inside doc, which must not be read after this.
        wrapped["symbols"][linkage] = std::move(*graphics);
        try {
            catalogue->loadDocument(std::move(wrapped), source);
        } catch (const AssetError& e) {
            throw LevelError(source + ": graphics: " + e.what());
        }
        try {
            // The art can be measured only once the symbol is in the catalogue, so it is added
            // first and taken out again on refusal. Otherwise a corrected file would be turned
            // away as a duplicate.
            checkArt(source, *catalogue, linkage);
        } catch (...) {
            catalogue->remove(linkage);  // a refused level leaves no trace
            throw;
        }
    }
    // Only a fully valid file replaces the table.
    levels_[n] = std::move(list);
}

}  // namespace kb
