"""Reusable pieces of the house style: buttons, panels, ribbons, the scene
backdrop, the little truck and turret of the screens, icons.

Conventions (docs/art.md): outlines are the palette's "outline" navy, 3 px
on objects and icons, 4 px on panels and buttons; panels have 22 px corners,
buttons 16 px (or half their height when smaller); drop shadows are the
translucent "shadow" colour offset 4 px down (6 px under big panels).
"""
import math

from lib import (SW_OBJECT, SW_PANEL, arc, arc_pts, circle, curve, ellipse, group, line, num, place, poly, rect,
                 rotate_pts, star_pts, text, use)

STAGE_W, STAGE_H = 700, 525
# Show-all on screens wider than 4:3 shows more than the stage on both
# sides (16:9: x -116..816); backgrounds cover x -300..1000.
BG_X0, BG_X1 = -300, 1000

LINE_H = 1.25  # a text line is 1.25 x its size high (engine layout)
# Where the middle of the capitals (and digits) falls below the top of a text
# box, in units of the size: the renderer draws Lato's 1.0 em line at the top
# of the 1.25 em box, capitals from 0.09 to 0.80 em. Centring the box itself
# would leave every label 0.18 em too high.
CAP_MID = 0.445


def text_y(box_y, box_h, size):
    """Top of a one-line text box whose capitals sit centred in a box."""
    return box_y + box_h / 2 - CAP_MID * size


# --- buttons and panels ----------------------------------------------------------

def button_face(w, h, colour, r=None, lip=6):
    """The body of a button in its own space (0, 0, w, h), shadow included."""
    r = min(16, h / 2) if r is None else r
    c = colour
    return [
        rect(0, 4, w, h, r=r, fill="shadow"),
        rect(0, 0, w, h, r=r, fill=f"btn-{c}-dark"),
        rect(0, 0, w, h - lip, r=r, grad=[f"btn-{c}-light", f"btn-{c}"]),
        rect(7, 4, w - 14, (h - lip) * 0.42, r=max(2, r - 6), fill="gloss"),
        rect(0, 0, w, h, r=r, stroke="outline", sw=SW_PANEL),
    ]


def button(name, label, x, y, w, h, colour="green", size=None, icon=None, icon_w=0):
    """A named button: face, optional icon (items drawn around (0, 0), placed
    left of the label) and a bold white outlined label."""
    size = size or round(h * 0.46)
    items = button_face(w, h, colour)
    face_h = h - 6
    if icon and label:
        gap = 8
        tw = 0.62 * size * len(label)  # rough width of the bold caps
        total = icon_w + gap + tw
        left = (w - total) / 2
        items += place(icon, left + icon_w / 2, face_h / 2)
        items.append(text(label, left + icon_w + gap, text_y(0, face_h, size), tw + 20, size, align="left",
                          outline="outline", ow=3))
    elif icon:
        items += place(icon, w / 2, face_h / 2)
    else:
        items.append(text(label, 0, text_y(0, face_h, size), w, size, outline="outline", ow=3))
    return group(items, name=name, x=x, y=y)


def panel(x, y, w, h, r=22, colour="ui-panel"):
    return [
        rect(x, y + 6, w, h, r=r, fill="shadow"),
        rect(x, y, w, h, r=r, fill=f"{colour}-dark"),
        rect(x, y, w, h - 8, r=r, grad=[f"{colour}-light", colour]),
        rect(x + 10, y + 6, w - 20, 10, r=5, fill="#ffffff1f"),
        rect(x, y, w, h, r=r, stroke="outline", sw=SW_PANEL),
    ]


def glass_plate(x, y, w, h, r=12):
    """Translucent plate that HUD numbers sit on, readable over any level."""
    return [rect(x, y, w, h, r=r, fill="ui-glass", stroke="#ffffff40", sw=2)]


