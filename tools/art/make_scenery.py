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



# =====================================================================================
# Backdrops (stage pixels): the sky stays put, the layers move at their own
# fractions of the camera's motion. Each moving layer repeats every `tile`
# pixels (its invisible child "tile" tells the game the period), so a few
# copies side by side cover any screen.
# =====================================================================================

backdrops = Symbols()
TAU = 2 * math.pi
SKY_X0, SKY_X1 = -700, 1400
BOTTOM = 545
# The far layers stop where the middle layer always covers them: less to fill.
FAR_BOTTOM = 400


def wave(x, tile, terms):
    """A sum of sines that repeats every `tile` pixels: (amplitude, cycles, phase)."""
    return sum(a * math.sin(TAU * k * x / tile + ph) for a, k, ph in terms)


def plume(x, y0, height, w0, w1, drift=30):
    """A column of smoke as one soft shape (overlapping puffs of a translucent
    colour would show their overlaps darker): wavy sides that widen and drift
    as it rises, a rounded top."""
    left, right = [], []
    n = 10
    for k in range(n + 1):
        t = k / n
        y = y0 - height * t
        cx = x + drift * t * t
        hw = (w0 + (w1 - w0) * t) / 2 * (1 + 0.12 * math.sin(k * 1.7))
        left.append((cx - hw, y))
        right.append((cx + hw, y))
    top = [(x + drift + (w1 / 2) * math.cos(a), y0 - height - (w1 / 3) * math.sin(a))
           for a in [i * math.pi / 6 for i in range(1, 6)]]
    return poly(right + top + list(reversed(left)), fill="smoke")


def tile_marker(tile):
    return rect(0, 0, tile, 1, name="tile")


def repeated(tile, xs, make):
    """Items for features at xs, drawn again one period to either side where
    they cross the tile's edges, so copies join seamlessly."""
    items = []
    for x in xs:
        for shift in (-tile, 0, tile):
            if -90 < x + shift < tile + 90:
                items += make(x + shift)
    return items


def sun_items(kind, cx, cy):
    if kind == "sun":  # as on the title: glow rings, an outlined disc, a highlight
        return [circle(cx, cy, 74, fill="sun-glow"), circle(cx, cy, 56, fill="sun-glow"),
                circle(cx, cy, 38, fill="sun", stroke="sun-edge", sw=4), circle(cx - 12, cy - 12, 12, fill="#ffffff66")]
    if kind == "moon":
        return [circle(cx, cy, 64, fill="#ffffff14"), circle(cx, cy, 48, fill="#ffffff14"),
                circle(cx, cy, 32, fill="moon", stroke="outline", sw=3),
                circle(cx - 10, cy - 6, 7, fill="moon-shade"), circle(cx + 9, cy + 9, 5, fill="moon-shade"),
                circle(cx + 11, cy - 12, 3.5, fill="moon-shade")]
    return []


def cloud_items(cx, cy, s, fill, shade):
    """The title's cloud in the look's colours: blobs outlined by fatter copies."""
    blobs = [(-34, 6, 20), (-12, -8, 26), (16, -4, 22), (36, 8, 16), (0, 10, 22)]
    items = [circle(cx + bx * s, cy + by * s, br * s + 3, fill="outline") for bx, by, br in blobs]
    items += [circle(cx + bx * s, cy + by * s + 3 * s, br * s, fill=shade) for bx, by, br in blobs]
    items += [circle(cx + bx * s, cy + by * s - 1, br * s - 2, fill=fill) for bx, by, br in blobs]
    return items


def stars_items(seed):
    items = []
    r = seed
    for i in range(60):
        r = (r * 1103515245 + 12345) % 2147483648
        x = SKY_X0 + (r % (SKY_X1 - SKY_X0))
        r = (r * 1103515245 + 12345) % 2147483648
        y = 10 + r % 230
        size = 1.2 + (i % 3) * 0.6
        items.append(circle(x, y, size, fill="star"))
        if i % 9 == 0:
            items += [line([(x - 5, y), (x + 5, y)], stroke="star", sw=1.2), line([(x, y - 5), (x, y + 5)], stroke="star", sw=1.2)]
    return items


