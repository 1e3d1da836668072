/*
 * Turns JSON text into a document in up to three passes. QuickReader walks the text first with a
 * bare pointer and answers only yes or no, so every fault in the text is reported by a later pass.
 * When it says no, its half-built result is dropped and the library parses the text again, with
 * CheckingSax standing between the parser and the library's own document builder to watch depth
 * and repeated keys. A repeat found there ends that pass by an exception, and one more pass counts
 * the key's appearances so that the error can name the right one.
 */
#include "engine/JsonRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace kb {
namespace {

using json = nlohmann::json;

/// The library's own DOM builder with the checks in front of it. Keys are
/// counted only in a second pass over a text found to repeat one, to say
/// which appearance of it is the repeat.
class CheckingSax {
public:
    // With `counted` null a repeat throws Repeated; with a key given it throws JsonDuplicateKey.
    // The pointer is kept, not the string, so the string must outlive the parse.
    CheckingSax(json& root, int maxDepth, bool rejectDuplicates, const std::string* counted = nullptr)
        : dom_(root), maxDepth_(maxDepth), rejectDuplicates_(rejectDuplicates), counted_(counted) {}

    // The library's parser calls these by name for each value and stops when one returns false, so
    // the builder's answer is passed back unchanged.
    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    // Part of the interface the parser expects; JSON text has no binary values.
    bool binary(json::binary_t& v) { return dom_.binary(v); }

    bool start_object(std::size_t n) {
        // Checked before the builder sees the bracket, so nothing is built past the limit.
        deeper();
        // Key lists are never removed, just cleared and used again, so `keys_` grows to the
        // deepest nesting of objects and no further. `objects_` says how many of them are in use.
        if (objects_ == keys_.size()) keys_.emplace_back();
        keys_[objects_++].clear();
        path_.push_back(lastKey_);
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        lastKey_ = k;
        // Counted before the repeat test, so the repeat itself is included: in
        // {"k":0,"m":{"k":1,"k":2}} the error carries occurrence 3.
        if (counted_ && k == *counted_) ++occurrence_;
        if (rejectDuplicates_ && !keys_[objects_ - 1].insert(k)) {
            if (!counted_) throw Repeated{k};
            // The outermost object sits under no key, so its entry is left out. For the repeated
            // "k" in {"m":{"k":1,"k":2}} this leaves just "m".
            std::vector<std::string> path(path_.begin() + 1, path_.end());
            throw JsonDuplicateKey{k, std::move(path), occurrence_};
        }
        return dom_.key(k);
    }
    bool end_object() {
        --depth_;
        --objects_;
        path_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        deeper();
        return dom_.start_array(n);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    // The builder throws the library's exception, as it does by default, and so syntax errors
    // reach the caller of parseJson.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        return dom_.parse_error(position, token, ex);
    }

    /// The first pass's finding: this key is repeated in its object.
    struct Repeated {
        std::string key;
    };

private:
    /// The keys of one open object: a short list, a set once it grows.
    class Keys {
    public:
        void clear() {
            few_.clear();
            many_.clear();
        }
        /// False when the key is there already.
        bool insert(const std::string& k) {
            // A filled set marks the larger form: the short list is no longer looked at until
            // clear() empties both.
            if (!many_.empty()) return many_.insert(k).second;
            if (std::find(few_.begin(), few_.end(), k) != few_.end()) return false;
            few_.push_back(k);
            // The 17th key moves all of them into the set. Up to 16 a scan of the list is enough;
            // beyond that, scanning for each new key would grow quadratic.
            if (few_.size() > 16) {
                many_.insert(few_.begin(), few_.end());
                few_.clear();
            }
            return true;
        }

    private:
        std::vector<std::string> few_;
        std::unordered_set<std::string> many_;
    };

    void deeper() {
        // An exception, since returning false would merely end the parse without telling parseJson
        // why. Objects and arrays count alike: with a limit of 2, [[1]] passes and a third bracket
        // inside it throws.
        if (++depth_ > maxDepth_) throw JsonTooDeep{};
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int maxDepth_;
    bool rejectDuplicates_;
    const std::string* counted_;
    int occurrence_ = 0;
    int depth_ = 0;
    std::vector<Keys> keys_;  // of the open objects, outermost first; kept for reuse
    size_t objects_ = 0;
    std::vector<std::string> path_;  // the key each open object sits under
    std::string lastKey_;
};

/// A quick reader for the plain JSON the game's own files hold. It builds the
/// same document as the library's parser does, or gives up (returns false)
/// on anything it does not take itself (a syntax error, a repeated key, too
/// deep a nesting, bytes outside ASCII, a number out of range): the library's
/// parser then reads the text again and reports what it finds.
class QuickReader {
public:
    // Holds pointers into `text`, which must stay alive and unchanged while reading.
    QuickReader(const std::string& text, int maxDepth)
        : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