def ribbon(cx, y, w, h, label, colour="btn-yellow", size=None, text_colour="text"):
    """A title banner with folded tails."""
    size = size or round(h * 0.58)
    L, R = cx - w / 2, cx + w / 2
    t = 12  # the tails sit this much lower
    tail = 34
    left = [(L - tail, y + t), (L + 14, y + t), (L + 14, y + t + h), (L - tail, y + t + h),
            (L - tail + 12, y + t + h / 2)]
    right = [(2 * cx - px, py) for px, py in left]
    items = [
        poly([(px, py + 4) for px, py in left], fill="shadow"),
        poly([(px, py + 4) for px, py in right], fill="shadow"),
        poly(left, fill=f"{colour}-dark", stroke="outline", sw=SW_PANEL),
        poly(right, fill=f"{colour}-dark", stroke="outline", sw=SW_PANEL),
        poly([(L, y + h), (L + 14, y + t + h), (L + 14, y + h - 4)], fill="outline"),
        poly([(R, y + h), (R - 14, y + t + h), (R - 14, y + h - 4)], fill="outline"),
        rect(L, y, w, h, r=8, grad=[f"{colour}-light", colour], stroke="outline", sw=SW_PANEL),
        rect(L + 8, y + 5, w - 16, h * 0.3, r=5, fill="gloss"),
        text(label, L, text_y(y, h, size), w, size, color=text_colour, outline="outline", ow=4),
    ]
    return items


def big_title(label, cx, y, size, colour="title", depth=6, w=700):
    """Chunky lettering: an extruded dark copy under an outlined face."""
    x = cx - w / 2
    items = []
    for d in range(depth, 0, -2):
        items.append(text(label, x, y + d, w, size, color="outline", outline="outline", ow=max(4, size / 11)))
    items.append(text(label, x, y, w, size, color=colour, outline="outline", ow=max(4, size / 11)))
    return items


def dim_veil():
    return [rect(BG_X0, 0, BG_X1 - BG_X0, STAGE_H, fill="ui-dim")]


# --- icons: drawn centred on (0, 0), about 2 x `s` across ------------------------------

def outlined_arc(cx, cy, r, a0, a1, width, colour="white", head=True, head_len=None, head_w=None, sw=SW_OBJECT):
    """A thick arrow along an arc (clockwise when a1 > a0) with a clean outline;
    head_w is half the arrowhead's width."""
    head_len = head_len or width * 1.7
    items_dark, items_light = [], []
    items_dark.append(arc(cx, cy, r, a0, a1, stroke="outline", sw=width + 2 * sw))
    items_light.append(arc(cx, cy, r, a0, a1, stroke=colour, sw=width))
    if head:
        a = math.radians(a1)
        px, py = cx + r * math.cos(a), cy + r * math.sin(a)
        sgn = 1 if a1 > a0 else -1
        tx, ty = -math.sin(a) * sgn, math.cos(a) * sgn
        nx, ny = math.cos(a), math.sin(a)
        hw = head_w or width * 1.25
        tri = [(px + tx * head_len, py + ty * head_len), (px + nx * hw - tx * 2, py + ny * hw - ty * 2),
               (px - nx * hw - tx * 2, py - ny * hw - ty * 2)]
        items_dark.append(poly(tri, fill="outline", stroke="outline", sw=2 * sw))
        items_light.append(poly(tri, fill=colour))
    return items_dark + items_light


def icon_play(s=12, colour="white"):
    return [poly([(-s * 0.7, -s), (s, 0), (-s * 0.7, s)], fill=colour, stroke="outline", sw=SW_OBJECT)]


def icon_pause(s=12, colour="white"):
    return [rect(-s * 0.85, -s, s * 0.62, 2 * s, r=3, fill=colour, stroke="outline", sw=SW_OBJECT),
            rect(s * 0.23, -s, s * 0.62, 2 * s, r=3, fill=colour, stroke="outline", sw=SW_OBJECT)]


def icon_restart(s=12, colour="white"):
    return outlined_arc(0, 0.05 * s, s * 0.78, -60, 205, s * 0.34, colour, head_len=s * 0.72, head_w=s * 0.56)


def icon_grid(s=12, colour="white"):
    q = s * 0.82
    g = s * 0.18
    items = []
    for ix in (-1, 1):
        for iy in (-1, 1):
            x0 = -q - g / 2 if ix < 0 else g / 2
            y0 = -q - g / 2 if iy < 0 else g / 2
            items.append(rect(x0, y0, q, q, r=3, fill=colour, stroke="outline", sw=SW_OBJECT))
    return items


