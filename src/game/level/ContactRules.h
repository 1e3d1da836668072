#pragma once
// Every collision rule of the game, in one contact listener installed in
// each level's world. The rules are a table of named rules (ContactRules.cpp),
// each a pair of body kinds and what their contact does.
#include <box2d/box2d.h>

#include <string>
#include <vector>

namespace kb {

class GameState;

class custom_contact_listener : public b2ContactListener {
public:
    explicit custom_contact_listener(GameState& game);
    /// Applies every rule whose pair of kinds matches the two bodies. A step
    /// that fails (a sound with no free channel) ends this contact's rules;
    /// what was applied stays.
    void BeginContact(b2Contact* contact) override;
    /// Changes nothing.
    void EndContact(b2Contact* contact) override;
    /// The contact's fixture whose body's record has that `name`, first fixture first.
    static b2Fixture* getFixture(const std::string& kind, b2Contact* contact);
    /// The same lookup on `nume`.
    static b2Fixture* getFixtureNume(const std::string& kind, b2Contact* contact);

    /// Catalogue names of the two sounds the rules play.
    static constexpr const char* explode = "explode";
    static constexpr const char* Colect = "Colect";

    /// The names of the rules, in the order they are tried.
    static const std::vector<std::string>& ruleNames();

private:
    /// Applies, in order, every rule whose pair of kinds the contact holds.
    void applyRules(b2Contact* contact);
    GameState& game_;
};

}  // namespace kb
