#include "engine/JsonRead.h"

#include <algorithm>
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
    CheckingSax(json& root, int maxDepth, bool rejectDuplicates, const std::string* counted = nullptr)
        : dom_(root), maxDepth_(maxDepth), rejectDuplicates_(rejectDuplicates), counted_(counted) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }

    bool start_object(std::size_t n) {
        deeper();
        if (objects_ == keys_.size()) keys_.emplace_back();
        keys_[objects_++].clear();
        path_.push_back(lastKey_);
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        lastKey_ = k;
        if (counted_ && k == *counted_) ++occurrence_;
        if (rejectDuplicates_ && !keys_[objects_ - 1].insert(k)) {
            if (!counted_) throw Repeated{k};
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
            if (!many_.empty()) return many_.insert(k).second;
            if (std::find(few_.begin(), few_.end(), k) != few_.end()) return false;
            few_.push_back(k);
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

}  // namespace

json parseJson(const std::string& text, int maxDepth, bool rejectDuplicates) {
    json root;
    try {
        CheckingSax sax(root, maxDepth, rejectDuplicates);
        json::sax_parse(text, &sax);
    } catch (const CheckingSax::Repeated& r) {
        // Again, counting that key, up to the same repeat.
        json again;
        CheckingSax counting(again, maxDepth, rejectDuplicates, &r.key);
        json::sax_parse(text, &counting);
    }
    return root;
}

}  // namespace kb