def icon_gamepad(s=12, colour="white"):
    """A game pad (more games): a body with two round grips, a cross and two
    buttons; the blobs are outlined as one, like the clouds."""
    w, h = s * 1.0, s * 0.5
    gx, gy, gr = w * 0.62, h * 0.55, h * 0.85
    o = SW_OBJECT
    items = [rect(-w - o, -h - o, 2 * (w + o), 2 * (h + o), r=h + o, fill="outline"),
             circle(-gx, gy, gr + o, fill="outline"), circle(gx, gy, gr + o, fill="outline"),
             circle(-gx, gy, gr, fill=colour), circle(gx, gy, gr, fill=colour),
             rect(-w, -h, 2 * w, 2 * h, r=h, fill=colour)]
    c, a, b = -w * 0.45, s * 0.1, s * 0.3
    items += [rect(c - b, -a, 2 * b, 2 * a, fill="outline"), rect(c - a, -b, 2 * a, 2 * b, fill="outline"),
              circle(w * 0.32, -s * 0.13, s * 0.13, fill="btn-red"),
              circle(w * 0.58, s * 0.13, s * 0.13, fill="btn-green")]
    return items


def icon_speaker(s=12, colour="white"):
    return [poly([(-s, -s * 0.38), (-s * 0.45, -s * 0.38), (s * 0.15, -s * 0.95), (s * 0.15, s * 0.95),
                  (-s * 0.45, s * 0.38), (-s, s * 0.38)], fill=colour, stroke="outline", sw=SW_OBJECT)]


def icon_sound_on(s=12):
    items = icon_speaker(s)
    for r in (s * 0.55, s * 0.95):
        items.append(arc(s * 0.2, 0, r, -50, 50, stroke="outline", sw=7))
    for r in (s * 0.55, s * 0.95):
        items.append(arc(s * 0.2, 0, r, -50, 50, stroke="white", sw=3))
    return items


def icon_sound_off(s=12):
    items = icon_speaker(s)
    c, d = s * 0.75, s * 0.38
    items += [line([(c - d, -d), (c + d, d)], stroke="outline", sw=9),
              line([(c - d, d), (c + d, -d)], stroke="outline", sw=9),
              line([(c - d, -d), (c + d, d)], stroke="btn-red", sw=4),
              line([(c - d, d), (c + d, -d)], stroke="btn-red", sw=4)]
    return items


def icon_arrow(dx=1, s=12, colour="white", sw=SW_OBJECT):
    """A fat arrow pointing right (dx 1) or left (dx -1)."""
    pts = [(-s, -s * 0.32), (s * 0.1, -s * 0.32), (s * 0.1, -s * 0.8), (s, 0), (s * 0.1, s * 0.8),
           (s * 0.1, s * 0.32), (-s, s * 0.32)]
    pts = [(x * dx, y) for x, y in pts]
    return [poly(pts, fill=colour, stroke="outline", sw=sw)]


def icon_chevron_up(s=12, colour="white"):
    return [poly([(-s, s * 0.45), (0, -s * 0.6), (s, s * 0.45), (s * 0.55, s * 0.8), (0, s * 0.05),
                  (-s * 0.55, s * 0.8)], fill=colour, stroke="outline", sw=SW_OBJECT)]


def icon_heart(cx, cy, s, fill="life", stroke="outline", sw=SW_OBJECT, cross=True):
    """Heart about 2s wide, centred on (cx, cy)."""
    pts = []
    n = 48
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * s / 16, cy + (y + 2) * s / 16))
    items = [poly(pts, fill=fill, stroke=stroke, sw=sw),
             ellipse(cx - s * 0.45, cy - s * 0.38, s * 0.22, s * 0.14, fill="#ffffff80", rotation=None)]
    if cross:
        a, b = s * 0.16, s * 0.46
        items.append(poly([(cx - a, cy - b), (cx + a, cy - b), (cx + a, cy - a), (cx + b, cy - a), (cx + b, cy + a),
                           (cx + a, cy + a), (cx + a, cy + b), (cx - a, cy + b), (cx - a, cy + a), (cx - b, cy + a),
                           (cx - b, cy - a), (cx - a, cy - a)], fill="white", stroke="outline", sw=max(1, sw * 0.7)))
    return items