def sky_symbol(look, dust):
    top, bottom = look["sky"]
    items = [rect(SKY_X0, 0, SKY_X1 - SKY_X0, 525, grad=[top, bottom])]
    if look.get("stars"):
        items += stars_items(7)
    sun = look["sun"]
    items += sun_items(sun["kind"], *sun["at"])
    items.append(rect(0, 0, 1, 1, name="dust%d" % dust))  # which dust the wheels kick up
    return items


def clouds_symbol(look, seed):
    tile = 1400
    c = look["clouds"]
    n = c["count"]
    xs = [(i + 0.5) * tile / max(n, 1) + ((seed * 37 + i * 53) % 90 - 45) for i in range(n)]
    items = []
    for i, x in enumerate(xs):
        y = 125 + ((seed * 13 + i * 41) % 70)
        sc = 0.6 + ((seed + i * 7) % 5) * 0.1
        items += repeated(tile, [x], lambda xx, y=y, sc=sc: cloud_items(xx, y, sc, c["fill"], c["shade"]))
    return items + [tile_marker(tile)], tile


# --- far layers -------------------------------------------------------------------

def far_mountains(f, tile, seed):
    peaks = []
    n = 10
    for i in range(n + 1):
        x = i * tile / n
        y = 150 + ((i * 47 + seed * 11) % 5) * 22 if i % 2 == 0 else 250 + ((i * 31 + seed) % 3) * 14
        if i == n:
            y = peaks[0][1]
        peaks.append((x, y))
    pts = [(-20, peaks[-2][1] + (peaks[0][1] - peaks[-2][1]) * 0.85)] + peaks + [(tile + 20, peaks[1][1] * 0.15 + peaks[0][1] * 0.85)]
    items = [poly(pts + [(tile + 20, FAR_BOTTOM), (-20, FAR_BOTTOM)], fill=f["fill"], stroke=f["edge"], sw=3)]
    if f.get("caps"):
        for i in range(1, len(peaks) - 1):
            px, py = peaks[i]
            if py < 235:
                lx, ly = peaks[i - 1]
                rx, ry = peaks[i + 1]
                a = (px + (lx - px) * 0.28, py + (ly - py) * 0.28)
                b = (px + (rx - px) * 0.28, py + (ry - py) * 0.28)
                mid = ((a[0] + b[0]) / 2, max(a[1], b[1]) + 6)
                items.append(poly([(px, py), b, (b[0] - 8, b[1] - 4), mid, (a[0] + 8, a[1] - 2), a], fill=f["caps"]))
    return items


def ridge(f, tile, base, terms, sw=3, bottom=BOTTOM):
    pts = [(x, base + wave(x, tile, terms)) for x in range(-20, tile + 21, 20)]
    return [poly(pts + [(tile + 20, bottom), (-20, bottom)], fill=f["fill"], stroke=f["edge"], sw=sw)]


def far_mesas(f, tile, seed):
    items = ridge(f, tile, 290, [(10, 2, 0.5), (6, 5, 1.0)], bottom=FAR_BOTTOM)
    def mesa(x, w=150, top=None):
        top = top if top is not None else 185 + (int(x) * 7 % 40)
        return [poly([(x - w / 2 - 30, 300), (x - w / 2, top + 8), (x - w / 2 + 10, top), (x + w / 2 - 10, top),
                      (x + w / 2, top + 10), (x + w / 2 + 28, 300)], fill=f["fill"], stroke=f["edge"], sw=3),
                line([(x - w / 2 + 6, top + 22), (x + w / 2 - 4, top + 24)], stroke=f["edge"], sw=2)]
    return repeated(tile, [tile * 0.15, tile * 0.52, tile * 0.83], lambda x: mesa(x, 120 + int(x) % 70)) + items