    bool read(json& out) {
        if (!value(out)) return false;
        space();
        // Anything but white space after the value is refused, such as the second number in "1 2".
        return p_ == end_;
    }

private:
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // What follows the word is not looked at here: in "truex" the x is left for next() or read()
    // to refuse.
    bool literal(const char* word, json v, json& out) {
        for (const char* w = word; *w; ++w, ++p_)
            if (p_ == end_ || *p_ != *w) return false;
        out = std::move(v);
        return true;
    }
    bool value(json& out) {
        space();
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(out);
            case '[':
                return array(out);
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                return literal("true", true, out);
            case 'f':
                return literal("false", false, out);
            case 'n':
                return literal("null", nullptr, out);
            default:
                // Any other character lands here too, and number() refuses what cannot start a
                // number. That also catches the comma in "[1,]", where a value must follow.
                return number(out);
        }
    }
    /// Past an opening bracket: false beyond the depth allowed; `empty` when
    /// the closing one follows at once (and is passed too).
    bool open(char close, bool& empty) {
        // value(), object() and array() call each other, so this limit also bounds how deep the
        // call stack goes.
        if (++depth_ > maxDepth_) return false;
        ++p_;
        space();
        empty = p_ != end_ && *p_ == close;
        if (empty) close_();
        return true;
    }
    void close_() {
        ++p_;
        --depth_;
    }
    /// After a member or an element: a comma (`more`) or the closing bracket.
    bool next(char close, bool& more) {
        space();
        if (p_ == end_) return false;
        more = *p_ == ',';
        if (more)
            ++p_;
        else if (*p_ == close)
            close_();
        else
            return false;
        return true;
    }
    bool object(json& out) {
        out = json::object();
        // Members go straight into the object's underlying map, whose emplace reports a key
        // already there.
        json::object_t& members = *out.get_ptr<json::object_t*>();
        bool empty = false, more = true;
        if (!open('}', empty)) return false;
        if (empty) return true;
        while (more) {
            space();
            std::string key;
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            json member;
            if (!value(member)) return false;
            // Refused even when the caller allows repeats: emplace would keep the first value
            // where the library's builder keeps the last.
            if (!members.emplace(std::move(key), std::move(member)).second) return false;  // a repeat
            if (!next('}', more)) return false;
        }
        return true;
    }
    bool array(json& out) {
        out = json::array();
        json::array_t& elements = *out.get_ptr<json::array_t*>();
        bool empty = false, more = true;
        if (!open(']', empty)) return false;
        if (empty) return true;
        while (more) {
            // The element is made first and filled in place. The reference stays good because
            // nothing is added to this list until value() returns.
            elements.emplace_back();
            if (!value(elements.back()) || !next(']', more)) return false;
        }
        return true;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Takes exactly four hex digits: "00e9" gives 14 * 16 + 9 = 233.
    bool hex4(unsigned& code) {
        if (end_ - p_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex(*p_++);
            if (d < 0) return false;
            code = code * 16 + static_cast<unsigned>(d);
        }
        return true;
    }
    // Writes a code point as one to four UTF-8 bytes: 233 becomes 0xC3 0xA9.
    static void utf8(unsigned code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool string(std::string& out) {
        ++p_;  // the opening quote
        for (;;) {
            // Plain characters are copied a run at a time. The casts make the range tests come out
            // the same whether char is signed or not.
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, p_);
            if (p_ == end_) return false;
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            if (*p_ != '\\') return false;  // a control character or a byte outside ASCII
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    // A low surrogate may not come first; a high one must be followed at once by
                    // an escaped low one.
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {  // a pair of surrogates
                        unsigned low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
    }
    bool number(json& out) {
        const char* start = p_;
        bool negative = false, whole = true;
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        auto digits = [this] {
            const char* from = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ - from;
        };
        if (p_ == end_) return false;
        if (*p_ == '0') {
            // Just the one zero is taken, so in "01" the 1 is left over and the text is refused.
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            digits();
        } else {
            return false;
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            whole = false;
            // At least one digit must follow the point, and likewise the exponent sign below: "1."
            // and "1e+" are refused.
            if (digits() == 0) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            whole = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (digits() == 0) return false;
        }
        // As the library's reader: whole numbers that fit are integers (signed
        // when negative), everything else a double.
        if (whole && negative) {
            std::int64_t v = 0;
            // Converts the span already checked; the `ptr` test makes sure all of it was used. A
            // whole number too large for 64 bits, such as 18446744073709551616, falls through to
            // the double below.
            if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) {
                out = v;
                return true;
            }
        } else if (whole) {
            std::uint64_t v = 0;
            if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) {
                out = v;
                return true;
            }
        }
        double v = 0;
        auto r = std::from_chars(start, p_, v);
        // 1e999 ends here, leaving the library to report it.
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) return false;
        out = v;
        return true;
    }

    const char* p_;
    const char* end_;
    int maxDepth_;
    int depth_ = 0;
};

}  // namespace

json parseJson(const std::string& text, int maxDepth, bool rejectDuplicates) {
    json root;
    // Success already means no repeated key and no excess depth, so `rejectDuplicates` need not be
    // looked at.
    if (QuickReader(text, maxDepth).read(root)) return root;
    // The quick reader may have left part of a document behind.
    root = json();
    try {
        CheckingSax sax(root, maxDepth, rejectDuplicates);
        json::sax_parse(text, &sax);
    } catch (const CheckingSax::Repeated& r) {
        // Again, counting that key, up to the same repeat.
        json again;
        // `r.key` lives in the caught exception, which lasts until this handler is left, so the
        // pointer holds for the whole pass. JsonDuplicateKey is thrown from here to the caller.
        CheckingSax counting(again, maxDepth, rejectDuplicates, &r.key);
        json::sax_parse(text, &counting);
    }
    return root;
}

}  // namespace kb