def icon_shell(cx, cy, s, sw=SW_OBJECT):
    """A standing cannon shell about s wide and 2.6 s high, centred."""
    w, h = s, s * 2.6
    x0, y0 = cx - w / 2, cy - h / 2
    tip = arc_pts(cx, y0 + w * 0.55, w / 2, 180, 360, n=10)
    body = [(x0, y0 + h * 0.78)] + tip + [(x0 + w, y0 + h * 0.78)]
    return [poly(body, fill="ammo", stroke="outline", sw=sw),
            rect(x0 - w * 0.1, y0 + h * 0.74, w * 1.2, h * 0.26, r=w * 0.15, fill="ammo-dark", stroke="outline",
                 sw=sw),
            rect(x0 + w * 0.2, y0 + h * 0.25, w * 0.18, h * 0.4, r=w * 0.09, fill="#ffffff80")]


def icon_coin(cx, cy, r, sw=SW_OBJECT):
    return [circle(cx, cy, r, fill="coin", stroke="outline", sw=sw),
            circle(cx, cy, r * 0.7, stroke="coin-dark", sw=max(1, r * 0.14)),
            poly(star_pts(cx, cy, r * 0.45, r * 0.2), fill="coin-dark"),
            arc(cx, cy, r * 0.82, 200, 250, stroke="#ffffffaa", sw=max(1, r * 0.14))]


def icon_clock(cx, cy, r, sw=SW_OBJECT):
    return [circle(cx, cy, r, fill="white", stroke="outline", sw=sw),
            line([(cx, cy - r * 0.62), (cx, cy), (cx + r * 0.45, cy + r * 0.2)], stroke="outline", sw=sw),
            circle(cx, cy, r * 0.12, fill="outline")]


def icon_flag(x, y, s=1.0):
    """A chequered finish flag on a pole, pole foot at (x, y)."""
    items = [rect(x - 2 * s, y - 60 * s, 5 * s, 60 * s, r=2 * s, fill="metal", stroke="outline", sw=2)]
    fx, fy, cw = x + 3 * s, y - 58 * s, 9 * s
    items.append(rect(fx, fy, 4 * cw, 3 * cw, fill="white", stroke="outline", sw=2))
    for i in range(4):
        for j in range(3):
            if (i + j) % 2 == 0:
                items.append(rect(fx + i * cw, fy + j * cw, cw, cw, fill="outline"))
    items.append(rect(fx, fy, 4 * cw, 3 * cw, stroke="outline", sw=2))
    return items


def icon_padlock(cx, cy, s=1.0):
    """Gold padlock, body about 34 s x 28 s."""
    items = [arc(cx, cy - 12 * s, 11 * s, 180, 360, stroke="outline", sw=12 * s),
             line([(cx - 11 * s, cy - 12 * s), (cx - 11 * s, cy - 2 * s)], stroke="outline", sw=12 * s),
             line([(cx + 11 * s, cy - 12 * s), (cx + 11 * s, cy - 2 * s)], stroke="outline", sw=12 * s),
             arc(cx, cy - 12 * s, 11 * s, 180, 360, stroke="metal", sw=6 * s),
             line([(cx - 11 * s, cy - 12 * s), (cx - 11 * s, cy - 2 * s)], stroke="metal", sw=6 * s),
             line([(cx + 11 * s, cy - 12 * s), (cx + 11 * s, cy - 2 * s)], stroke="metal", sw=6 * s),
             rect(cx - 17 * s, cy - 4 * s, 34 * s, 28 * s, r=6 * s, grad=["btn-yellow-light", "coin"],
                  stroke="outline", sw=SW_OBJECT),
             circle(cx, cy + 7 * s, 4 * s, fill="outline"),
             rect(cx - 1.8 * s, cy + 8 * s, 3.6 * s, 9 * s, r=1.5 * s, fill="outline")]
    return items