def far_ruins(f, tile, seed):
    items = []
    x = 0
    i = 0
    while x < tile:
        w = 50 + (i * 37 % 60)
        h = 90 + (i * 53 % 130)
        top = 340 - h
        notch = [(x, top + 10), (x + w * 0.3, top), (x + w * 0.45, top + 18), (x + w * 0.7, top + 6), (x + w, top + 22)] \
            if i % 2 else [(x, top), (x + w, top)]
        items.append(poly(notch + [(x + w, 350), (x, 350)], fill=f["fill"], stroke=f["edge"], sw=3))
        for wy in range(int(top) + 18, 330, 26):
            for wx in range(int(x) + 8, int(x + w) - 10, 18):
                if (wx + wy + i) % 3:
                    items.append(rect(wx, wy, 7, 11, fill=f["edge"]))
        x += w + 14 + (i * 29 % 30)
        i += 1
    items += ridge(f, tile, 345, [(6, 3, 0.3), (4, 7, 1.1)], bottom=FAR_BOTTOM)
    for sx in (tile * 0.3, tile * 0.74):  # smoke rising from the fighting
        items.append(plume(sx, 330, 200, 26, 70))
    return items


def far_city(f, tile, seed, lights):
    items = []
    x, i = -10, 0
    while x < tile:
        w = 40 + (i * 41 % 50)
        h = 110 + (i * 67 % 170)
        top = 350 - h
        items.append(rect(x, top, w, FAR_BOTTOM - top, fill=f["fill"], stroke=f["edge"], sw=3))
        if i % 4 == 1:
            items.append(line([(x + w / 2, top), (x + w / 2, top - 26)], stroke=f["edge"], sw=3))
            items.append(circle(x + w / 2, top - 28, 3, fill="life"))
        for wy in range(int(top) + 12, 345, 18):
            for wx in range(int(x) + 7, int(x + w) - 9, 13):
                if (wx * 3 + wy * 7 + i) % 5 < 2:
                    items.append(rect(wx, wy, 6, 8, fill=lights))
        x += w + 6 + (i * 13 % 18)
        i += 1
    return items


def far_sea(f, tile, seed):
    items = [rect(-20, 280, tile + 40, FAR_BOTTOM - 280, fill=f["fill"]), line([(-20, 280), (tile + 20, 280)], stroke=f["edge"], sw=3)]
    def island(x, w, h):
        pts = [(x + dx, 282 - h * math.sin(math.pi * (dx + w / 2) / w) ** 1.5) for dx in range(-int(w / 2), int(w / 2) + 1, 10)]
        return [poly(pts, fill=f["islands"], stroke="hills-mid-dark", sw=3)]
    items += repeated(tile, [tile * 0.22, tile * 0.7], lambda x: island(x, 220 if x % 2 else 160, 46))
    for k in range(24):  # far wave lines
        wx = (k * 97) % tile
        wy = 300 + (k * 31) % 180
        items.append(line([(wx, wy), (wx + 14, wy - 3), (wx + 28, wy)], stroke=f["edge"], sw=2))
    return items


def far_factories(f, tile, seed, lights):
    items = []
    x, i = -10, 0
    while x < tile:
        w = 90 + (i * 43 % 70)
        h = 70 + (i * 59 % 60)
        top = 345 - h
        teeth = []
        for k in range(4):
            teeth += [(x + k * w / 4, top), (x + (k + 0.7) * w / 4, top - 18), (x + (k + 1) * w / 4, top - 18)]
        items.append(poly(teeth + [(x + w, 360), (x, 360)], fill=f["fill"], stroke=f["edge"], sw=3))
        cx = x + w * 0.7
        items.append(rect(cx - 7, top - 110, 14, 112, fill=f["fill"], stroke=f["edge"], sw=3))
        items.append(rect(cx - 7, top - 96, 14, 6, fill=lights))
        items.append(plume(cx, top - 108, 110, 14, 50, drift=40))
        for wx in range(int(x) + 10, int(x + w) - 10, 22):
            items.append(rect(wx, top + 14, 10, 8, fill=lights))
        x += w + 24 + (i * 17 % 30)
        i += 1
    return items


