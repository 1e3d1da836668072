#pragma once
// Every collision rule of the game, in one contact listener installed in
// each level's world.
#include <box2d/box2d.h>

#include <string>

namespace kb {

class Main;

class custom_contact_listener : public b2ContactListener {
public:
    explicit custom_contact_listener(Main& game);
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    /// The contact's fixture whose body's record has that `name`, first fixture first.
    static b2Fixture* getFixture(const std::string& kind, b2Contact* contact);
    /// The same lookup on `nume`.
    static b2Fixture* getFixtureNume(const std::string& kind, b2Contact* contact);

private:
    void applyRules(b2Contact* contact);
    Main& game_;
};

}  // namespace kb
