#!/usr/bin/env python3
"""Writes the truck's symbols into assets/catalogue/truck.json: the rig template
`Masina`, the body `CorpMasina` (one frame per engine tier), the wheels and the
link rod. The projectile and the explosions in that file are kept as they are.

The rig is drawn in pixels (30 to the metre) about the chassis origin, which
sits on the line through the wheel centres, midway between them. Its sizes are
chosen for the forces that drive it, so change them with the rig study in
docs/levels.md ("What the truck can do") at hand:

- wheels of radius R, so the truck is light enough for the righting torque to
  roll it back onto its wheels from its side or its roof;
- the slides stand straight up from the wheel centres to the roof, so the
  suspension's travel never changes the wheel spacing, and their tops stand
  higher than the tyres in every direction within 45 degrees of straight up:
  a truck on its roof rests on them, never on its tyres, and cannot drive
  along upside down;
- the frame rail runs at wheel-centre height from just behind the rear tyre to
  just ahead of the front one, so a rammed prop, robot or wall meets it;
- every part of the body is drawn inside the outline of what collides, so the
  body is never drawn inside the ground.
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PATH = os.path.join(ROOT, "assets", "catalogue", "truck.json")

PX = 30.0          # pixels a metre
R = 0.62           # wheel radius, m
D = 0.66           # half the wheelbase, m
ROOF = 0.92        # slide tops above the wheel centres, m
LINK = 0.55        # link rod (trailing arm) length, m
NOSE = 0.03        # the rail's ends beyond the tyres, m
RAIL = (0.12, 0.17)  # the rail's bottom and top above the wheel centres, m

OUTLINE = "#1d2440"
STEEL = "#3a4355"
STEEL_LIGHT = "#5f6b80"
STEEL_PALE = "#9aa6ba"
GLASS = "#9fe0ff"
GLINT = "#e8f8ff"
# Engine tiers: body, its shade, its highlight.
TIERS = [("#ff7b1c", "#d9561a", "#ffb35c"), ("#e8413a", "#b52d2d", "#ff8a7a"),
         ("#ffc83a", "#d99a1a", "#ffe89a"), ("#3a4258", "#262b3d", "#ffd23f")]


def px(m):
    return round(m * PX, 2)


def marker(name, x, y):
    return {"rect": [-0.5, -0.5, 1, 1], "name": name, "x": px(x), "y": px(y)}


def template():
    end = D + R + NOSE
    lo, hi = RAIL
    return {"items": [
        marker("p1", -end, -lo), marker("p2", -end, -hi), marker("p3", end, -hi), marker("p4", end, -lo),
        marker("wheel1", -D, 0), marker("wheel2", D, 0),
        marker("backJoint", -D, -ROOF), marker("frontJoint", D, -ROOF),
        marker("rodJoint1", -D + LINK, 0), marker("rodJoint2", D - LINK, 0),
    ]}


def poly(points, fill=None, stroke=OUTLINE, sw=2.0, at=None):
    item = {"poly": [round(v, 2) for p in points for v in p]}
    if fill:
        item["fill"] = fill
    if stroke:
        item["stroke"] = stroke
        item["sw"] = sw
    if at:
        item["at"] = [at, at]
    return item


def body_items():
    d, roof = px(D), px(ROOF)
    end = px(D + R + NOSE)
    items = []
    # The shocks stand where the slides are, wheel centre to the roof line.
    for x in (-d, d):
        items.append({"line": [x, -1, x, -16], "stroke": OUTLINE, "sw": 5})
        items.append({"line": [x, -1, x, -16], "stroke": STEEL_LIGHT, "sw": 2.5})
        for k in range(4):
            y = -4 - k * 3
            items.append({"line": [x - 2.5, y, x + 2.5, y - 1.5], "stroke": STEEL_PALE, "sw": 1})
    # Frame rail and bumpers.
    lo, hi = px(RAIL[0]), px(RAIL[1])
    items.append({"rect": [-end + 1, -hi - 1, 2 * end - 2, hi - lo + 2.5], "r": 1, "fill": STEEL,
                  "stroke": OUTLINE, "sw": 1.5})
    items.append({"rect": [end - 5, -9, 5, 7], "r": 1.5, "fill": STEEL_LIGHT, "stroke": OUTLINE, "sw": 1.5})
    items.append({"rect": [-end, -9, 5, 7], "r": 1.5, "fill": STEEL_LIGHT, "stroke": OUTLINE, "sw": 1.5})
    # The body: bed at the back, cab in the middle, hood at the front, all
    # under the line from the slide tops down to the tyres.
    cab = -roof + 0.6
    shell = [(-end + 2, -8), (-end + 3, -13.5), (-16, -14.5), (-15, cab), (9, cab), (17, -17.5), (31, -14.5),
             (end - 2, -11), (end - 2, -8)]
    for i, (body, shade, light) in enumerate(TIERS, start=1):
        items.append(poly(shell, fill=body, sw=2.5, at=i))
        items.append(poly([(-end + 2, -8), (end - 2, -8), (end - 2, -10.5), (-end + 2, -10.5)], fill=shade,
                          stroke=None, at=i))
        items.append({"line": [-end + 5, -12.5, -17, -13.2], "stroke": light, "sw": 1.5, "at": [i, i]})
        items.append({"line": [-13, -roof + 2.5, 7, -roof + 2.5], "stroke": light, "sw": 1.5, "at": [i, i]})
        items.append({"line": [19, -16, 30, -13.6], "stroke": light, "sw": 1.5, "at": [i, i]})
    items.append(poly(shell, sw=2.5))
    # Windows.
    items.append(poly([(-12.5, -15.5), (-12.5, -roof + 3.5), (-2.5, -roof + 3.5), (-2.5, -15.5)], fill=GLASS, sw=1.5))
    items.append(poly([(0.5, -15.5), (0.5, -roof + 3.5), (7.5, -roof + 3.5), (14.5, -17.5)], fill=GLASS, sw=1.5))
    items.append({"line": [3, -17.5, 6, -23], "stroke": GLINT, "sw": 1.5})
    # Roll bar over the cab, slide top to slide top.
    items.append({"rect": [-d - 1.5, -roof - 1.2, 2 * d + 3, 2.4], "r": 1.2, "fill": STEEL, "stroke": OUTLINE,
                  "sw": 1.2})
    # Lights and rivets.
    items.append({"rect": [end - 5, -13.5, 3.5, 3], "r": 1, "fill": "#fff3a0", "stroke": OUTLINE, "sw": 1})
    items.append({"rect": [-end + 1.5, -13.5, 3, 3], "r": 1, "fill": "#ff3b3b", "stroke": OUTLINE, "sw": 1})
    for x in (-30, -22, 22, 28):
        items.append({"circle": [x, -10, 0.9], "fill": OUTLINE})
    return items


def turret():
    # On the front of the roof, so a shell clears the front slide and tyre at
    # every barrel angle.
    return {"group": [
        {"rect": [2, -2.4, 22, 4.8], "r": 1.5, "fill": STEEL_LIGHT, "stroke": OUTLINE, "sw": 1.8},
        {"line": [6, -0.9, 21, -0.9], "stroke": STEEL_PALE, "sw": 1.1},
        {"rect": [22, -3.4, 5, 6.8], "r": 1.5, "fill": STEEL, "stroke": OUTLINE, "sw": 1.4},
        {"ellipse": [0, 0, 7, 4.2], "fill": STEEL_LIGHT, "stroke": OUTLINE, "sw": 1.8},
        {"arc": [0, 0, 4.5, 200, 290], "stroke": STEEL_PALE, "sw": 1.2},
        {"rect": [-0.5, -0.5, 1, 1], "name": "varf", "x": 27, "y": 0},
    ], "name": "tun", "x": 12, "y": -px(ROOF), "rotation": -8}


def main():
    with open(PATH) as f:
        cat = json.load(f)
    sym = cat["symbols"]
    sym["Masina"] = template()
    sym["CorpMasina"] = {"items": [{"group": body_items(), "name": "grafica", "frames": 4}, turret()]}
    # The wheel art is drawn 29 px in radius; the radius in play is read off
    # the sprite's width.
    for name in ("WheelFront", "WheelBack"):
        sym[name]["items"][0]["scale"] = round(R * PX / 29.0, 4)
    sym["suspensie"] = {"items": [
        {"rect": [-px(LINK) / 2 - 1.5, -1.6, px(LINK) + 3, 3.2], "r": 1.6, "fill": STEEL_LIGHT, "stroke": OUTLINE,
         "sw": 1.2},
        {"circle": [-px(LINK) / 2, 0, 1.1], "fill": STEEL_PALE},
        {"circle": [px(LINK) / 2, 0, 1.1], "fill": STEEL_PALE}]}
    with open(PATH, "w") as f:
        json.dump(cat, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
