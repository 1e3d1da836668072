/*
 * Applies a camera scroll by adding it to the level container's position, if there is one.
 */
#include "game/camera/Viewport.h"
#include "game/shell/Main.h"

namespace kb {

void Main::onScroll(const ViewportScroll& scroll) {
    if (!levelContainer) return;
    levelContainer->x += scroll.x;
    levelContainer->y += scroll.y;
}

}  // namespace kb
