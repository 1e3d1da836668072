#pragma once
// A small multicast callback list. Handlers may connect or disconnect other
// handlers (or themselves) while the signal is being emitted: a handler
// removed during an emit is not called afterwards, one added during an emit
// is first called by the next emit.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kb {

/// Identifies one connected handler; 0 is never a valid id.
using Connection = int;

template <class... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;

    /// Adds a handler at the end of the list and returns its id.
    Connection connect(Handler fn) {
        auto slot = std::make_shared<Slot>();
        slot->id = ++lastId_;
        slot->fn = std::move(fn);
        slots_.push_back(slot);
        return slot->id;
    }

    /// Removes the handler with that id; unknown ids are ignored.
    void disconnect(Connection id) {
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->alive = false;
                slots_.erase(it);
                return;
            }
        }
    }

    void disconnectAll() {
        for (auto& s : slots_) s->alive = false;
        slots_.clear();
    }

    bool connected(Connection id) const {
        for (auto& s : slots_)
            if (s->id == id) return true;
        return false;
    }

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    /// Calls every handler connected when the emit starts, in connection order.
    void emit(Args... args) {
        if (slots_.empty()) return;
        auto snapshot = slots_;
        for (auto& s : snapshot)
            if (s->alive) s->fn(args...);
    }

private:
    struct Slot {
        Connection id = 0;
        bool alive = true;
        Handler fn;
    };
    std::vector<std::shared_ptr<Slot>> slots_;
    Connection lastId_ = 0;
};

}  // namespace kb
