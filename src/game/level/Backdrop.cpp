/*
 * Builds a level's scenery under its parent container and slides it against the camera to give
 * depth. The constructor picks the art, lays copies of each moving layer side by side, then calls
 * follow once to place them. Later follow calls compute positions afresh from the container's
 * place, so no error builds up.
 */
#include "game/level/Backdrop.h"

#include <cmath>
#include <string>

namespace kb {

Backdrop::Backdrop(const Catalogue& catalogue, int level, Container& parent, double stageOffset, double screenWidth)
    : root_(std::make_shared<Container>()), stageOffset_(stageOffset) {
    root_->name = "backdrop";
    root_->mouseEnabled = root_->mouseChildren = false;
    parent.addChildAt(root_, 0);
    const std::string base =
        catalogue.has("Backdrop" + std::to_string(level) + "Sky") ? "Backdrop" + std::to_string(level) : "Backdrop1";
    if (!catalogue.has(base + "Sky")) return;
    auto sky = catalogue.createClip(base + "Sky");
    sky->name = base + "Sky";
    for (int d = 1; d <= 3; ++d)
        if (sky->getChildByName("dust" + std::to_string(d))) dust_ = d;
    root_->addChild(sky);
    layers_.push_back({{sky}, 0, 0});
    const std::pair<const char*, double> moving[] = {{"Clouds", kCloudsPace}, {"Far", kFarPace}, {"Mid", kMidPace}};
    for (const auto& [name, pace] : moving) {
        const std::string linkage = base + name;
        if (!catalogue.has(linkage)) continue;
        Layer layer;
        layer.pace = pace;
        auto first = catalogue.createClip(linkage);
        const DisplayPtr tile = first->getChildByName("tile");
        layer.tile = tile ? tile->width() : 0;
        // With a screen of 800 and a tile of 300 this gives ceil(2.67) + 1 = 4 copies; the extra
        // one fills the gap when the row slides left.
        const int copies = layer.tile > 0 ? static_cast<int>(std::ceil(screenWidth / layer.tile)) + 1 : 1;
        layer.copies.push_back(first);
        for (int i = 1; i < copies; ++i) layer.copies.push_back(catalogue.createClip(linkage));
        for (auto& c : layer.copies) {
            c->name = linkage;
            root_->addChild(c);
        }
        layers_.push_back(std::move(layer));
    }
    follow(stageOffset, 0);
}

void Backdrop::follow(double containerX, double containerY) {
    for (Layer& layer : layers_) {
        if (layer.pace == 0) continue;
        double x = stageOffset_;
        if (layer.tile > 0) {
            x += std::fmod(layer.pace * (containerX - stageOffset_), layer.tile);
            // fmod keeps the sign of its argument, so a positive remainder is moved one tile left;
            // otherwise a gap would open at the left edge.
            if (x > stageOffset_) x -= layer.tile;
        }
        for (size_t i = 0; i < layer.copies.size(); ++i) {
            layer.copies[i]->x = x + static_cast<double>(i) * layer.tile;
            layer.copies[i]->y = layer.pace * containerY;
        }
    }
}

}  // namespace kb