def keycap(cx, cy, label=None, arrow=None, w=40):
    """A keyboard key: a light rounded cap with a letter or an arrow."""
    h = 40
    x0, y0 = cx - w / 2, cy - h / 2
    items = [rect(x0, y0 + 3, w, h, r=8, fill="shadow"),
             rect(x0, y0, w, h, r=8, fill="metal-dark"),
             rect(x0, y0, w, h - 6, r=8, grad=["white", "metal-light"]),
             rect(x0, y0, w, h, r=8, stroke="outline", sw=SW_OBJECT)]
    if label:
        items.append(text(label, x0, text_y(y0, h - 6, 22), w, 22, color="text-dark"))
    if arrow:
        a = {"up": -90, "down": 90, "left": 180, "right": 0}[arrow]
        tri = rotate_pts([(9, 0), (-6, -8), (-6, 8)], a)
        items.append(poly([(cx + x, cy - 3 + y) for x, y in tri], fill="text-dark"))
    return items


# --- the scene -----------------------------------------------------------------------

def cloud(cx, cy, s=1.0):
    """Outlined cloud: the outline is a slightly fatter copy of the same blobs."""
    blobs = [(-34, 6, 20), (-12, -8, 26), (16, -4, 22), (36, 8, 16), (0, 10, 22)]
    items = []
    for bx, by, br in blobs:
        items.append(circle(cx + bx * s, cy + by * s, br * s + 3, fill="outline"))
    for bx, by, br in blobs:
        items.append(circle(cx + bx * s, cy + by * s + 3 * s, br * s, fill="cloud-shade"))
    for bx, by, br in blobs:
        items.append(circle(cx + bx * s, cy + by * s - 1, br * s - 2, fill="cloud"))
    return items


def ground_y(x):
    """The title scene's ground line (stage pixels)."""
    return 448 + 10 * math.sin((x + 40) / 95) + 6 * math.sin(x / 41 + 1.3)


# Clouds (x, y, scale) and mid-hill trees (x) of the standard backdrop.
CLOUDS = ((110, 92, 1.0), (420, 58, 0.75), (770, 130, 0.9), (-150, 70, 0.85), (930, 60, 0.7))
TREES = (-240, -120, 40, 215, 330, 520, 640, 880)


