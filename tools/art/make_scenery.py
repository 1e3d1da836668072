#!/usr/bin/env python3
"""Writes the art that lives around a level rather than in it:
assets/catalogue/effects.json (dust, muzzle flashes, blast debris) and
assets/catalogue/backdrops.json (each level's sky and parallax layers).

    python3 tools/art/make_scenery.py

Like make_catalogue.py, the JSON is committed and this script is how it is
made. The backdrops follow the look table assets/levels/src/looks.json.
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import SW_OBJECT, check_colours, circle, ellipse, group, line, poly, rect, rotate_pts, star_pts, write_catalogue
from palette import PALETTE

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "assets", "catalogue")


class Symbols(dict):
    def add(self, name, items, frames=1):
        if name in self:
            raise SystemExit("defined twice: " + name)
        d = {"frames": frames} if frames > 1 else {}
        d["items"] = items
        self[name] = d


# =====================================================================================
# Effects (level pixels: the level is drawn 2.19 times bigger on the stage)
# =====================================================================================

effects = Symbols()

# One soft puff, centred; frame 1 earth, 2 sand, 3 snow. No outline: dust is
# the one thing in the game that has none, so it reads as air, not as an object.
effects.add("fxDust", [circle(0, 0, 5, fill=c, at=i + 1) for i, c in enumerate(("dust", "dust-sand", "dust-snow"))]
            + [circle(-1.5, -1.5, 2.2, fill="#ffffff59", at=i + 1) for i in range(3)], frames=3)

# The muzzle flash: a flame star pointing along +x from the muzzle (origin).
flame = [(0, -4), (9, -7), (7, -2.5), (17, 0), (7, 2.5), (9, 7), (0, 4)]
effects.add("fxFlash", [poly(flame, fill="fire", stroke="outline", sw=1.5),
                        poly([(1, -2.2), (6, -3.2), (11, 0), (6, 3.2), (1, 2.2)], fill="fire-core"),
                        circle(0, 0, 4.5, fill="fire-core", stroke="outline", sw=1.2)])

# A hot spark and a smoke puff.
effects.add("fxSpark", [circle(0, 0, 1.8, fill="fire-core", stroke="fire", sw=1)])
effects.add("fxSmoke", [circle(0, 0, 6, fill="smoke")])

# The blast's white-hot flash and its shock ring.
effects.add("fxBlast", [circle(0, 0, 20, fill="fire"), circle(0, 0, 14, fill="fire-core"), circle(0, 0, 8, fill="white")])
effects.add("fxRing", [circle(0, 0, 10, stroke="white", sw=2.5)])

# Pieces of the truck: frame 1 an orange body panel, 2 a tyre chunk, 3 a steel
# plate, 4 a bolt; each centred so it tumbles about its middle.
effects.add("fxDebris", [
    poly([(-6, -3), (5, -4), (7, 2), (-4, 4)], fill="accent", stroke="outline", sw=1.5, at=1),
    line([(-3, -1), (4, -2)], stroke="accent-dark", sw=1.2, at=1),
    poly([(-5, -2), (0, -5), (5, -2), (3, 3), (-3, 3)], fill="tyre", stroke="outline", sw=1.5, at=2),
    rect(-5, -2.5, 10, 5, fill="metal", stroke="outline", sw=1.5, at=3),
    circle(0, 0, 2.5, fill="metal-dark", stroke="outline", sw=1.2, at=4),
], frames=4)


if __name__ == "__main__":
    palette = {n: c for n, c, _ in PALETTE}
    check_colours(effects, palette)
    write_catalogue(os.path.join(OUT, "effects.json"), symbols=effects)
    print("wrote", len(effects), "effect symbols")
