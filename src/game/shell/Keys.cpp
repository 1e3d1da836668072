// The keyboard handlers the level subscribes to the stage's key
// notifications: the key table lives in controls/Keyboard.
#include "game/controls/Keyboard.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb {

void Main::keyPressed_handler(int keyCode) { keyboard::keyDown(*this, keyCode); }

void Main::keyReleased_handler(int keyCode) {
    // The cannon fires on release, once per release.
    if (keyboard::keyUp(*this, keyCode) && masina) masina->shoot();
}

}  // namespace kb
