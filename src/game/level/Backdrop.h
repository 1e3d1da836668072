#pragma once
// What lies behind a level: its sky, which stays put, and layers of clouds,
// far country and nearer hills that move at their own fractions of the
// camera's motion. The art is the catalogue's "Backdrop<N>Sky", "...Clouds",
// "...Far" and "...Mid" (tools/art/make_scenery.py); a moving layer repeats
// every so many pixels (the width of its child "tile"), so a few copies side
// by side cover any screen. Display only: nothing in play reads it.
#include <memory>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Display.h"

namespace kb {

class Backdrop {
public:
    /// The fractions of the camera's motion each layer moves by.
    static constexpr double kCloudsPace = 0.06, kFarPace = 0.16, kMidPace = 0.4;

    /// Builds level `level`'s backdrop (level 1's where it has none) into
    /// `parent` at the bottom. `stageOffset` and `screenWidth` are the
    /// visible part of the stage (STAGEOFFSETTO0, STAGEWIDTHScale).
    Backdrop(const Catalogue& catalogue, int level, Container& parent, double stageOffset, double screenWidth);

    /// Places the layers for the level container at (x, y), which starts
    /// the level at (stageOffset, 0).
    void follow(double containerX, double containerY);
    /// Which dust the level's ground raises: 1 earth, 2 sand, 3 snow.
    int dustFrame() const { return dust_; }
    bool empty() const { return layers_.empty(); }
    const std::shared_ptr<Container>& root() const { return root_; }

private:
    struct Layer {
        std::vector<std::shared_ptr<Clip>> copies;
        double tile = 0;
        double pace = 0;
    };
    std::shared_ptr<Container> root_;
    std::vector<Layer> layers_;
    double stageOffset_;
    int dust_ = 1;
};

}  // namespace kb