def far_volcano(f, tile, seed, lava):
    items = ridge({"fill": f["fill"], "edge": f["edge"]}, tile, 330, [(14, 3, 0.2), (8, 7, 0.9)], bottom=FAR_BOTTOM)
    def cone(x):
        return [circle(x, 150, 70, fill="#ff5a1f33"), circle(x, 150, 44, fill="#ffb02e44"),
                poly([(x - 260, 345), (x - 40, 160), (x - 18, 150), (x + 20, 152), (x + 42, 162), (x + 250, 345)],
                     fill=f["fill"], stroke=f["edge"], sw=3),
                poly([(x - 18, 152), (x + 20, 154), (x + 12, 166), (x - 10, 166)], fill=lava),
                line([(x - 4, 164), (x - 14, 200), (x - 40, 236), (x - 52, 282)], stroke=lava, sw=4),
                line([(x + 8, 164), (x + 26, 214), (x + 60, 266)], stroke=lava, sw=3),
                plume(x, 150, 55, 30, 80, drift=-30)]
    return repeated(tile, [tile * 0.45], cone) + items


def far_symbol(look, seed):
    f = look["far"]
    tile = 1200
    kind = f["kind"]
    if kind == "mountains":
        items = far_mountains(f, tile, seed)
    elif kind == "dunes":
        items = ridge(f, tile, 255, [(26, 2, 0.4), (12, 5, 1.3), (5, 11, 2.0)], bottom=FAR_BOTTOM)
    elif kind == "mesas":
        items = far_mesas(f, tile, seed)
    elif kind == "ruins":
        items = far_ruins(f, tile, seed)
    elif kind == "city":
        items = far_city(f, tile, seed, f["lights"])
    elif kind == "sea":
        items = far_sea(f, tile, seed)
    elif kind == "factories":
        items = far_factories(f, tile, seed, f["lights"])
    elif kind == "volcano":
        items = far_volcano(f, tile, seed, f["lights"])
    else:
        raise SystemExit("unknown far layer " + kind)
    return items + [tile_marker(tile)], tile


# --- mid layers -------------------------------------------------------------------

def tree_items(style, x, y, m, s=1.0):
    L, D, T = m["leaves"], m["leavesDark"], m["trunk"]
    if style == "round":
        return [rect(x - 3 * s, y - 20 * s, 6 * s, 22 * s, fill=T, stroke="outline", sw=2),
                circle(x, y - 30 * s, 17 * s, fill=L, stroke="outline", sw=3),
                circle(x - 5 * s, y - 36 * s, 6 * s, fill="#ffffff30")]
    if style == "pine":
        items = [rect(x - 3 * s, y - 12 * s, 6 * s, 14 * s, fill=T, stroke="outline", sw=2)]
        for k in range(3):
            b = y - 8 * s - k * 13 * s
            hw = (17 - k * 4) * s
            items.append(poly([(x - hw, b), (x, b - 22 * s), (x + hw, b)], fill=L, stroke="outline", sw=2.5))
        items.append(poly([(x - 5 * s, y - 43 * s), (x, y - 51 * s), (x + 5 * s, y - 43 * s)], fill="snow"))
        return items
    if style == "palm":
        items = [line([(x, y), (x + 4 * s, y - 24 * s), (x + 10 * s, y - 46 * s)], stroke="outline", sw=7 * s),
                 line([(x, y), (x + 4 * s, y - 24 * s), (x + 10 * s, y - 46 * s)], stroke=T, sw=4 * s)]
        for a in (-160, -120, -60, -20, 200):
            r = math.radians(a)
            tip = (x + 10 * s + math.cos(r) * 26 * s, y - 46 * s + math.sin(r) * 14 * s + 8 * s)
            items.append(poly([(x + 10 * s, y - 48 * s), (tip[0], tip[1] - 4 * s), tip, (x + 10 * s, y - 44 * s)],
                              fill=L, stroke="outline", sw=2))
        return items
    if style == "cactus":
        return [rect(x - 5 * s, y - 34 * s, 10 * s, 36 * s, r=5 * s, fill=L, stroke="outline", sw=2.5),
                rect(x + 4 * s, y - 22 * s, 9 * s, 6 * s, fill=L, stroke="outline", sw=2),
                rect(x + 9 * s, y - 32 * s, 6 * s, 14 * s, r=3 * s, fill=L, stroke="outline", sw=2)]
    if style == "dead":
        return [line([(x, y), (x, y - 30 * s)], stroke="outline", sw=6 * s), line([(x, y), (x, y - 30 * s)], stroke=T, sw=3.5 * s),
                line([(x, y - 18 * s), (x - 10 * s, y - 28 * s)], stroke=T, sw=2.5 * s),
                line([(x, y - 24 * s), (x + 9 * s, y - 34 * s)], stroke=T, sw=2.5 * s)]
    return []


