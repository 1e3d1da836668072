#pragma once
// Touch-point ids as the game sees them (from 1, the lowest free one) for the
// device's own finger identifiers, which may be any number, 0 included.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace kb {

class TouchIds {
public:
    /// A device finger: (touch device, finger id).
    using Finger = std::pair<int64_t, int64_t>;

    /// The id for a finger coming down: the lowest id not held by another
    /// finger. A finger already down keeps its id.
    int begin(Finger finger);
    /// The id of a finger going up, which becomes free; nullopt for a finger
    /// that was never down.
    std::optional<int> end(Finger finger);
    /// The id a finger holds, if it is down.
    std::optional<int> find(Finger finger) const;
    int active() const { return static_cast<int>(byFinger_.size()); }
    /// Every finger still down, with its id (e.g. to release on focus loss).
    const std::map<Finger, int>& fingers() const { return byFinger_; }

private:
    std::map<Finger, int> byFinger_;
    std::set<int> used_;
};

}  // namespace kb
