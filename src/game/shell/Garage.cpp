// Stars and best times on the win and level-select screens, the money bank,
// and the garage where the money buys engine and wheel tiers.
#include <algorithm>
#include <string>
#include <vector>

#include "game/shell/Main.h"

namespace kb {

namespace {

// A screen without this text field is left as it is, so callers need not check which fields their
// art carries.
void setText(Container& screen, const std::string& field, const std::string& value) {
    if (auto t = screen.child<TextField>(field)) t->text = value;
}

/// Sends a clip to frame `frame`, clamped to the clip's frames.
void showFrame(const std::shared_ptr<Clip>& clip, int frame) {
    if (clip) clip->gotoAndStop(std::clamp(frame, 1, clip->totalFrames()));
}

// The tiers are stored as doubles; the cast drops the fraction and the clamp brings a value
// outside 0 to kTopTier back to the nearest end, so 2.9 reads as 2 and -1 as 0.
int tierOf(double value) { return std::clamp(static_cast<int>(value), 0, kTopTier); }

}  // namespace

// Stars and time go into `rewards` even when `screen` is null; the coins are banked, and the texts
// filled, only when there is a screen to show them on.
void Main::recordWin(Clip* screen) {
    const int level = static_cast<int>(currentLevel);
    lastStars = starsFor(level, gameTime, life);
    const bool best = rewards.recordWin(level, lastStars, gameTime);
    if (!screen) return;
    // Coins that would lift the bank above kMaxMoney are dropped.
    rewards.money = std::min(rewards.money + colectedMoney, Rewards::kMaxMoney);
    // Frame n + 1 of the stars shows n of them lit.
    showFrame(screen->child<Clip>("stars"), lastStars + 1);
    setText(*screen, "best", "Best: " + raceTime(rewards.bestTime[std::clamp(level, 0, Rewards::kLevels)]));
    if (auto badge = screen->getChildByName("newBest")) badge->visible = best;
    setText(*screen, "total", "Total: " + formatNumber(rewards.money));
}

void Main::showBestStars(Container& levelButtons) {
    // Levels count from 1, and `rewards.stars` is indexed by the level number itself.
    for (int n = 1; n <= Rewards::kLevels; ++n)
        if (auto button = levelButtons.child<Container>("level" + std::to_string(n)))
            showFrame(button->child<Clip>("stars"), rewards.stars[n] + 1);
}

// Each handler except "moreg" checks `stageFocus` first, so a touch does nothing while that is
// false. Purchases redraw through refreshGarage, which does not lay the truck out again.
void Main::showGarage() {
    garageScreen = addStage("Garage");
    wire(*garageScreen, "buyMotor", [this](DisplayObject&) {
        if (stageFocus) buyUpgrade(Upgrade::Engine);
    });
    wire(*garageScreen, "buyWheels", [this](DisplayObject&) {
        if (stageFocus) buyUpgrade(Upgrade::Wheels);
    });
    wire(*garageScreen, "garageBack", [this](DisplayObject&) {
        if (!stageFocus) return;
        // The buttons are unwired while `garageScreen` still holds them, before the screens are
        // cleared and level select is built.
        for (const char* b : {"buyMotor", "buyWheels", "garageBack", "moreg"}) unwire(*garageScreen, b);
        removeAllChilds(*this);
        showLevelSelect();
    });
    wire(*garageScreen, "moreg", [this](DisplayObject& b) { buttonClick(b); });
    layoutGarageTruck();
    refreshGarage();
}

void Main::layoutGarageTruck() {
    auto truck = garageScreen->child<Container>("garageTruck");
    auto box = garageScreen->getChildByName("truckBox");
    if (truck && box) layoutTruck(*truck, *box);
}

void Main::layoutTruck(Container& truck, const DisplayObject& box) {
    // The wheels sit where the rig puts them, read from the same template.
    if (catalogue_.has("Masina")) {
        auto rig = catalogue_.createClip("Masina");
        for (auto [wheel, point] : {std::pair{"backWheel", "wheel1"}, std::pair{"frontWheel", "wheel2"}}) {
            auto w = truck.getChildByName(wheel);
            auto at = rig->getChildByName(point);
            if (!w || !at) continue;
            w->x = at->x;
            w->y = at->y;
        }
    }
    // Then the whole truck, turned as the screen has it, is fitted into its
    // box, standing on the box's bottom.
    Container* space = truck.parent();
    // Back to the origin at scale 1 first, so the measurement does not depend on an earlier layout
    // and repeated calls give the same result.
    truck.x = truck.y = 0;
    truck.scaleX = truck.scaleY = 1;
    const Rect area = box.getBounds(space);
    const Rect size = truck.getBounds(space);
    if (size.empty || size.width <= 0 || size.height <= 0) return;
    // The smaller ratio keeps the proportions and fits both ways: a 400 by 100 truck in a 200 by
    // 100 box gets min(0.5, 1) = 0.5.
    const double scale = std::min(area.width / size.width, area.height / size.height);
    truck.scaleX = truck.scaleY = scale;
    // Measured again because scaling also moves the bounds relative to the truck's origin. With a
    // box from y 10, height 100, and fitted bounds from y -20, height 50, y becomes 10 + 100 - 50
    // + 20 = 80, which puts the truck's bottom at 110, the box's bottom.
    const Rect fitted = truck.getBounds(space);
    truck.x = area.x + (area.width - fitted.width) / 2 - fitted.x;
    truck.y = area.y + area.height - fitted.height - fitted.y;
}

// Tier 0 is frame 1 of each "grafica" clip, hence the + 1.
void Main::dressTruck(Container& truck) const {
    if (auto body = truck.child<Container>("body"))
        showFrame(body->child<Clip>("grafica"), tierOf(currentMotor[0]) + 1);
    for (const char* w : {"frontWheel", "backWheel"})
        if (auto wheel = truck.child<Container>(w))
            showFrame(wheel->child<Clip>("grafica"), tierOf(currentWheels[0]) + 1);
}

void Main::showTrucks(Container& screen) {
    // Each "showTruck" stands in the "showTruckBox" beside it.
    std::vector<Container*> parents{&screen};
    // A walk of the display tree with its own stack instead of recursion; a truck found on the way
    // is not searched inside.
    while (!parents.empty()) {
        Container* c = parents.back();
        parents.pop_back();
        auto truck = c->child<Container>("showTruck");
        auto box = c->getChildByName("showTruckBox");
        if (truck && box) {
            layoutTruck(*truck, *box);
            dressTruck(*truck);
        }
        for (const auto& child : c->children())
            if (Container* inner = child->asContainer(); inner && child != truck) parents.push_back(inner);
    }
}

// Returns true only when the tier was bought. Each outcome ends in refreshGarage with its own
// message, and a refusal changes neither money nor tier.
bool Main::buyUpgrade(Upgrade which) {
    // A reference, so the assignment below writes straight into the current engine or wheels.
    double& tier = which == Upgrade::Engine ? currentMotor[0] : currentWheels[0];
    const int next = tierOf(tier) + 1;
    const char* part = which == Upgrade::Engine ? "ENGINE" : "WHEELS";
    if (next > kTopTier) {
        refreshGarage(std::string(part) + " AT THE TOP TIER");
        return false;
    }
    const double price = upgradePrice(which, next);
    // Money equal to the price is enough. With 350 in the bank and a price of 500 the message asks
    // for 150 more.
    if (rewards.money < price) {
        refreshGarage("NEED " + formatNumber(price - rewards.money) + " MORE MONEY");
        return false;
    }
    rewards.money -= price;
    tier = next;
    // Saved after both changes, so the payment and the new tier are stored together.
    SaveProgress();
    playEffect("Colect", 1);
    refreshGarage(std::string(part) + " UPGRADED!");
    return true;
}

// Redraws every text and picture from the current money and tiers, so it must run after a change,
// and each call replaces the previous message.
void Main::refreshGarage(const std::string& message) {
    if (!garageScreen) return;
    Clip& g = *garageScreen;
    const int motor = tierOf(currentMotor[0]);
    const int wheels = tierOf(currentWheels[0]);
    setText(g, "garageMoney", "MONEY: " + formatNumber(rewards.money));
    setText(g, "garageMessage", message);
    showFrame(g.child<Clip>("motorTier"), motor + 1);
    showFrame(g.child<Clip>("wheelsTier"), wheels + 1);
    // Engine tier 2 reads as 9 + 2 = 11.
    setText(g, "motorStat", "TOP SPEED " + formatNumber(9 + motor));
    setText(g, "wheelsStat", "GRIP " + formatNumber(wheelGrip(wheels) * 100) + "%");
    // The top tier is tested first, so upgradePrice is not asked for a tier beyond it.
    auto price = [](int tier, Upgrade which) {
        return tier >= kTopTier ? std::string("TOP TIER") : "BUY " + formatNumber(upgradePrice(which, tier + 1));
    };
    // Frame 2 of a buy button: nothing left to buy.
    auto button = [&](const char* buttonName, int tier, Upgrade which) {
        auto b = g.child<Clip>(buttonName);
        if (!b) return;
        setText(*b, "price", price(tier, which));
        showFrame(b, tier >= kTopTier ? 2 : 1);
    };
    button("buyMotor", motor, Upgrade::Engine);
    button("buyWheels", wheels, Upgrade::Wheels);
    // The truck on show wears the tiers' pictures, as it will in a level.
    if (auto truck = g.child<Container>("garageTruck")) dressTruck(*truck);
}

}  // namespace kb
