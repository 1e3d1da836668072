#pragma once
// The level table: terrain strips along each run's outline, the records the
// description placed, and the fall-off strip along the bottom.
#include "Model.h"

namespace kb::levelgen {

// ---------------------------------------------------------------------------
// The level table
// ---------------------------------------------------------------------------

inline json strip(Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double ang = std::atan2(dy, dx);
    // The strip hangs below its top line, on the right of the direction of
    // travel: the second axis (-sin, cos) points into the ground.
    const double cx = (a.x + b.x) / 2 - std::sin(ang) * kStrip;
    const double cy = (a.y + b.y) / 2 + std::cos(ang) * kStrip;
    json r = json::object();
    r["x"] = r3(cx);
    r["y"] = r3(cy);
    r["width"] = r3(len / 2 + kOverlap);
    r["height"] = kStrip;
    r["rotation"] = r3(ang - kPi / 2);
    r["type"] = "rectangle";
    r["name"] = "terrain";
    r["bodyType"] = 0;
    r["showLast"] = true;
    return r;
}

inline std::vector<json> buildRecords(const Level& lv) {
    std::vector<json> out;
    const double wallBottom = kHeight - 0.25;
    for (size_t ri = 0; ri < lv.runs.size(); ++ri) {
        const Run& run = lv.runs[ri];
        // Strips hang on the right of the direction of travel, so walking the
        // run's outline clockwise (up its left wall, along the ground, down its
        // right wall) puts every strip inside the ground. The level's first
        // and last runs carry the start and end walls up to the top instead.
        std::vector<Pt> outline;
        outline.push_back({run.pts.front().x, ri == 0 ? 0.0 : wallBottom});
        for (const Pt& p : run.pts) outline.push_back(p);
        outline.push_back({run.pts.back().x, ri + 1 == lv.runs.size() ? 0.0 : wallBottom});
        for (size_t i = 1; i < outline.size(); ++i) {
            if (std::hypot(outline[i].x - outline[i - 1].x, outline[i].y - outline[i - 1].y) < 1e-6) continue;
            out.push_back(strip(outline[i - 1], outline[i]));
        }
    }
    for (const json& r : lv.records) out.push_back(r);
    // Falling off the level kills: a sensor strip along the whole bottom.
    json death = json::object();
    death["x"] = r3(lv.length / 2);
    death["y"] = r3(kHeight - 0.1);
    death["width"] = 0.1;
    death["height"] = r3(lv.length / 2 + 1);
    death["rotation"] = 0;
    death["type"] = "rectangle";
    death["name"] = "death";
    death["bodyType"] = 0;
    death["sensor"] = true;
    death["f"] = 1;
    death["d"] = 1;
    death["rest"] = 0;
    out.push_back(death);
    return out;
}

}  // namespace kb::levelgen
