#include "engine/JsonRead.h"

#include <map>
#include <set>

namespace kb {
namespace {

using json = nlohmann::json;

/// The library's own DOM builder with the checks in front of it.
class CheckingSax {
public:
    CheckingSax(json& root, int maxDepth, bool rejectDuplicates)
        : dom_(root), maxDepth_(maxDepth), rejectDuplicates_(rejectDuplicates) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }

    bool start_object(std::size_t n) {
        deeper();
        keys_.emplace_back();
        path_.push_back(lastKey_);
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        lastKey_ = k;
        const int occurrence = ++seen_[k];
        if (rejectDuplicates_ && !keys_.back().insert(k).second) {
            std::vector<std::string> path(path_.begin() + 1, path_.end());
            throw JsonDuplicateKey{k, std::move(path), occurrence};
        }
        return dom_.key(k);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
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

private:
    void deeper() {
        if (++depth_ > maxDepth_) throw JsonTooDeep{};
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int maxDepth_;
    bool rejectDuplicates_;
    int depth_ = 0;
    std::vector<std::set<std::string>> keys_;
    std::vector<std::string> path_;  // the key each open object sits under
    std::map<std::string, int> seen_;
    std::string lastKey_;
};

}  // namespace

json parseJson(const std::string& text, int maxDepth, bool rejectDuplicates) {
    json root;
    CheckingSax sax(root, maxDepth, rejectDuplicates);
    json::sax_parse(text, &sax);
    return root;
}

}  // namespace kb
