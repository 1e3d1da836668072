/*
 * Turns a level description and a look into one JSON object holding the list of shapes that make
 * up the level's picture. `readLooks` finds the look table, `themeFor` picks the level's look from
 * it and `themeFromLook` turns that into a `Theme` of palette names. An `Art` built from the level
 * and the theme then produces the list in `build`. Items are appended back to front, so the order
 * of the drawing calls decides what covers what. Level positions are in metres and are multiplied
 * by `kScale` to get pixels, with y growing downwards. Bad looks and missing tables end in a
 * `GenError`.
 */
#pragma once
// The level graphics: the look (colours and dressing from looks.json), the
// ground's art, the props' and markers' art and the warning signs.
#include <filesystem>
#include <fstream>

#include "Model.h"

namespace kb::levelgen {

// ---------------------------------------------------------------------------
// The level graphics
// ---------------------------------------------------------------------------

struct Theme {
    // These hold colour names that are written into the items unchanged as fills and strokes. They
    // start empty, and `shape` leaves out an empty fill or stroke, so `themeFromLook` has to set
    // each one the art uses.
    std::string skyTop, skyBottom, sun, cloud, hillsFar, hillsMid, hillsNear, dirt, dirtDark, grass, grassDark, outline,
        pit, water, waterLight, rock, trunk, leaves, leavesDark, metal, metalDark, brick, brickDark, lava, lavaLight,
        flagA, flagB, wood, woodDark, white, accent, signText;
    // `themeFromLook` overwrites these four from the look; the defaults matter only to a `Theme`
    // filled in some other way.
    std::string cloudShade = "cloud-shade", pitDeep = "pit-deep", flower = "accent", treeStyle = "round";
    // No look entry is read for the lamps' colours, so these defaults are what `lamps` draws with.
    std::string lampLight = "window-lit", lampGlow = "lamp-glow";
    bool snow = false, lamps = false;
    // Each name must match a branch of `Art::extra`. The list may be empty, in which case
    // `dressing` places nothing.
    std::vector<std::string> extras;  ///< the look's own dressing, set along the ground
};

// Collects the items of one level. Construct it, call `build` once, then read `W` and `H` if the
// size is needed. A second `build` would append to the items of the first, since `items_` is not
// cleared. The drawing methods take pixels unless they are handed a `Deco`, `Gap`, `Run` or
// `Marker`, whose values are in metres.
class Art {
public:
    // The level and the theme are kept by reference and must outlive this object. Seeding with the
    // level number ties the scatter of stones and grass to the level, not to the moment it is
    // generated.
    Art(const Level& lv, const Theme& th) : lv_(lv), th_(th), rng_(static_cast<uint32_t>(lv.number)) {}