def backdrop(sun=(622, 196), clouds=CLOUDS, trees=TREES):
    """Sky, sun, clouds, far mountains, mid hills with trees, near ground.
    Screens choose the clouds and trees so that none peeks out from behind
    a logo, ribbon or button."""
    items = [rect(BG_X0, 0, BG_X1 - BG_X0, STAGE_H, grad=["sky-top", "sky-bottom"])]
    if sun:
        sx, sy = sun
        items += [circle(sx, sy, 74, fill="sun-glow"), circle(sx, sy, 56, fill="sun-glow"),
                  circle(sx, sy, 38, fill="sun", stroke="sun-edge", sw=4),
                  circle(sx - 12, sy - 12, 12, fill="#ffffff66")]
    for cx, cy, cs in clouds:
        items += cloud(cx, cy, cs)

    # far mountains with snow caps
    peaks = [(-300, 330), (-230, 250), (-160, 300), (-70, 215), (20, 290), (90, 240), (170, 305), (255, 205),
             (340, 290), (420, 235), (500, 300), (585, 220), (670, 290), (750, 230), (830, 300), (910, 240),
             (1000, 300)]
    far = peaks + [(1000, 545), (-300, 545)]
    items.append(poly(far, fill="hills-far", stroke="hills-far-dark", sw=3))
    for i in range(1, len(peaks) - 1):
        px, py = peaks[i]
        if py < 260:
            lx, ly = peaks[i - 1]
            rx, ry = peaks[i + 1]
            f = 0.28
            a = (px + (lx - px) * f, py + (ly - py) * f)
            b = (px + (rx - px) * f, py + (ry - py) * f)
            mid = ((a[0] + b[0]) / 2, max(a[1], b[1]) + 6)
            items.append(poly([(px, py), b, (b[0] - 8, b[1] - 4), mid, (a[0] + 8, a[1] - 2), a], fill="snow"))

    # mid hills
    def mid(x):
        return 350 + 22 * math.sin(x / 120 + 0.5) + 14 * math.sin(x / 53 + 2.0)
    hill = curve(BG_X0, BG_X1, 20, mid) + [(BG_X1, 545), (BG_X0, 545)]
    items.append(poly(hill, fill="hills-mid", stroke="hills-mid-dark", sw=3))
    for tx in trees:
        ty = mid(tx)
        items += [rect(tx - 3, ty - 20, 6, 22, fill="wood-dark"),
                  circle(tx, ty - 30, 17, fill="hills-near", stroke="hills-near-dark", sw=3),
                  circle(tx - 5, ty - 36, 6, fill="#ffffff30")]

    # near ground: soil with a light grass band on top
    top = curve(BG_X0, BG_X1, 10, ground_y)
    # The outline runs below the screen's bottom edge, where nobody sees it.
    items.append(poly(top + [(BG_X1, 545), (BG_X0, 545)], fill="terrain-fill", stroke="outline", sw=SW_OBJECT))
    band = top + [(x, y + 16) for x, y in reversed(top)]
    items.append(poly(band, fill="terrain-top"))
    items.append(line([(x, y + 16) for x, y in top], stroke="terrain-top-dark", sw=3))
    items.append(line(top, stroke="outline", sw=SW_OBJECT))
    # grass tufts along the top band
    for gx in (-260, -170, -40, 60, 250, 300, 470, 540, 700, 790, 920):
        gy = ground_y(gx) + 2
        items.append(poly([(gx - 9, gy), (gx - 6, gy - 9), (gx - 3, gy - 3), (gx, gy - 13), (gx + 3, gy - 3),
                           (gx + 6, gy - 9), (gx + 9, gy)], fill="terrain-top-dark"))
    for sx, sy, sr in [(-220, 500, 9), (-90, 488, 6), (30, 506, 10), (140, 486, 7), (260, 502, 8),
                       (395, 490, 6), (480, 508, 11), (610, 492, 7), (720, 505, 9), (860, 490, 8)]:
        items.append(ellipse(sx, sy, sr * 1.4, sr, fill="terrain-dark"))
    return items


def truck(ground_x=0, ground_y_=0, scale=1.0, barrel=-22):
    """The player's truck as the screens show it; `use`d through uiTruck."""
    return use("uiTruck", x=ground_x, y=ground_y_, scale=scale if scale != 1 else None)


# The screens' truck is the one the player drives (CorpMasina and its wheels
# in truck.json), redrawn at screen size so its outlines keep the house 3 px:
# the game truck's own units times TRUCK_K.
TRUCK_K = 2.6