def mid_symbol(look, seed):
    m = look["mid"]
    tile = 1000
    kind = m["kind"]
    items = []
    if kind in ("hills", "dunes"):
        terms = [(20, 2, 0.5 + seed), (12, 5, 2.0 + seed * 0.3)] if kind == "hills" else [(16, 3, seed * 0.7), (7, 7, 1.2)]
        base = 305

        def top(x):
            return base + wave(x, tile, terms)
        items += ridge(m, tile, base, terms)
        if m["trees"] != "none":
            xs = [tile * k / 9 + (k * 23 % 40) for k in range(9)]
            items += repeated(tile, xs, lambda x: tree_items(m["trees"], x, top(x) + 2, m, 0.9 + (int(x) % 3) * 0.12))
    elif kind == "mesas":
        items += ridge(m, tile, 318, [(14, 3, 0.7), (9, 8, 0.2)])
        def boulder(x):
            return [poly([(x - 40, 330), (x - 30, 290), (x - 6, 276), (x + 24, 284), (x + 42, 330)], fill=m["fill"], stroke=m["edge"], sw=3),
                    line([(x - 18, 296), (x + 10, 294)], stroke=m["edge"], sw=2)]
        items = repeated(tile, [tile * 0.2, tile * 0.61, tile * 0.88], boulder) + items
    elif kind in ("city", "works"):
        x, i = -10, 0
        while x < tile:
            w = 60 + (i * 37 % 50)
            h = 60 + (i * 71 % 80)
            top = 335 - h
            if kind == "city":
                items.append(rect(x, top, w, h + 200, fill=m["fill"], stroke=m["edge"], sw=3))
                items.append(rect(x - 3, top - 6, w + 6, 8, fill=m["edge"]))
                for wy in range(int(top) + 14, 333, 20):
                    for wx in range(int(x) + 8, int(x + w) - 10, 15):
                        if (wx * 5 + wy * 3 + i) % 4 < 2:
                            items.append(rect(wx, wy, 8, 10, fill=m["lights"]))
            else:
                items.append(rect(x, top + 20, w, h + 200, fill=m["fill"], stroke=m["edge"], sw=3))
                items.append(ellipse(x + w / 2, top + 20, w / 2, 8, fill=m["fill"], stroke=m["edge"], sw=3))
                items.append(rect(x + w * 0.2, top + 40, w * 0.6, 6, fill=m["lights"]))
                items.append(line([(x + w, top + 50), (x + w + 24, top + 50)], stroke=m["edge"], sw=6))
                items.append(circle(x + w * 0.5, top + 60, 3, fill=m["lights"]))
            x += w + 22 + (i * 19 % 26)
            i += 1
        items += ridge(m, tile, 336, [(3, 4, 0.0)])
    else:
        raise SystemExit("unknown mid layer " + kind)
    return items + [tile_marker(tile)], tile


def load_looks():
    with open(os.path.join(ROOT, "assets", "levels", "src", "looks.json")) as f:
        return json.load(f)


LOOKS = load_looks()
for level, look_name in sorted(LOOKS["levels"].items(), key=lambda kv: int(kv[0])):
    look = LOOKS["looks"][look_name]
    n = int(level)
    backdrops.add("Backdrop%dSky" % n, sky_symbol(look, look.get("dust", 1)))
    for layer, make in (("Clouds", clouds_symbol), ("Far", far_symbol), ("Mid", mid_symbol)):
        items, _ = make(look, n)
        backdrops.add("Backdrop%d%s" % (n, layer), items)


if __name__ == "__main__":
    palette = {n: c for n, c, _ in PALETTE}
    check_colours(effects, palette)
    check_colours(backdrops, palette)
    write_catalogue(os.path.join(OUT, "effects.json"), symbols=effects)
    write_catalogue(os.path.join(OUT, "backdrops.json"), symbols=backdrops)
    print("wrote", len(effects), "effect symbols and", len(backdrops), "backdrop layers")
