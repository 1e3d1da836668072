/*
 * Keeps a map from finger to id and a set of the ids in use; begin and end change both together,
 * so an id is free again once its finger ends.
 */
#include "platform/sdl/TouchIds.h"

namespace kb {

int TouchIds::begin(Finger finger) {
    if (auto held = find(finger)) return *held;
    // With 1 and 3 held, the loop stops at 2.
    int id = 1;
    while (used_.count(id)) ++id;
    used_.insert(id);
    byFinger_.emplace(finger, id);
    return id;
}

std::optional<int> TouchIds::end(Finger finger) {
    auto it = byFinger_.find(finger);
    if (it == byFinger_.end()) return std::nullopt;
    const int id = it->second;
    used_.erase(id);
    byFinger_.erase(it);
    return id;
}

std::optional<int> TouchIds::find(Finger finger) const {
    auto it = byFinger_.find(finger);
    if (it == byFinger_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kb