    // Paints from back to front. Lamps, dressing, decorations and signs come before the terrain,
    // so the few pixels by which their feet reach below the surface are covered by dirt. The
    // chasms also go under the terrain, whose side walls then overlap their edges. Hazards and
    // finishes from `fronts` come after it and stay in full view.
    json build() {
        // `W` and `H` must be set before anything is drawn: `cx` and `cy` clamp to them, and with
        // both still 0 every point would collapse into the corner.
        W = lv_.length * kScale;
        H = kHeight * kScale;
        // The background only measures: the sky and the far layers behind the
        // level are the backdrop's, which moves at its own pace.
        items_.push_back({{"name", "bg"}, {"rect", {0, 0, r1(W), r1(H)}}});
        // Worked out before `dressing` runs, because that method keeps its objects clear of the
        // signs. The signs themselves are drawn later, over the decorations.
        warnings_ = warningPlaces();
        if (th_.lamps) lamps();
        dressing();
        for (const Deco& d : lv_.decos) deco(d);
        // The places are in metres while both the sign and `groundAt` work in pixels, hence the
        // scaling of each.
        for (double x : warnings_) warningSign(x * kScale, groundAt(x * kScale));
        for (const Gap& g : lv_.gaps) gapArt(g);
        for (const Run& r : lv_.runs) terrain(r);
        for (const Deco& d : lv_.fronts) front(d);
        markers();
        return json{{"frames", 1}, {"items", items_}};
    }

private:
    // Pulls a position back inside the level's width. Only positions go through here: widths and
    // radii are passed on as they are, so a rectangle that starts left of the level is moved to
    // the edge rather than cut.
    double cx(double x) const { return std::clamp(r1(x), 0.0, r1(W)); }
    double cy(double y) const { return std::clamp(r1(y), 0.0, r1(H)); }
    // Flattens the points into one array of alternating x and y, so (10, 20), (30, 40) becomes
    // [10, 20, 30, 40]. Each point is clamped separately, which flattens the part of an outline
    // that lies outside the level against its edge.
    json poly(const std::vector<Pt>& pts) const {  // pixels
        json a = json::array();
        for (const Pt& p : pts) {
            a.push_back(cx(p.x));
            a.push_back(cy(p.y));
        }
        return a;
    }
    // Appending is what sets the stacking: a later item lies over an earlier one.
    void add(json item) { items_.push_back(std::move(item)); }
    // A filled polygon outlined everywhere but along the level's own edges
    // (left, right, bottom): those edges meet the screen's, where an outline
    // would show as a dark line down the side or along the bottom.
    void outlinedPoly(const std::vector<Pt>& pts, const std::string& fill, double sw) {
        // The fill goes in first, without a stroke, so the outline stretches added below lie on
        // top of it. The closed-outline case further down takes this item out again.
        add({{"poly", poly(pts)}, {"fill", fill}});
        // Compares the clamped coordinates, so an edge lying wholly beyond the level's side counts
        // as being on it. The top is left out on purpose of the test: an edge up there still gets
        // its outline.
        auto onBorder = [&](const Pt& a, const Pt& b) {
            auto same = [](double u, double v) { return std::abs(u - v) < 0.05; };
            return (same(cx(a.x), 0) && same(cx(b.x), 0)) || (same(cx(a.x), r1(W)) && same(cx(b.x), r1(W))) ||
                   (same(cy(a.y), r1(H)) && same(cy(b.y), r1(H)));
        };
        // Start the walk just after a border edge, so each outlined stretch
        // comes out as one line.
        const size_t n = pts.size();
        // Stays 0 if no edge lies on the border; the walk then simply goes once round from the
        // first point.
        size_t start = 0;
        for (size_t i = 0; i < n; ++i)
            if (onBorder(pts[i], pts[(i + 1) % n])) {
                // Take a run in mid-level with surface points A and B and bottom corners C and D.
                // Only C-D is on the border, so the walk starts at D and yields the single line D,
                // A, B, C. Starting at A would split it into A, B, C and D, A, with a visible
                // joint at A.
                start = (i + 1) % n;
                break;
            }
        std::vector<Pt> run;
        // Ends the current stretch. A stretch needs two points to be a line, so two border edges
        // in a row add nothing.
        auto flush = [&] {
            if (run.size() >= 2) add({{"line", poly(run)}, {"stroke", th_.outline}, {"sw", sw}});
            run.clear();
        };
        bool anyBorder = false;
        for (size_t k = 0; k < n; ++k) {
            const Pt& a = pts[(start + k) % n];
            const Pt& b = pts[(start + k + 1) % n];
            if (onBorder(a, b)) {
                anyBorder = true;
                flush();
                continue;
            }
            // The first edge of a stretch contributes both its ends, the following ones only their
            // far end, so shared points are not doubled.
            if (run.empty()) run.push_back(a);
            run.push_back(b);
        }
        if (!anyBorder) {  // nothing on the edges: the usual closed outline
            // Removes the bare fill added at the top. That item is still the last one here,
            // because `flush` runs in the loop only after a border edge was met. Any `add` put in
            // between would make this drop the wrong item.
            items_.pop_back();
            add({{"poly", poly(pts)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
            return;
        }
        flush();
    }
    // Adds one item whose geometry is stored under the key `kind`. An empty fill or stroke is left
    // out altogether, and a width of 0 leaves out `sw`, which is only written together with a
    // stroke.
    void shape(const char* kind, json geom, const std::string& fill, const std::string& stroke = "", double sw = 0) {
        json j = {{kind, std::move(geom)}};
        if (!fill.empty()) j["fill"] = fill;
        if (!stroke.empty()) {
            j["stroke"] = stroke;
            if (sw > 0) j["sw"] = sw;
        }
        add(j);
    }

    /// The title's cloud (blobs outlined by fatter copies of themselves), in
    /// the look's colours, at level scale.
    void cloudAt(double x, double y, double s) {
        // Each row is the blob's x offset, y offset and radius before scaling.
        static const double blobs[5][3] = {{-34, 6, 20}, {-12, -8, 26}, {16, -4, 22}, {36, 8, 16}, {0, 10, 22}};
        // For a size of 1 the second blob's radius becomes 26 * 0.45 = 11.7. It is then drawn
        // three times: at 13.2 for the outline, at 11.7 for the shade and at 10.7 for the light
        // body.
        s *= 0.45;
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s), r1(b[2] * s + 1.5)}, th_.outline);
        // Each layer is finished for all five blobs before the next begins. That way the shade and
        // body cover the outlines inside the cloud and only its outer rim stays dark.
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s + 1.5 * s), r1(b[2] * s)}, th_.cloudShade);
        // The body sits half a pixel up while the shade sits slightly down, which leaves a shaded
        // crescent along the lower side.
        for (const auto& b : blobs)
            shape("circle", {cx(x + b[0] * s), cy(y + b[1] * s - 0.5), r1(b[2] * s - 1)}, th_.cloud);
    }

    /// Where the warning signs stand (metres): one ahead of each lethal
    /// stretch (a chasm, spikes, lava) that has no warning yet in the stretch
    /// the player sees a second before getting there. The camera shows about
    /// 7 m of road ahead of the truck on a 4:3 screen (its nose is 2.3 m of
    /// that), and the top engine drives about 12 m a second: a warning
    /// 7.5 m to 11 m before the hazard is on the screen a second ahead.
    std::vector<double> warningPlaces() const {
        // One lethal stretch in metres, from its near end to its far end as the truck drives, left
        // to right.
        struct Span {
            double x0, x1;
        };
        std::vector<Span> spans;
        // A gap counts as lethal whatever its kind, so water gets a warning as well.
        for (const Gap& g : lv_.gaps) spans.push_back({g.x0, g.x1});
        for (const Deco& d : lv_.fronts)
            if (d.kind == "spikes" || d.kind == "lava") spans.push_back({d.x - d.size / 2, d.x + d.size / 2});
        // The stretches are handled from left to right, so a sign set for an earlier one is
        // already in `out` when a later one looks for a warning it can share.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        // Tells whether a sign may stand at `x`. One single run must reach 0.6 m to both sides,
        // since two runs that only meet there do not count. The spot must also be 0.8 m away from
        // each lethal stretch and 1.5 m from the centre of a tile or finish.
        auto clear = [&](double x) {
            bool ground = false;
            for (const Run& r : lv_.runs) ground = ground || (r.pts.front().x <= x - 0.6 && r.pts.back().x >= x + 0.6);
            for (const Span& h : spans)
                if (x > h.x0 - 0.8 && x < h.x1 + 0.8) return false;
            for (const Deco& d : lv_.fronts)
                if ((d.kind == "tile" || d.kind == "finish" || d.kind == "finishwall") && std::abs(d.x - x) < 1.5)
                    return false;
            // The first metre of the level is kept free of signs.
            return ground && x > 1;
        };
        std::vector<double> out;
        for (const Span& h : spans) {
            // With hazards starting at 40 m and 42 m, the first gets a sign at 31.5 m if that spot
            // is clear. For the second the accepted window is 30.5 m to 34.5 m, so that sign
            // serves both and no second one is added.
            bool warned = false;
            for (double w : out) warned = warned || (w >= h.x0 - 11.5 && w <= h.x0 - 7.5);
            if (warned) continue;
            // Failing that, nearer: such a stretch comes right after a lift or
            // a shuttle, which the truck leaves from a standstill.
            for (double lead : {8.5, 9.0, 9.5, 10.0, 10.5, 11.0, 8.0, 7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5, 4.0, 3.5, 3.0})
                if (clear(h.x0 - lead)) {
                    // The first clear spot in the order of the list wins: 8.5 m, then farther out
                    // to 11 m, then ever closer down to 3 m. If none of them is clear the stretch
                    // gets no sign.
                    out.push_back(h.x0 - lead);
                    break;
                }
        }
        return out;
    }
    /// The ground's height (pixels) at x (pixels), on whichever run is there.
    double groundAt(double xPx) const {
        // The first run that contains x decides, ends included, so where two runs touch the
        // earlier one in the list gives the height.
        for (const Run& r : lv_.runs)
            if (xPx >= r.pts.front().x * kScale && xPx <= r.pts.back().x * kScale) return groundPx(r, xPx);
        // Over a chasm there is no run, and the answer is the bottom edge of the level.
        return H;
    }

    /// The look's own dressing (sandbags on the battlefield, a snowman in the
    /// snow, ...), every 11 m on level ground, clear of everything the
    /// description placed.
    void dressing() {
        if (th_.extras.empty()) return;
        // Only the positions are collected, not the sizes. The distance kept below is therefore
        // measured from an object's anchor point, which for a fence is its left end.
        std::vector<double> taken;
        for (const Marker& m : lv_.markers) taken.push_back(m.x);
        for (const Deco& d : lv_.decos) taken.push_back(d.x);
        for (const Deco& d : lv_.fronts) taken.push_back(d.x);
        for (double w : warnings_) taken.push_back(w);
        // Counts across all runs and moves on only when something is placed, so the look's objects
        // take turns through the whole level and a blocked spot does not skip one.
        size_t next = 0;
        for (const Run& run : lv_.runs) {
            const double x0 = run.pts.front().x, x1 = run.pts.back().x;
            // A run from 0 m to 30 m is tried at 7 m and 18 m; 29 m is already inside the last 1.5
            // m.
            for (double x = x0 + 7; x < x1 - 1.5; x += 11) {
                bool clear = true;
                for (double t : taken) clear = clear && std::abs(t - x) > 1.8;
                const double px = x * kScale, gy = groundPx(run, px);
                // Level means that the ground 15 pixels to the left and to the right differs by 4
                // pixels at the most. On a steeper slope the objects, which are drawn upright with
                // a flat foot, would stick out or sink in.
                if (!clear || std::abs(groundPx(run, px - 15) - groundPx(run, px + 15)) > 4) continue;
                extra(th_.extras[next++ % th_.extras.size()], px, gy);
            }
        }
    }
    // Draws one object standing on the ground point (x, y) in pixels. The names here and the list
    // of allowed dressings in `themeFromLook` have to be changed together: a name without a branch
    // draws nothing.
    void extra(const std::string& kind, double x, double y) {
        auto o = [&](const char* k, json g, const std::string& fill, double sw = 1.5) {
            add({{k, std::move(g)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
        };
        // Draws the line twice, first in the outline colour and 2.5 pixels wider, which leaves a
        // dark rim of 1.25 pixels on either side of the coloured one.
        auto ln = [&](std::vector<Pt> pts, const std::string& colour, double sw) {
            add({{"line", poly(pts)}, {"stroke", th_.outline}, {"sw", sw + 2.5}});
            add({{"line", poly(pts)}, {"stroke", colour}, {"sw", sw}});
        };
        if (kind == "sandbags") {
            // Rows of 4, 3 and 2 bags. Each row starts 5 pixels further right, half the spacing of
            // the bags, so a bag rests over the joint of the two below it.
            for (int row = 0; row < 3; ++row)
                for (int i = 0; i < 4 - row; ++i)
                    o("ellipse", {cx(x - 15 + row * 5 + i * 10), cy(y - 3 - row * 6), 6, 3.6}, "sandbag");
        } else if (kind == "hedgehog") {
            ln({{x - 10, y + 1}, {x + 8, y - 17}}, th_.metalDark, 3);
            ln({{x + 10, y + 1}, {x - 8, y - 17}}, th_.metalDark, 3);
            ln({{x - 12, y - 6}, {x + 12, y - 6}}, th_.metal, 3);
        } else if (kind == "barrels") {
            // The height of 17 from 16 pixels above the ground puts the foot 1 pixel below the
            // surface, where the terrain drawn later hides it.
            for (double bx : {x - 8.0, x + 4.0}) {
                add({{"rect", {cx(bx - 5), cy(y - 16), 10, 17}},
                     {"r", 2},
                     {"fill", th_.metalDark},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
                add({{"rect", {cx(bx - 5), cy(y - 11), 10, 3}}, {"fill", th_.metal}});
            }
        } else if (kind == "snowman") {
            o("circle", {cx(x), cy(y - 7), 8}, "snow");
            o("circle", {cx(x), cy(y - 19), 5.5}, "snow");
            add({{"poly", poly({{x + 3, y - 20}, {x + 10, y - 18.5}, {x + 3, y - 17.5}})}, {"fill", "fruit-orange"}});
            for (double ex : {x - 2.0, x + 1.5}) add({{"circle", {cx(ex), cy(y - 21), 0.9}}, {"fill", th_.outline}});
            ln({{x - 7, y - 10}, {x - 13, y - 15}}, th_.woodDark, 1.2);
        } else if (kind == "umbrella") {
            ln({{x, y + 1}, {x + 2, y - 24}}, th_.white, 1.5);
            o("poly", poly({{x - 13, y - 20}, {x - 9, y - 27}, {x + 2, y - 31}, {x + 13, y - 27}, {x + 17, y - 20}}),
              th_.accent);
            add({{"poly", poly({{x - 3, y - 21}, {x + 2, y - 31}, {x + 7, y - 21}})}, {"fill", th_.white}});
        } else if (kind == "haybale") {
            o("rect", {cx(x - 11), cy(y - 14), 22, 15}, "sand", 1.5);
            o("ellipse", {cx(x + 11), cy(y - 6.5), 3.5, 7.5}, "sand-dark", 1.5);
            add({{"line", {cx(x - 9), cy(y - 9), cx(x + 7), cy(y - 9)}}, {"stroke", "sand-dark"}, {"sw", 1.2}});
        } else if (kind == "tumbleweed") {
            o("circle", {cx(x), cy(y - 7), 7}, th_.grassDark, 1.5);
            // The angle takes the six values 0, 1.1, 2.2, 3.3, 4.4 and 5.5. Each twig joins a
            // point on a circle of radius 6 to a point across the ball, which makes the lines
            // cross in a tangle.
            for (double a = 0; a < 6.2; a += 1.1)
                add({{"line",
                      {cx(x + 6 * std::cos(a)), cy(y - 7 + 6 * std::sin(a)), cx(x - 5 * std::cos(a + 2)),
                       cy(y - 7 - 5 * std::sin(a + 2))}},
                     {"stroke", th_.woodDark},
                     {"sw", 1}});
        } else if (kind == "hydrant") {
            o("rect", {cx(x - 3.5), cy(y - 13), 7, 14}, th_.accent, 1.5);
            o("rect", {cx(x - 6), cy(y - 9), 12, 3}, th_.accent, 1.2);
            o("circle", {cx(x), cy(y - 14), 3.5}, "accent-dark", 1.2);
        } else if (kind == "pumpkin") {
            o("ellipse", {cx(x - 4), cy(y - 6), 6, 6}, "fruit-orange");
            o("ellipse", {cx(x + 4), cy(y - 6), 6, 6}, "fruit-orange");
            o("ellipse", {cx(x), cy(y - 6.5), 4.5, 6.5}, "fruit-orange");
            ln({{x, y - 12}, {x + 2, y - 16}}, "leaf", 1.5);
        } else if (kind == "crystal") {
            o("poly", poly({{x - 8, y + 1}, {x - 6, y - 12}, {x - 3, y + 1}}), "ice", 1.2);
            o("poly", poly({{x - 3, y + 1}, {x + 1, y - 20}, {x + 5, y + 1}}), "ice", 1.2);
            o("poly", poly({{x + 4, y + 1}, {x + 8, y - 10}, {x + 10, y + 1}}), "ice-dark", 1.2);
        }
    }

    /// Street lamps along the ground, about every 9 m, glowing into the night.
    void lamps() {
        for (const Run& run : lv_.runs) {
            const double x0 = run.pts.front().x, x1 = run.pts.back().x;
            // Starts 4 m into the run and stops 2 m before its end: a run of 20 m gets lamps at 4
            // m and 13 m. Other objects are not looked at, so a lamp may stand behind a tree or a
            // sign.
            for (double x = x0 + 4; x < x1 - 2; x += 9) {
                const double px = x * kScale, gy = groundPx(run, px);
                // The wide glow goes in first and the narrow one over it, both centred near the
                // lamp head, 8 pixels right of the post. Post, arm and head follow, so they are
                // not covered by the glow.
                add({{"circle", {cx(px + 8), cy(gy - 40), 16}}, {"fill", th_.lampGlow}});
                add({{"circle", {cx(px + 8), cy(gy - 40), 9}}, {"fill", th_.lampGlow}});
                add({{"rect", {cx(px - 1.5), cy(gy - 44), 3, 46}},
                     {"fill", th_.metalDark},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
                add({{"line", {cx(px), cy(gy - 43), cx(px + 8), cy(gy - 43)}}, {"stroke", th_.outline}, {"sw", 2.5}});
                add({{"rect", {cx(px + 5), cy(gy - 43), 7, 4}},
                     {"r", 1.5},
                     {"fill", th_.lampLight},
                     {"stroke", th_.outline},
                     {"sw", 1.2}});
            }
        }
    }

    // Draws one stretch of ground in layers: the dirt body, its stones, the top band, the surface
    // line and the grass.
    void terrain(const Run& run) {
        std::vector<Pt> surf;
        for (const Pt& p : run.pts) surf.push_back({p.x * kScale, p.y * kScale});
        std::vector<Pt> fill = surf;
        // The right corner comes before the left one, so the polygon continues round from the last
        // surface point. Swapped, the two sides would cross.
        fill.push_back({surf.back().x, H});
        fill.push_back({surf.front().x, H});
        outlinedPoly(fill, th_.dirt, 3);
        // Stones in the dirt.
        double x0 = surf.front().x, x1 = surf.back().x;
        // Every stone and tuft draws from the one generator in turn. Adding a draw, or changing
        // the length of an early run, therefore shifts the stones and grass of everything that
        // comes after it.
        for (double x = x0 + rng_.range(20, 60); x < x1 - 20; x += rng_.range(50, 110)) {
            double top = groundPx(run, x);
            // Keeps a stone at least 26 pixels under the surface. Where the ground is low, `H -
            // 12` can lie above that, so the upper limit is raised to `top + 30` to keep the range
            // from turning round.
            double y = rng_.range(top + 26, std::max(top + 30, H - 12));
            // Drops stones too close to the bottom edge, which the raised limit above can produce.
            // The draw for the height has been used by then, the two for the radii have not.
            if (y > H - 8) continue;
            // The values in a braced list are evaluated from left to right, so the horizontal
            // radius is drawn before the vertical one. Passing them as ordinary function arguments
            // would lose that fixed order.
            shape("ellipse", {cx(x), cy(y), r1(rng_.range(4, 9)), r1(rng_.range(3, 5))}, th_.dirtDark);
        }
        // The light top band, following the surface.
        std::vector<Pt> band = surf;
        const double bandPx = 9;
        // Walks the surface backwards and 9 pixels lower to close the band. The shift is straight
        // down, so on a slope the band looks thinner than on the flat.
        for (auto it = surf.rbegin(); it != surf.rend(); ++it) band.push_back({it->x, it->y + bandPx});
        // This covers the lower half of the outline that `outlinedPoly` drew along the surface,
        // which is why the surface line is drawn once more after it.
        add({{"poly", poly(band)}, {"fill", th_.grass}});
        // The surface line over the band, and tufts of grass: thin blades
        // that bend, never solid points, which are the spikes' shape.
        add({{"line", poly(surf)}, {"stroke", th_.outline}, {"sw", 3}});
        // Each tuft is three bent blades rooted 1 pixel below the surface line, leaning left,
        // upright and leaning right.
        for (double x = x0 + rng_.range(10, 30); x < x1 - 10; x += rng_.range(28, 70)) {
            double y = groundPx(run, x) + 1;
            for (const auto& blade : {std::vector<Pt>{{x - 1, y}, {x - 3, y - 3.5}, {x - 6, y - 5}},
                                      std::vector<Pt>{{x, y}, {x + 0.5, y - 4}, {x - 0.5, y - 7}},
                                      std::vector<Pt>{{x + 1, y}, {x + 3, y - 3}, {x + 6, y - 4}}})
                add({{"line", poly(blade)}, {"stroke", th_.grassDark}, {"sw", 1.6}});
        }
    }
    // Takes and returns pixels, interpolating between the two surface points around x. The run
    // needs at least one point, and its points must go from left to right. Between (10, 4) and
    // (20, 6) in metres, x at 15 m gives 5 m times `kScale`.
    static double groundPx(const Run& run, double xPx) {
        double x = xPx / kScale;
        for (size_t i = 1; i < run.pts.size(); ++i) {
            const Pt& a = run.pts[i - 1];
            const Pt& b = run.pts[i];
            // A vertical step has two points with the same x; the check avoids dividing by zero
            // there and takes the first point's height. At the x of a step that follows another
            // segment, that earlier segment matches first and gives the same height.
            if (x >= a.x && x <= b.x) return (a.y + (b.y - a.y) * (b.x > a.x ? (x - a.x) / (b.x - a.x) : 0)) * kScale;
        }
        // An x outside the run, on either side, gets the height of the last point.
        return run.pts.back().y * kScale;
    }

    /// The ground's height (pixels) where a run ends at x0 or starts at x1.
    double lipPx(double xMetres, bool runEnds) const {
        // Looks for the run end nearest to the given place rather than an exact match, so small
        // differences between a gap's edge and the run do not matter. Without runs it returns the
        // bottom edge.
        double best = H, dist = 1e9;
        for (const Run& r : lv_.runs) {
            const Pt& p = runEnds ? r.pts.back() : r.pts.front();
            if (std::abs(p.x - xMetres) < dist) dist = std::abs(p.x - xMetres), best = p.y * kScale;
        }
        return best;
    }

    /// A chasm drawn with depth: its far wall fading into the dark, ledges and
    /// strata on it, the shadow under the lips, then what lies at the bottom.
    void gapArt(const Gap& g) {
        // Draws the same walls, ledges and shadow for each gap and then adds teeth or water by its
        // kind; another kind stays an empty chasm.
        const double x0 = g.x0 * kScale, x1 = g.x1 * kScale;
        const double left = lipPx(g.x0, true), right = lipPx(g.x1, false);
        // The far rim runs level with the lower lip; above it, between a
        // high side and a low one, the country behind shows.
        const double rim = std::max(left, right) + 4, top = rim + 2;
        add({{"poly", poly({{x0, rim}, {x1, rim}, {x1, H}, {x0, H}})}, {"grad", {th_.pit, th_.pitDeep}}});
        // Strata across the far wall, fainter with depth.
        for (double y = top + 14; y < H - 6; y += 16) {
            // The seam's phase includes `y`, so neighbouring seams do not wave in step. The 0.01
            // in the loop lets a last point that rounding has pushed just past `x1` through, and
            // `std::min` then puts it back on the wall.
            std::vector<Pt> seam;
            for (double x = x0; x <= x1 + 0.01; x += std::max(4.0, (x1 - x0) / 6))
                seam.push_back({std::min(x, x1), y + 2.5 * std::sin(x / 9 + y)});
            add({{"line", poly(seam)}, {"stroke", "#1d244040"}, {"sw", 2}});
        }
        // Ledges jutting from the side walls.
        for (double y = top + 20; y < H - 20; y += 34) {
            // A ledge takes 10 pixels or 18 percent of the width, whichever is less. In a gap 40
            // pixels wide that is 7.2 pixels, so ledges from the two sides leave the middle open
            // even in a narrow one.
            const double w = std::min(10.0, (x1 - x0) * 0.18);
            add({{"poly", poly({{x0, y}, {x0 + w, y + 3}, {x0 + w * 0.6, y + 8}, {x0, y + 9}})},
                 {"fill", th_.pit},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            // The right-hand ledges hang 15 pixels lower than the left ones, so that the two sides
            // alternate.
            add({{"poly", poly({{x1, y + 15}, {x1 - w, y + 18}, {x1 - w * 0.6, y + 23}, {x1, y + 24}})},
                 {"fill", th_.pit},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        }
        // The lips cast a shadow down the wall.
        add({{"poly", poly({{x0, rim - 1}, {x1, rim - 1}, {x1, rim + 14}, {x0, rim + 14}})}, {"fill", "#1d244059"}});
        if (g.kind == GapKind::Pit) {
            // A gap 60 pixels wide leaves 57 after the margins of 1.5 at each side. That gives 57
            // / 12 = 4 teeth after cutting off the fraction, each stretched to 14.25 pixels so the
            // row fills the floor.
            const int n = std::max(1, static_cast<int>((x1 - x0 - 3) / 12));
            const double step = (x1 - x0 - 3) / n;
            for (int i = 0; i < n; ++i) tooth(x0 + 1.5 + i * step, H - 8, step, 22);
            // Comes after the teeth and reaches 1 pixel above their base, so the plate hides the
            // line where they stand.
            stripes(x0, H - 9, x1 - x0, 9);
        } else if (g.kind == GapKind::Water) {
            add({{"rect", {cx(x0), cy(H - 26), r1(x1 - x0), 26}}, {"grad", {th_.water, "water-dark"}}});
            std::vector<Pt> wave;
            // The waterline waves 2 pixels up and down around the top of the water, and its thick
            // stroke covers the straight upper edge of the rectangle.
            for (double x = x0; x <= x1 + 0.01; x += 6) wave.push_back({x, H - 26 + 2 * std::sin(x / 5)});
            add({{"line", poly(wave)}, {"stroke", th_.waterLight}, {"sw", 3}});
        }
    }

    // Draws one object behind the ground, standing on (x, y). For most kinds `size` is a scale
    // factor, but for "fence" it is the length in metres, for "railx" the x of the far end and for
    // "raily" the y of the lower end. A kind without a branch draws nothing.
    void deco(const Deco& d) {
        const double x = d.x * kScale, y = d.y * kScale, s = d.size;
        auto outlined = [&](const char* kind, json geom, const std::string& fill, double sw = 2) {
            add({{kind, std::move(geom)}, {"fill", fill}, {"stroke", th_.outline}, {"sw", sw}});
        };
        auto cap = [&](double ccx, double ccy, double rx, double ry) {  // a lump of snow
            add({{"ellipse", {cx(ccx), cy(ccy), r1(rx), r1(ry)}},
                 {"fill", "snow"},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        };
        // Three tiers from the bottom up. Each is 26 high and starts 16 above the one below, times
        // the scale, so it covers the lower tier's tip by 10. The half widths are 22, 17 and 12,
        // and the top ends 68 above the ground.
        auto pine = [&] {
            outlined("rect", {cx(x - 3 * s), cy(y - 14 * s), r1(6 * s), r1(14 * s + 4)}, th_.trunk);
            for (int i = 0; i < 3; ++i) {
                double base = y - 10 * s - i * 16 * s, half = (22 - i * 5) * s;
                outlined("poly", poly({{x - half, base}, {x, base - 26 * s}, {x + half, base}}), th_.leavesDark);
                if (th_.snow)
                    add({{"poly", poly({{x - half * 0.45, base - 14 * s},
                                        {x, base - 26 * s},
                                        {x + half * 0.45, base - 14 * s},
                                        {x + half * 0.2, base - 11 * s},
                                        {x - half * 0.15, base - 13 * s}})},
                         {"fill", "snow"}});
            }
        };
        auto cactus = [&] {
            add({{"rect", {cx(x - 5 * s), cy(y - 36 * s), r1(10 * s), r1(36 * s + 3)}},
                 {"r", 5 * s},
                 {"fill", th_.leaves},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            outlined("rect", {cx(x + 5 * s), cy(y - 22 * s), r1(8 * s), r1(6 * s)}, th_.leaves);
            add({{"rect", {cx(x + 9 * s), cy(y - 32 * s), r1(6 * s), r1(14 * s)}},
                 {"r", 3 * s},
                 {"fill", th_.leaves},
                 {"stroke", th_.outline},
                 {"sw", 2}});
        };
        // `themeFromLook` admits only the styles that have a branch below, so a "tree" finds one.
        // The kinds "pine" and "cactus" draw their plant whatever the look's style is.
        const std::string& style = th_.treeStyle;
        if (d.kind == "tree" && (style == "round" || style == "autumn")) {
            // The trunk runs 4 pixels into the ground, whatever the scale, so no gap shows on
            // uneven terrain.
            outlined("rect", {cx(x - 4 * s), cy(y - 34 * s), r1(8 * s), r1(34 * s + 4)}, th_.trunk);
            // Autumn crowns turn two colours.
            const std::string& second = style == "autumn" ? th_.leavesDark : th_.leaves;
            outlined("circle", {cx(x), cy(y - 48 * s), r1(20 * s)}, th_.leaves);
            outlined("circle", {cx(x - 12 * s), cy(y - 36 * s), r1(13 * s)}, second);
            outlined("circle", {cx(x + 13 * s), cy(y - 38 * s), r1(12 * s)}, second);
            add({{"circle", {cx(x - 6 * s), cy(y - 54 * s), r1(7 * s)}}, {"fill", "#ffffff30"}});
            if (th_.snow) cap(x - 2 * s, y - 64 * s, 14 * s, 5 * s);
        } else if ((d.kind == "tree" && style == "pine") || d.kind == "pine") {
            pine();
        } else if (d.kind == "tree" && style == "palm") {
            // The three points bend the trunk to the right; its top, 12 right and 54 up at scale
            // 1, is where the fronds and the nut are attached.
            std::vector<Pt> trunk = {{x, y + 2}, {x + 5 * s, y - 28 * s}, {x + 12 * s, y - 54 * s}};
            add({{"line", poly(trunk)}, {"stroke", th_.outline}, {"sw", 8 * s}});
            add({{"line", poly(trunk)}, {"stroke", th_.trunk}, {"sw", 5 * s}});
            // Angles are in degrees with y pointing down, so -70 points up and 20 and 160 hang.
            for (double deg : {-165.0, -125.0, -70.0, -25.0, 20.0, 160.0}) {
                const double r = deg * std::numbers::pi / 180.0;
                // The tip lies on a flat ellipse of 30 by 14, lowered by 10 to make the frond
                // droop. At -70 degrees and scale 1 that is about 10 right of the crown and 3
                // above it.
                const Pt tip{x + 12 * s + std::cos(r) * 30 * s, y - 54 * s + std::sin(r) * 14 * s + 10 * s};
                outlined("poly",
                         poly({{x + 12 * s, y - 57 * s}, {tip.x, tip.y - 5 * s}, tip, {x + 12 * s, y - 51 * s}}),
                         deg < -90 || deg > 90 ? th_.leavesDark : th_.leaves, 1.5);
            }
            add({{"circle", {cx(x + 12 * s), cy(y - 52 * s), r1(3 * s)}}, {"fill", "wood-dark"}});
        } else if (d.kind == "tree" && style == "dead") {
            std::vector<std::vector<Pt>> limbs = {{{x, y + 2}, {x, y - 36 * s}},
                                                  {{x, y - 20 * s}, {x - 12 * s, y - 32 * s}, {x - 14 * s, y - 40 * s}},
                                                  {{x, y - 27 * s}, {x + 11 * s, y - 38 * s}},
                                                  {{x, y - 34 * s}, {x + 4 * s, y - 44 * s}}};
            // The outlines of all limbs are drawn before any of the wood. Limb by limb, the
            // outline of a branch would cut across the trunk at each fork.
            for (const auto& l : limbs) add({{"line", poly(l)}, {"stroke", th_.outline}, {"sw", 6 * s}});
            for (const auto& l : limbs) add({{"line", poly(l)}, {"stroke", th_.trunk}, {"sw", 3.5 * s}});
        } else if (d.kind == "tree" && style == "cactus") {
            cactus();
        } else if (d.kind == "bush") {
            outlined("ellipse", {cx(x - 9 * s), cy(y - 6 * s), r1(11 * s), r1(9 * s)}, th_.leaves);
            outlined("ellipse", {cx(x + 8 * s), cy(y - 7 * s), r1(12 * s), r1(10 * s)}, th_.leaves);
            if (th_.snow) cap(x, y - 15 * s, 15 * s, 4 * s);
        } else if (d.kind == "rock") {
            outlined("poly",
                     poly({{x - 14 * s, y + 3},
                           {x - 10 * s, y - 10 * s},
                           {x - 2 * s, y - 15 * s},
                           {x + 9 * s, y - 11 * s},
                           {x + 15 * s, y + 3}}),
                     th_.rock);
            if (th_.snow) cap(x - 2 * s, y - 13 * s, 9 * s, 3 * s);
        } else if (d.kind == "flower") {
            add({{"line", {cx(x), cy(y), cx(x), cy(y - 12 * s)}}, {"stroke", th_.grassDark}, {"sw", 2}});
            outlined("circle", {cx(x), cy(y - 13 * s), r1(4 * s)}, th_.flower, 1.5);
        } else if (d.kind == "cactus") {
            cactus();
        } else if (d.kind == "fence") {
            // The fence starts at x and runs to the right. Posts stand every 18 pixels, and the
            // 0.01 keeps the last one when the length is an exact multiple; the rails go 3 pixels
            // past both ends.
            double w = s * kScale;
            for (double fx = x; fx <= x + w + 0.01; fx += 18)
                add({{"rect", {cx(fx - 2), cy(y - 20), 4, 22}},
                     {"fill", th_.wood},
                     {"stroke", th_.outline},
                     {"sw", 1.5}});
            add({{"rect", {cx(x - 3), cy(y - 16), r1(w + 6), 4}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            add({{"rect", {cx(x - 3), cy(y - 8), r1(w + 6), 4}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        } else if (d.kind == "sign") {
            add({{"rect", {cx(x - 2), cy(y - 30), 4, 32}},
                 {"fill", th_.woodDark},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
            // Allows 9 pixels for each byte of the text plus 14, and at least 30. Four plain
            // letters give 50. A letter that takes several bytes in UTF-8 counts more than once
            // and widens the board.
            double w = std::max(30.0, 9.0 * static_cast<double>(d.text.size()) + 14);
            add({{"poly", poly({{x - w / 2, y - 44},
                                {x + w / 2 - 6, y - 44},
                                {x + w / 2 + 4, y - 36},
                                {x + w / 2 - 6, y - 28},
                                {x - w / 2, y - 28}})},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            // The text box is 4 pixels narrower than `w`, which keeps the centred text on the
            // board and out of its pointed right end.
            add({{"text", d.text},
                 {"x", cx(x - w / 2)},
                 {"y", cy(y - 43)},
                 {"w", r1(w - 4)},
                 {"size", 12},
                 {"font", "bold"},
                 {"color", th_.signText},
                 {"align", "center"}});
        } else if (d.kind == "post") {
            add({{"rect", {cx(x - 3), cy(y - 26), 6, 28}}, {"fill", th_.white}, {"stroke", th_.outline}, {"sw", 1.5}});
            // The coloured cap has no outline and covers the inner half of the post's own at the
            // top.
            add({{"rect", {cx(x - 3), cy(y - 26), 6, 7}}, {"fill", th_.accent}});
        } else if (d.kind == "crate") {
            double w = 18 * s;
            // The side is 18 pixels at scale 1, with 2 more pixels of height to reach into the
            // ground.
            add({{"rect", {cx(x - w / 2), cy(y - w), r1(w), r1(w + 2)}},
                 {"fill", th_.wood},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            add({{"line", {cx(x - w / 2), cy(y - w), cx(x + w / 2), cy(y)}}, {"stroke", th_.woodDark}, {"sw", 2}});
        } else if (d.kind == "cloud") {
            // Kept under the HUD's two rows of plates (the top fifth of the stage).
            cloudAt(x, std::max(y, 0.22 * H), s);
        } else if (d.kind == "bunker") {
            // A concrete pad under each turret.
            add({{"rect", {cx(x - 24), cy(y - 6), 48, 10}},
                 {"r", 3},
                 {"fill", th_.metalDark},
                 {"stroke", th_.outline},
                 {"sw", 2}});
        } else if (d.kind == "railx") {
            // A platform's track: a thin rail with end posts, behind it.
            double x1 = s * kScale, yy = y + 10;
            // `x` is one end and `size` the other, both as places in the level, so the length is
            // the difference between them and the two may come in either order.
            add({{"line", {cx(x), cy(yy), cx(x1), cy(yy)}}, {"stroke", th_.metalDark}, {"sw", 2}});
            for (double px0 : {x, x1})
                add({{"circle", {cx(px0), cy(yy), 4}}, {"fill", th_.metal}, {"stroke", th_.outline}, {"sw", 1.5}});
        } else if (d.kind == "raily") {
            double y1 = s * kScale;
            // The rail extends 8 pixels past both ends, which gives the 16 in the height. Unlike
            // "railx" this needs the end in `size` to be the lower one, or the height shrinks and
            // can turn negative.
            add({{"rect", {cx(x - 3), cy(y - 8), 6, r1(y1 - y + 16)}},
                 {"fill", th_.metalDark},
                 {"stroke", th_.outline},
                 {"sw", 1.5}});
        }
    }

    // Draws what lies over the ground: the finish, the lethal strips and the tiles. For the strips
    // and tiles `d.x` is the centre, not the left end.
    void front(const Deco& d) {
        const double x = d.x * kScale, y = d.y * kScale;
        if (d.kind == "finish" || d.kind == "finishwall") {
            bool wall = d.kind == "finishwall";
            // The top is 96 pixels above the ground for the wall kind and 110 for the gate; the
            // posts reach 3 pixels into the ground.
            double top = y - (wall ? 96 : 110);
            // Two posts and a chequered banner across the top.
            double half = wall ? 12 : 30;
            if (!wall) {
                add({{"rect", {cx(x - half - 4), cy(top), 8, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                add({{"rect", {cx(x + half - 4), cy(top), 8, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                // The banner covers the outer edges of both posts: 2 * 30 + 8 = 68 pixels. At a
                // cell of 8 that is 8.5, rounded to 9 columns of about 7.6 pixels, in 2 rows.
                chequer(x - half - 4, top, 2 * half + 8, 16, 8);
            } else {
                add({{"rect", {cx(x - 9), cy(top), 18, r1(y - top + 3)}},
                     {"fill", th_.white},
                     {"stroke", th_.outline},
                     {"sw", 2}});
                // The whole pillar is chequered: 18 pixels make 2 columns, and 96 / 9 rounds to 11
                // rows of about 8.7 pixels.
                chequer(x - 9, top, 18, y - top, 9);
            }
        } else if (d.kind == "spikes") {
            // Red teeth on a striped plate: the one shape and colours that kill.
            double w = d.size * kScale;
            // Teeth are about 8 pixels wide, adjusted to fill the strip exactly: 50 pixels give 6
            // teeth of 8.33. Even a very short strip shows two.
            int n = std::max(2, static_cast<int>(std::round(w / 8)));
            double step = w / n;
            for (int i = 0; i < n; ++i) tooth(x - w / 2 + i * step, y - 8, step, 13);
            // Drawn after the teeth because its upper edge lies 1 pixel above their base and has
            // to hide it.
            stripes(x - w / 2, y - 9, w, 7);
        } else if (d.kind == "lava") {
            double w = d.size * kScale;
            add({{"rect", {cx(x - w / 2), cy(y - 8), r1(w), 10}},
                 {"r", 4},
                 {"fill", th_.lava},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            // Bubbles start 8 pixels in, repeat every 16 and stop 4 pixels before the right end.
            for (double bx = x - w / 2 + 8; bx < x + w / 2 - 4; bx += 16)
                add({{"circle", {cx(bx), cy(y - 6), 2.5}}, {"fill", th_.lavaLight}});
        } else if (d.kind == "tile") {
            // A tile carries its height in metres in `text`. The text must begin with a number, as
            // `std::stod` throws otherwise and nothing here catches it. `d.y` is the tile's
            // middle, not its foot.
            double w = d.size * kScale, h = std::stod(d.text) * kScale;
            add({{"rect", {cx(x - w / 2), cy(y - h / 2), r1(w), r1(h)}},
                 {"fill", th_.brick},
                 {"stroke", th_.outline},
                 {"sw", 2}});
            int row = 0;
            for (double by = y - h / 2 + 10; by < y + h / 2 - 1; by += 10, ++row)
                add({{"line", {cx(x - w / 2), cy(by), cx(x + w / 2), cy(by)}}, {"stroke", th_.brickDark}, {"sw", 1.5}});
            row = 0;
            // Bricks are 16 by 10 pixels. Odd rows put their first joint at 8 instead of 16, which
            // offsets the courses by half a brick, and the last course is cut at the tile's lower
            // edge.
            for (double by = y - h / 2; by < y + h / 2 - 1; by += 10, ++row)
                for (double bx = x - w / 2 + (row % 2 ? 8 : 16); bx < x + w / 2 - 2; bx += 16)
                    add({{"line", {cx(bx), cy(by), cx(bx), cy(std::min(by + 10, y + h / 2))}},
                         {"stroke", th_.brickDark},
                         {"sw", 1.5}});
        }
    }
    /// One spike tooth standing on `base` (pixels), `w` wide and `h` tall,
    /// in the danger red with a lit left face.
    void tooth(double x, double base, double w, double h) {
        // `x` is the left corner, so a row of teeth is laid by stepping x by the width.
        const Pt a{x, base}, tip{x + w / 2, base - h}, b{x + w, base};
        add({{"poly", poly({a, tip, b})}, {"fill", "danger"}});
        add({{"poly", poly({a, tip, {x + w * 0.42, base}})}, {"fill", "danger-light"}});
        // The outline is an item of its own and comes last, since the lit face would otherwise
        // cover its left side.
        add({{"poly", poly({a, tip, b})}, {"stroke", th_.outline}, {"sw", 1.5}});
    }
    /// A plate of yellow and navy hazard stripes, slanting at 45 degrees.
    void stripes(double x, double y, double w, double h) {
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"fill", "hazard"}});
        // Each navy band is a parallelogram cut to the plate's two ends.
        auto cut = [](std::vector<Pt> pts, double at, bool keepRight) {
            std::vector<Pt> out;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Pt a = pts[i], b = pts[(i + 1) % pts.size()];
                const bool ina = keepRight ? a.x >= at : a.x <= at, inb = keepRight ? b.x >= at : b.x <= at;
                if (ina) out.push_back(a);
                // The two ends lie on different sides here, so their x differ and the division
                // cannot be by zero.
                if (ina != inb) out.push_back({at, a.y + (b.y - a.y) * (at - a.x) / (b.x - a.x)});
            }
            return out;
        };
        const double band = 3, period = 6;
        // A band leans to the right by the plate's height, hence the start at `x - h`. On a plate
        // 7 high the first band runs from 7 left of the plate at the bottom to its upper left
        // corner, and clipping leaves a 3 pixel triangle there.
        for (double sx = x - h; sx < x + w; sx += period) {
            auto p =
                cut(cut({{sx, y + h}, {sx + h, y}, {sx + h + band, y}, {sx + band, y + h}}, x, true), x + w, false);
            // Fewer than three points means that nothing of the band lies within the plate.
            if (p.size() >= 3) add({{"poly", poly(p)}, {"fill", th_.outline}});
        }
        // The frame comes last so that the bands do not paint over it.
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"stroke", th_.outline}, {"sw", 2}});
    }
    /// The warning that stands ahead of a lethal stretch: a striped post with
    /// a red triangle and its exclamation mark, on the ground at `x` (pixels).
    void warningSign(double x, double y) {
        const double top = y - 44;
        // The post is 46 pixels long, 44 above the ground and 2 in it. That makes seven bands, six
        // of 7 pixels and a last one cut to 4.
        for (int i = 0; i * 7 < 46; ++i)
            add({{"rect", {cx(x - 2.5), cy(top + i * 7), 5, r1(std::min(7.0, y + 2 - top - i * 7))}},
                 {"fill", i % 2 ? th_.outline : "hazard"}});
        add({{"rect", {cx(x - 2.5), cy(top), 5, r1(y + 2 - top)}}, {"stroke", th_.outline}, {"sw", 1.5}});
        // `ty` is the foot of the triangle, 6 pixels above the post's top, so the sign's tip is 76
        // pixels above the ground.
        const double h = 26, half = 15, ty = top - 6;
        add({{"poly", poly({{x, ty - h}, {x + half, ty}, {x - half, ty}})},
             {"fill", "danger"},
             {"stroke", th_.outline},
             {"sw", 2}});
        // The white field is drawn inside the red triangle and leaves the red as a border; the two
        // dark shapes after it form the mark.
        add({{"poly", poly({{x, ty - h + 8}, {x + half - 6, ty - 3.5}, {x - half + 6, ty - 3.5}})},
             {"fill", th_.white}});
        add({{"rect", {cx(x - 1.6), cy(ty - h + 12), 3.2, 6.5}}, {"r", 1.5}, {"fill", th_.outline}});
        add({{"circle", {cx(x), cy(ty - 5.6), 1.8}}, {"fill", th_.outline}});
    }

    // Fills the whole area in one colour and then adds only every other square in the second. The
    // cell size is a wish: the counts are rounded to whole numbers, at least 1, and the cells
    // stretched to fit.
    void chequer(double x, double y, double w, double h, double cell) {
        add({{"rect", {cx(x), cy(y), r1(w), r1(h)}}, {"fill", th_.flagA}, {"stroke", th_.outline}, {"sw", 2}});
        int cols = std::max(1, static_cast<int>(std::round(w / cell)));
        int rows = std::max(1, static_cast<int>(std::round(h / cell)));
        double cw = w / cols, ch = h / rows;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if ((r + c) % 2) add({{"rect", {cx(x + c * cw), cy(y + r * ch), r1(cw), r1(ch)}}, {"fill", th_.flagB}});
    }

    void markers() {
        // Named shapes without fill or stroke: they give position and size
        // and draw nothing.
        for (const Marker& m : lv_.markers) {
            double w = m.w * kScale, h = m.h * kScale;
            // The rectangle is given around its own centre, from minus half to plus half the size,
            // so x and y are the marker's middle. A rotation of 0 is left out of the item.
            json j = {
                {"name", m.name}, {"x", px(m.x)}, {"y", px(m.y)}, {"rect", {r1(-w / 2), r1(-h / 2), r1(w), r1(h)}}};
            if (m.rotation != 0) j["rotation"] = r1(m.rotation);
            add(j);
        }
    }

public:
    // The level's size in pixels, 0 until `build` has set it.
    double W = 0, H = 0;

private:
    const Level& lv_;
    const Theme& th_;
    // Shared by all runs, so the order in which `terrain` is called affects what each run gets.
    Rng rng_;
    std::vector<json> items_;
    std::vector<double> warnings_;  ///< where the warning signs stand, metres
};

/// Palette names (assets/catalogue/palette.json) for each part of the art,
/// from a look of the look table (assets/levels/src/looks.json): the ground's
/// bands, the trees, rocks and flowers, the chasms, the clouds, snow and
/// lamps. The sky and the far layers are the backdrop's (the game draws them
/// behind the level); everything else keeps the game's one look.
inline Theme themeFromLook(const std::string& name, const json& look) {
    Theme t;
    // These names are the same for each look; the entries read from the look follow below.
    t.outline = "outline";
    t.sun = "sun";
    t.skyTop = "sky-top";
    t.skyBottom = "sky-bottom";
    t.hillsFar = "hills-far";
    t.hillsMid = "hills-mid";
    t.hillsNear = "hills-near";
    t.water = "water";
    t.waterLight = "cloud-shade";
    t.metal = "metal";
    t.metalDark = "metal-dark";
    t.brick = "rock";
    t.brickDark = "rock-dark";
    t.lava = "lava";
    t.lavaLight = "lava-glow";
    t.flagA = "white";
    t.flagB = "outline";
    t.wood = "wood";
    t.woodDark = "wood-dark";
    t.white = "white";
    t.accent = "accent";
    t.signText = "text";
    // Everything read here except "extras" is required. A missing key or a value of the wrong type
    // throws inside the JSON library and is reported together with the look's name, which the
    // library's own message does not contain.
    try {
        const json& g = look.at("ground");
        t.grass = g.at("top");
        t.grassDark = g.at("topDark");
        t.dirt = g.at("fill");
        t.dirtDark = g.at("dark");
        const json& trees = look.at("trees");
        t.treeStyle = trees.at("style");
        t.leaves = trees.at("leaves");
        t.leavesDark = trees.at("leavesDark");
        t.trunk = trees.at("trunk");
        t.rock = look.at("rock").at(0);
        t.pit = look.at("pit").at(0);
        t.pitDeep = look.at("pit").at(1);
        t.cloud = look.at("clouds").at("fill");
        t.cloudShade = look.at("clouds").at("shade");
        t.flower = look.at("flowers");
        t.snow = look.at("snow");
        t.lamps = look.at("lamps");
        if (look.contains("extras")) t.extras = look.at("extras").get<std::vector<std::string>>();
    } catch (const json::exception& e) {
        throw GenError("look '" + name + "': " + e.what());
    }
    // Checked here because `deco` has no fallback: with a misspelt style the trees would simply be
    // missing from the picture. A new style needs an entry here and a branch there.
    static const std::set<std::string> styles = {"round", "autumn", "pine", "palm", "dead", "cactus"};
    if (!styles.count(t.treeStyle)) throw GenError("look '" + name + "': unknown tree style '" + t.treeStyle + "'");
    // The same rule for the branches of `Art::extra`.
    static const std::set<std::string> extras = {"sandbags", "hedgehog",   "barrels", "snowman", "umbrella",
                                                 "haybale",  "tumbleweed", "hydrant", "pumpkin", "crystal"};
    for (const std::string& e : t.extras)
        if (!extras.count(e)) throw GenError("look '" + name + "': unknown dressing '" + e + "'");
    return t;
}

/// The look of a level: the description's `look`, else the look table's
/// choice for its number, else the look its `theme` stands for.
inline Theme themeFor(const Level& lv, const json& looks) {
    static const std::map<std::string, std::string> byTheme = {
        {"day", "meadow"}, {"desert", "desert"}, {"dusk", "canyon"}, {"snow", "snow"}, {"night", "nightcity"}};
    std::string name = lv.look;
    // `looks` is const, and `[]` on a const JSON object must not be used with a missing key, so
    // each level of keys is tested with `contains` first. The keys under "levels" are numbers
    // written as text, such as "7".
    if (name.empty() && looks.contains("levels") && looks["levels"].contains(std::to_string(lv.number)))
        name = looks["levels"][std::to_string(lv.number)];
    if (name.empty()) {
        auto it = byTheme.find(lv.theme);
        // The theme is looked at only when nothing else has named a look, so an unknown theme goes
        // unnoticed in a level that has one.
        if (it == byTheme.end()) throw GenError("unknown theme '" + lv.theme + "' (day, desert, dusk, snow, night)");
        name = it->second;
    }
    if (!looks.contains("looks") || !looks["looks"].contains(name)) throw GenError("no look named '" + name + "'");
    return themeFromLook(name, looks["looks"][name]);
}

/// The look table next to the description, else the game's own.
inline json readLooks(const std::string& src) {
    namespace fs = std::filesystem;
    // The file beside the description is tried first, so a set of levels can bring its own table.
    // Tables are not merged: the first one that opens is used whole.
    for (const fs::path& p :
         {fs::path(src).parent_path() / "looks.json", fs::path(KB_SOURCE_ASSETS_DIR) / "levels/src/looks.json"}) {
        std::ifstream in(p);
        if (!in) continue;
        // Called with exceptions turned off, the parser returns a discarded value for bad input,
        // which the next line reports with the path. A broken table beside the description
        // therefore stops the run instead of falling back to the game's.
        json looks = json::parse(in, nullptr, false);
        if (looks.is_discarded()) throw GenError(p.string() + ": not valid JSON");
        return looks;
    }
    throw GenError("no look table (looks.json) beside " + src + " or in the game's assets");
}

}  // namespace kb::levelgen