def truck_items(barrel_angle=-18):
    """Side view, facing right; origin on the ground midway between the wheels."""
    k = TRUCK_K

    def pt(x, y):  # game truck units (wheel bottoms at y 30) to screen pixels
        return (x * k, (y - 30) * k)

    def pts(flat):
        return [pt(flat[i], flat[i + 1]) for i in range(0, len(flat), 2)]

    items = []
    # suspension struts from the body down to the hubs, behind the wheels
    for wx in (-24, 24):
        items += [line([pt(wx, 3), pt(wx, 16)], stroke="outline", sw=4.5 * k),
                  line([pt(wx, 3), pt(wx, 16)], stroke="rock-dark", sw=4.5 * k - 6)]
    # turret: a steel ball on a mount, the barrel turned up
    tx, ty = pt(8, -14)
    barrel = [rect(2 * k, -2.6 * k, 26 * k, 5.2 * k, r=1.5 * k, fill="rock-dark", stroke="outline", sw=3),
              line([(6 * k, -1.2 * k), (23 * k, -1.2 * k)], stroke="metal", sw=3),
              rect(25 * k, -3.8 * k, 6 * k, 7.6 * k, r=1.5 * k, fill="tyre", stroke="outline", sw=3)]
    items.append(group(barrel, x=tx, y=ty, rotation=barrel_angle))
    items += [circle(tx, ty, 8 * k, fill="rock-dark", stroke="outline", sw=3),
              arc(tx, ty, 5.5 * k, 200, 290, stroke="metal", sw=3),
              circle(tx - 1.5 * k, ty - 3.5 * k, 2.2 * k, fill="tyre", stroke="outline", sw=2)]
    # body
    body = pts([-36, 8, -36, -8, 20, -12, 34, 8])
    mx, my = pt(0, -14.5)
    items += [rect(mx, my, 16 * k, 4.5 * k, r=2 * k, fill="tyre", stroke="outline", sw=3),
              poly(body, fill="accent"),
              poly(pts([-36, 1, 29.1, 1, 34, 8, -36, 8]), fill="accent-dark"),
              line(pts([-34, -6.6, 18.5, -10.4]), stroke="accent-light", sw=2 * k),
              line(pts([-14, -5, -14, 1]), stroke="outline", sw=2),
              line(pts([-33, 1, 29, 1]), stroke="outline", sw=2)]
    for rx, ry in ((-31, -2), (-19, -2.8), (-9, -3.5)):
        cx, cy = pt(rx, ry)
        items.append(circle(cx, cy, 1.3 * k, fill="outline"))
    items += [poly(pts([5, -9.4, 18.8, -10.6, 24.5, -3, 5, -3]), fill="glass", stroke="outline", sw=2),
              line(pts([8, -5, 11, -8.6]), stroke="white", sw=3),
              poly(body, stroke="outline", sw=3)]
    lx, ly = pt(-37.5, -6)
    items.append(rect(lx, ly, 3.5 * k, 4 * k, r=2, fill="life", stroke="outline", sw=2))
    hx, hy = pt(28.5, 1.5)
    items.append(rect(hx, hy, 4 * k, 3.2 * k, r=2, fill="btn-yellow-light", stroke="outline", sw=2))
    # wheels: knobbly tyre, steel rim with five spokes, orange hub
    for wx in (-24, 24):
        cx, cy = pt(wx, 16)
        items.append(circle(cx, cy, 14 * k, fill="tyre", stroke="outline", sw=3))
        for t in range(12):
            a = math.radians(15 + 30 * t)
            items.append(line([(cx + 10.9 * k * math.cos(a), cy + 10.9 * k * math.sin(a)),
                               (cx + 12.9 * k * math.cos(a), cy + 12.9 * k * math.sin(a))], stroke="#ffffff2e",
                              sw=2.2 * k))
        items.append(circle(cx, cy, 8 * k, fill="metal", stroke="outline", sw=2))
        for t in range(5):
            a = math.radians(-90 + 72 * t)
            items.append(line([(cx + 2.6 * k * math.cos(a), cy + 2.6 * k * math.sin(a)),
                               (cx + 7 * k * math.cos(a), cy + 7 * k * math.sin(a))], stroke="metal-dark", sw=2 * k))
        items += [circle(cx, cy, 2.8 * k, fill="accent", stroke="outline", sw=2),
                  arc(cx, cy, 11.5 * k, 200, 250, stroke="#ffffff40", sw=3)]
    return items


def turret_items():
    """Enemy turret facing left; origin on the ground under it."""
    items = [group([rect(0, -7, 56, 14, r=4, fill="metal-dark", stroke="outline", sw=3),
                    rect(48, -9, 12, 18, r=3, fill="enemy-dark", stroke="outline", sw=3)], x=0, y=-40,
                   rotation=200),
             poly([(-40, 0), (40, 0), (30, -26), (-30, -26)], fill="enemy-dark", stroke="outline", sw=3)]
    dome = arc_pts(0, -26, 30, 180, 360, n=18)
    items += [poly(dome, fill="enemy", stroke="outline", sw=3),
              rect(-20, -44, 24, 8, r=4, fill="enemy-eye", stroke="outline", sw=2),
              arc(0, -26, 20, 205, 250, stroke="enemy-light", sw=4),
              rect(-28, -14, 56, 5, r=2, fill="enemy")]
    return items
