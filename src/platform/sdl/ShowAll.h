#pragma once
// Show-all scaling of the 700 x 525 design stage into a window or screen:
// the largest uniform scale that fits, centred, so a wider screen shows
// stage space left of 0 and right of 700.
#include "engine/Geometry.h"

namespace kb {

struct ShowAll {
    double scale = 1;
    double originX = 0;  ///< where stage (0, 0) lands, in window pixels
    double originY = 0;

    static ShowAll fit(double windowWidth, double windowHeight, double stageWidth = 700, double stageHeight = 525) {
        ShowAll s;
        s.scale = std::min(windowWidth / stageWidth, windowHeight / stageHeight);
        if (!(s.scale > 0)) s.scale = 1;  // a minimised window has no size
        s.originX = (windowWidth - stageWidth * s.scale) / 2;
        s.originY = (windowHeight - stageHeight * s.scale) / 2;
        return s;
    }
    Point toStage(Point window) const { return {(window.x - originX) / scale, (window.y - originY) / scale}; }
    Point toWindow(Point stage) const { return {stage.x * scale + originX, stage.y * scale + originY}; }
};

}  // namespace kb
