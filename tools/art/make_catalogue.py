#!/usr/bin/env python3
"""Writes the game's screen, HUD, touch-pad, prop and palette art:
assets/catalogue/palette.json, shell.json and props.json.

    python3 tools/art/make_catalogue.py

The JSON files are committed; this script is how they are made, so edit the
art here and re-run it. docs/art.md describes the style rules.
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import (SW_OBJECT, SW_PANEL, arc, arc_pts, at, check_colours, circle, ellipse, group, line, place,
                 poly, rect, rotate_pts, star_pts, text, use, write_catalogue)
from palette import PAL, PALETTE
import parts as P

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "assets", "catalogue")

symbols = {}


def symbol(name, items, frames=1, autoplay=False):
    if name in symbols:
        raise SystemExit("defined twice: " + name)
    d = {}
    if frames > 1:
        d["frames"] = frames
    if autoplay:
        d["autoplay"] = True
    d["items"] = items
    symbols[name] = d


# =====================================================================================
# Shared pieces
# =====================================================================================

# Behind the panel screens: the sun in the top right corner and the clouds and
# trees beside the panels (x 60..640), so nothing peeks out from behind them.
symbol("uiBackdrop", P.backdrop(sun=(722, 112), clouds=((-190, 80, 0.85), (20, 160, 0.65), (800, 250, 0.8),
                                                         (930, 70, 0.7)),
                                trees=(-240, -120, 26, 676, 880)))
# The result screens carry a mini ad right of the panel, under the sun: no
# tree behind it.
symbol("uiBackdropMiniAd", P.backdrop(sun=(722, 112), clouds=((-190, 80, 0.85), (20, 160, 0.65), (800, 250, 0.8),
                                                               (930, 70, 0.7)),
                                      trees=(-240, -120, 26, 880)))
# The title: clouds clear of the logo, no tree behind the buttons.
symbol("uiBackdropTitle", P.backdrop(clouds=((-70, 92, 0.8), (100, 222, 0.7), (770, 130, 0.9), (930, 60, 0.7)),
                                     trees=(-240, -120, -20, 520, 640, 880)))
# The preloader's logo sits lower, where the title's sun would be; the truck
# jumps over it, so the sky above the logo's middle stays clear.
symbol("uiBackdropHighSun", P.backdrop(sun=(606, 74), clouds=((110, 92, 1.0), (-150, 70, 0.85), (780, 140, 0.9),
                                                               (930, 60, 0.7)),
                                       trees=(-240, -120, 40, 140, 590, 680, 880)))
# The local feed server's posters draw their trucks from this one; the
# game's own screens show the truck of play (show_truck below).
symbol("uiTruck", P.truck_items())
symbol("uiTurret", P.turret_items())


def show_truck(box, rotation=0):
    """The truck of play on a screen: the catalogue's own chassis and wheels
    (truck.json), which the game puts together from the rig's template,
    dresses in the current tiers' frames and fits into `box` (x, y, w, h),
    standing on its bottom edge. The box itself draws nothing."""
    x, y, w, h = box
    parts = [use("CorpMasina", name="body"), use("WheelBack", name="backWheel"), use("WheelFront", name="frontWheel")]
    return [rect(x, y, w, h, name="showTruckBox"),
            group(parts, name="showTruck", x=x + w / 2, y=y + h / 2, rotation=rotation if rotation else None)]


def logo(cx, y, size=84, with_truck=False):
    """KRELLBOUND lettering and tag line, optionally with the truck jumping
    over it, clear of the letters."""
    items = P.big_title("KRELLBOUND", cx, y, size)
    if with_truck:
        items += show_truck((cx - 80, y - 122, 150, 108), rotation=-5)
    tag_y = y + size * 1.25 + 6
    items += [rect(cx - 150, tag_y, 300, 34, r=17, fill="outline"),
              text("DRIVE  \u2022  AIM  \u2022  FIRE", cx - 150, P.text_y(tag_y, 34, 18), 300, 18,
                   color="btn-yellow-light")]
    return items


def wheel_spinner(cx, cy, r=22, frames=12):
    """A turning wheel that plays by itself, the truck's own: the loading indicator."""
    items = [circle(cx, cy, r, fill="tyre", stroke="outline", sw=3)]
    for f in range(1, frames + 1):
        turn = f * (30 / frames)  # the treads and spokes come round to the same picture after a frame cycle
        for t in range(12):
            a = math.radians(15 + 30 * t + turn)
            items.append(line([(cx + r * 0.76 * math.cos(a), cy + r * 0.76 * math.sin(a)),
                               (cx + r * 0.92 * math.cos(a), cy + r * 0.92 * math.sin(a))], stroke="#ffffff2e",
                              sw=r * 0.16, at=[f]))
    items.append(circle(cx, cy, r * 0.57, fill="metal", stroke="outline", sw=2))
    for f in range(1, frames + 1):
        for k in range(5):
            a = math.radians(k * 72 + f * (72 / frames) - 90)
            items.append(line([(cx + r * 0.19 * math.cos(a), cy + r * 0.19 * math.sin(a)),
                               (cx + r * 0.5 * math.cos(a), cy + r * 0.5 * math.sin(a))], stroke="metal-dark",
                              sw=r * 0.14, at=[f]))
    items.append(circle(cx, cy, r * 0.2, fill="accent", stroke="outline", sw=2))
    return items


# =====================================================================================
# Preloader
# =====================================================================================

def preloader():
    items = [use("uiBackdropHighSun")]
    items.append(group(logo(350, 170, 84, with_truck=True), name="loadingLogo"))
    # The bar: frame n is n per cent full. The game hides it, but its frames
    # still time the preloader.
    bx, by, bw, bh = 200, 346, 300, 26
    bar = [rect(bx, by + 4, bw, bh, r=bh / 2, fill="shadow"),
           rect(bx, by, bw, bh, r=bh / 2, fill="ui-panel-dark")]
    for n in range(1, 100):
        w = max(bh, (bw - 8) * n / 100)
        bar.append(rect(bx + 4, by + 4, w, bh - 8, r=(bh - 8) / 2, grad=["btn-green-light", "btn-green"], at=[n]))
    bar.append(rect(bx, by, bw, bh, r=bh / 2, stroke="outline", sw=SW_PANEL))
    items.append(group(bar, name="preloaderBar", frames=99))
    # the loading wheel rolls on the ground line
    wy = P.ground_y(350) - 21
    items.append(group(wheel_spinner(350, wy, 20), autoplay=True, frames=12))
    items.append(text("LOADING...", 250, wy + 38, 200, 20, outline="outline", ow=3))
    return items


symbol("preloaderScreen_1", preloader())

# =====================================================================================
# Title
# =====================================================================================


def title():
    items = [use("uiBackdropTitle")]
    gx, tx = 120, 615
    # soft shadows where the truck and the turret stand
    items += [ellipse(gx, P.ground_y(gx) + 3, 100, 6, fill="shadow"),
              ellipse(tx, P.ground_y(tx) + 3, 42, 5, fill="shadow")]
    items += show_truck((gx - 96, P.ground_y(gx) - 124, 192, 125))
    items.append(use("uiTurret", x=tx, y=P.ground_y(tx) + 2, scale=0.9))
    # beside the stage, for wider screens: crates behind the truck, the finish flag ahead
    for bx, by in [(-70, 0), (-28, 0), (-49, -38)]:
        items.append(use("Box", x=bx, y=P.ground_y(bx) - 19 + by))
    fx = 742
    items += P.icon_flag(fx, P.ground_y(fx) + 4, 1.3)
    for cx, cy in [(300, 420), (330, 410), (360, 404)]:
        items += P.icon_coin(cx, cy, 10)
    items += logo(350, 40, 92)
    items.append(P.button("playTitle", "PLAY", 240, 232, 220, 84, "green", size=44, icon=P.icon_play(16),
                          icon_w=30))
    items.append(P.button("moreg", "MORE GAMES", 255, 336, 190, 52, "blue", size=22))
    items.append(use("facebook_53", name="social", x=457, y=336))
    return items


symbol("TitleScreen", title())

# =====================================================================================
# Instructions
# =====================================================================================


def instructions():
    items = [use("uiBackdrop")]
    px, py, pw, ph = 60, 62, 580, 350
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 36, 300, 54, "HOW TO PLAY")
    rows = [
        (["up", "down"], "Drive and reverse", "pedals"),
        (["left", "right"], "Tilt the truck", "tilt"),
        (["W", "S"], "Aim the cannon", "aim"),
        (["D"], "Fire!", "fire"),
    ]
    y0 = 132  # the first row clears the ribbon's tails
    for i, (keys, label, pad) in enumerate(rows):
        cy = y0 + i * 60
        items.append(rect(px + 18, cy - 26, pw - 36, 52, r=14, fill="ui-panel-dark"))
        kx = px + 52
        for k in keys:
            if k in ("up", "down", "left", "right"):
                items += P.keycap(kx, cy, arrow=k)
            else:
                items += P.keycap(kx, cy, label=k)
            kx += 48
        items.append(text(label, px + 160, P.text_y(cy - 26, 52, 24), 300, 24, align="left",
                          outline="outline", ow=2))
        # the matching touch pads, small, each on a little pad plate
        ix = px + pw - 116
        items.append(text("or", ix - 48, P.text_y(cy - 26, 52, 18), 30, 18, color="text-muted"))
        # small copies of the pads' icons, with the outlines of small details
        icons = {"pedals": [pad_icon_pedal(-1, 0.6, 2), pad_icon_pedal(1, 0.6, 2)],
                 "tilt": [pad_icon_rotate(False, 0.64, 2), pad_icon_rotate(True, 0.64, 2)],
                 "aim": [pad_icon_aim(True, 0.7, 2), pad_icon_aim(False, 0.7, 2)],
                 "fire": [pad_icon_fire(0.66, sw=2)]}[pad]
        for k, icon in enumerate(icons):
            cx = ix + k * 48
            items.append(rect(cx - 21, cy - 21, 42, 42, r=10, fill="#ffffff1f", stroke="#ffffff40", sw=2))
            items.append(group(icon, x=cx, y=cy))
    items.append(group(P.icon_flag(0, 0, 0.5), x=px + 40, y=py + ph - 26))
    items.append(text("Reach the flag to win! Hearts mend, crates hold shells.", px + 76,
                      P.text_y(py + ph - 64, 40, 18), pw - 96, 18, color="text-muted", align="left"))
    items.append(P.button("moreg", "MORE GAMES", 110, 440, 200, 56, "blue", size=22))
    items.append(P.button("playInstr", "PLAY", 390, 434, 200, 68, "green", size=34, icon=P.icon_play(13),
                          icon_w=24))
    return items


# --- touch-pad pictograms (centred on (0, 0), about 56 px at scale 1) ------------------

def pad_icon_pedal(dx, s=1.0, sw=SW_OBJECT):
    w, h = 44 * s, 60 * s
    items = [rect(-w / 2, -h / 2, w, h, r=8 * s, fill="metal-light", stroke="outline", sw=sw)]
    for k in range(4):
        yy = -h / 2 + h * (0.2 + 0.2 * k)
        items.append(line([(-w / 2 + 8 * s, yy), (w / 2 - 8 * s, yy)], stroke="metal-dark", sw=max(2, 4 * s)))
    items += P.icon_arrow(dx, 15 * s, "btn-green" if dx > 0 else "btn-red", sw=sw)
    return items


def pad_icon_rotate(cw, s=1.0, sw=SW_OBJECT):
    """Tilt: a round arrow, clockwise or anticlockwise, over a tiny truck."""
    r = 19 * s
    body = [rect(-11 * s, 1 * s, 22 * s, 8 * s, r=2 * s, fill="accent", stroke="outline", sw=min(2, sw)),
            circle(-6 * s, 10 * s, 3.5 * s, fill="tyre"), circle(6 * s, 10 * s, 3.5 * s, fill="tyre")]
    body = [dict(b, rotation=12 if cw else -12) for b in body]
    if cw:
        arrow = P.outlined_arc(0, 3 * s, r, 150, 355, 7 * s, "white", head_len=13 * s, sw=sw)
    else:
        arrow = P.outlined_arc(0, 3 * s, r, 30, -175, 7 * s, "white", head_len=13 * s, sw=sw)
    return arrow + body


def pad_icon_aim(up, s=1.0, sw=SW_OBJECT):
    """A little turret with the barrel raised or lowered and an arrow."""
    ang = -50 if up else -10
    items = [rect(0, -5 * s, 30 * s, 10 * s, r=3 * s, fill="metal", stroke="outline", sw=SW_OBJECT, x=-6 * s,
                  y=12 * s, rotation=ang)]
    dome = arc_pts(-6 * s, 18 * s, 15 * s, 180, 360, n=12)
    items.append(poly(dome, fill="accent", stroke="outline", sw=sw))
    tri = [(0, -9 * s), (9 * s, 4 * s), (-9 * s, 4 * s)] if up else [(0, 9 * s), (9 * s, -4 * s), (-9 * s, -4 * s)]
    items.append(poly([(x + 14 * s, y - 14 * s) for x, y in tri], fill="white", stroke="outline", sw=sw))
    return items


def pad_icon_fire(s=1.0, colour="btn-red", sw=SW_OBJECT):
    r = 26 * s
    return [circle(0, 0, r, fill=colour, stroke="outline", sw=sw),
            circle(0, 0, r * 0.62, stroke="white", sw=max(2, 5 * s)),
            line([(0, -r * 0.95), (0, -r * 0.3)], stroke="white", sw=max(2, 5 * s)),
            line([(0, r * 0.3), (0, r * 0.95)], stroke="white", sw=max(2, 5 * s)),
            line([(-r * 0.95, 0), (-r * 0.3, 0)], stroke="white", sw=max(2, 5 * s)),
            line([(r * 0.3, 0), (r * 0.95, 0)], stroke="white", sw=max(2, 5 * s)),
            circle(0, 0, r * 0.14, fill="white")]


symbol("Instructions", instructions())

# =====================================================================================
# Level select
# =====================================================================================


def icon_wrench(s=12, colour="white"):
    """A spanner, drawn diagonally: the garage."""
    o = SW_OBJECT
    a, b = (-s * 0.62, s * 0.62), (s * 0.5, -s * 0.5)
    hx, hy, hr = s * 0.55, -s * 0.55, s * 0.5
    jaw = [(hx + s * 0.05, hy - s * 0.5), (hx + s * 0.55, hy - s * 0.05), (hx + s * 0.15, hy + s * 0.05),
           (hx - s * 0.05, hy - s * 0.15)]
    return [line([a, b], stroke="outline", sw=s * 0.46 + 2 * o), circle(hx, hy, hr + o, fill="outline"),
            line([a, b], stroke=colour, sw=s * 0.46), circle(hx, hy, hr, fill=colour),
            poly(jaw, fill="outline")]


def star_row(cx, cy, r, gap, unlit, sw=2, sizes=None):
    """Three stars side by side; frame n + 1 of the clip shows n of them lit."""
    sizes = sizes or [(-gap, 0, r), (0, 0, r), (gap, 0, r)]
    items = []
    for i, (dx, dy, rr) in enumerate(sizes):
        pts = star_pts(cx + dx, cy + dy, rr, rr * 0.48)
        items.append(poly([(x, y + max(2, rr / 8)) for x, y in pts], fill="shadow"))
        items.append(poly(pts, fill=unlit, stroke="outline", sw=sw, at=[1, i + 1]))
        items.append(poly(pts, fill="coin", stroke="outline", sw=sw, at=[i + 2, 4]))
        items.append(poly(star_pts(cx + dx - rr * 0.12, cy + dy - rr * 0.12, rr * 0.45, rr * 0.22),
                          fill="#ffffff60", at=[i + 2, 4]))
    return items


def level_button(n, x, y, size=92):
    items = P.button_face(size, size, "blue", r=18)
    face = size - 6
    # the number sits above the row of best stars
    for k in range(1, 11):
        items.append(text(str(k), 0, P.text_y(0, face - 22, 44), size, 44, outline="outline", ow=4, at=[k]))
    items.append(group(star_row(size / 2, face - 17, 10, 22, "btn-blue-dark"), name="stars", frames=4))
    # The lock covers the whole face, number included, until the level is won.
    lock = [rect(0, 0, size, size, r=18, fill="rock-dark"),
            rect(0, 0, size, size - 6, r=18, grad=["metal", "rock"]),
            rect(7, 4, size - 14, (size - 6) * 0.42, r=12, fill="#ffffff1f"),
            rect(0, 0, size, size, r=18, stroke="outline", sw=SW_PANEL),
            *P.icon_padlock(size / 2, size / 2 - 4, 1.15)]
    items.append(group(lock, name="lacat"))
    return group(items, name=f"level{n}", x=x, y=y, frames=10)


def level_select():
    items = [use("uiBackdrop")]
    # the panel hugs the two rows of buttons: 24 px round them, below the ribbon
    px, py, pw, ph = 70, 70, 560, 284
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 36, 320, 54, "SELECT LEVEL")
    size, gap = 92, 16
    x0 = 350 - (5 * size + 4 * gap) / 2
    buttons = []
    for n in range(1, 11):
        col, row = (n - 1) % 5, (n - 1) // 5
        buttons.append(level_button(n, x0 + col * (size + gap), 114 + row * (size + 28)))
    items.append(group(buttons, name="container"))
    items.append(P.button("moreg", "MORE GAMES", 70, 392, 180, 56, "blue", size=21))
    items.append(P.button("garageBtn", "GARAGE", 264, 389, 172, 62, "yellow", size=28, icon=icon_wrench(11),
                          icon_w=22))
    items.append(P.button("playLevelSelect", "PLAY", 450, 386, 180, 68, "green", size=34, icon=P.icon_play(13),
                          icon_w=24))
    return items


symbol("LevelSelect", level_select())

# =====================================================================================
# Garage: money buys engine and wheel tiers
# =====================================================================================

def tier_marks(name, x, y):
    """Four marks, frame n lights the first n: the tier owned (1 is stock)."""
    items = []
    for i in range(4):
        mx = i * 26
        items += [rect(mx, 0, 22, 14, r=7, fill="ui-panel-dark", stroke="outline", sw=2, at=[1, i]) if i else None,
                  rect(mx, 0, 22, 14, r=7, grad=["btn-yellow-light", "coin"], stroke="outline", sw=2, at=[i + 1, 4])]
    return group([it for it in items if it], name=name, x=x, y=y, frames=4)


def buy_button(name, x, y, w, h):
    """Frame 1: green, to buy; frame 2: steel, nothing left to buy."""
    items = at(P.button_face(w, h, "green"), [1])
    items += at([rect(0, 4, w, h, r=16, fill="shadow"), rect(0, 0, w, h, r=16, fill="rock-dark"),
                 rect(0, 0, w, h - 6, r=16, grad=["metal", "rock"]), rect(0, 0, w, h, r=16, stroke="outline", sw=4)],
                [2])
    face = h - 6
    items += P.icon_coin(30, face / 2, 12)
    items.append(text("BUY 0", 50, P.text_y(0, face, 24), w - 60, 24, name="price", outline="outline", ow=3))
    return group(items, name=name, x=x, y=y, frames=2)


def upgrade_card(x, y, w, h, title, prefix):
    items = [rect(x, y + 4, w, h, r=16, fill="shadow"),
             rect(x, y, w, h, r=16, fill="ui-panel-dark", stroke="outline", sw=3),
             text(title, x + 16, y + 12, 150, 24, align="left", outline="outline", ow=3),
             tier_marks(prefix + "Tier", x + w - 16 - 100, y + 17),
             text("", x + 16, y + 44, w - 32, 18, font="plain", name=prefix + "Stat", align="left",
                  color="text-muted")]
    items.append(buy_button("buy" + prefix[0].upper() + prefix[1:], x + 12, y + h - 60, w - 24, 50))
    return items


def garage():
    items = [use("uiBackdrop")]
    px, py, pw, ph = 40, 64, 620, 312
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 30, 300, 54, "GARAGE")
    # what the player has to spend, and what the last press did
    items.append(rect(px + 24, 104, 230, 36, r=18, fill="ui-panel-dark"))
    items += P.icon_coin(px + 44, 122, 12)
    items.append(text("MONEY: 0", px + 62, P.text_y(104, 36, 22), 186, 22, font="plain", name="garageMoney",
                      align="left", outline="outline", ow=2))
    items.append(text("", px + 30, 158, 250, 18, name="garageMessage", align="left", color="btn-yellow-light",
                      outline="outline", ow=2))
    items.append(text("Every win adds its reward here.", px + 30, 196, 250, 16, font="plain", align="left",
                      color="text-muted"))
    # the truck itself, in the tiers' own pictures: the game puts the wheels
    # where the rig's template has them, fits it into `truckBox` and sets the
    # tier frames
    bx, by, bw, bh = 340, 106, 290, 132
    truck = [use("CorpMasina", name="body"), use("WheelBack", name="backWheel"), use("WheelFront", name="frontWheel")]
    items.append(ellipse(bx + bw / 2, by + bh, bw * 0.42, 8, fill="shadow"))
    items.append(rect(bx, by, bw, bh, name="truckBox"))
    items.append(group(truck, name="garageTruck", x=bx + bw / 2, y=by + bh / 2))
    cw, ch = 286, 124
    items += upgrade_card(px + 16, 244, cw, ch, "ENGINE", "motor")
    items += upgrade_card(px + pw - 16 - cw, 244, cw, ch, "WHEELS", "wheels")
    items.append(P.button("moreg", "MORE GAMES", 160, 398, 180, 56, "blue", size=21))
    items.append(P.button("garageBack", "LEVELS", 360, 392, 180, 68, "yellow", size=30, icon=P.icon_grid(11),
                          icon_w=24))
    return items


symbol("Garage", garage())

# =====================================================================================
# Pause and the exit popup (drawn over a running level)
# =====================================================================================


def pause():
    items = P.dim_veil()
    # below the HUD's two rows of plates (they end at y 100)
    px, py, pw, ph = 215, 134, 270, 262
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 108, 230, 54, "PAUSED")
    items.append(P.button("resumeBtn", "RESUME", 245, 204, 210, 72, "green", size=32, icon=P.icon_play(12),
                          icon_w=22))
    items.append(P.button("menub", "MENU", 245, 304, 210, 64, "yellow", size=30, icon=P.icon_grid(11), icon_w=24))
    return items


symbol("Pauza", pause())


def exit_popup():
    items = P.dim_veil()
    px, py, pw, ph = 170, 150, 360, 220
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 124, 200, 50, "EXIT", colour="btn-red", size=28)
    items.append(text("Quit the game?", px, P.text_y(py + 40, 80, 32), pw, 32, outline="outline", ow=3))
    items.append(P.button("yesBtn", "YES", 200, 270, 140, 64, "red", size=30))
    items.append(P.button("noBtn", "NO", 360, 270, 140, 64, "green", size=30))
    return items


symbol("ExitPopup", exit_popup())

# =====================================================================================
# Results
# =====================================================================================


def result_stars(cx, cy):
    """The win's one to three stars: frame n + 1 shows n lit."""
    return group(star_row(cx, cy, 0, 0, "ui-panel-dark", sw=SW_PANEL,
                          sizes=[(-62, 10, 26), (0, -6, 34), (62, 10, 26)]), name="stars", frames=4)


# =====================================================================================
# Promotion: the slide-in panel, the mini ad, the social button
# =====================================================================================

AD_X, AD_Y, AD_W, AD_H = 125, 104, 450, 350  # the panel's picture, as the game sizes it


def promo_holder():
    """The panel holder. `bg`, `openBtn` and `closeBtn` are shifted by the
    game to the visible area's edges; the picture area `container` is not.
    Shut, the holder sits one visible width to the left, so the tab at
    x 700 peeks in at the left edge."""
    items = [rect(-300, 0, 1000, 525, fill="ui-dim", name="bg")]
    card = P.panel(AD_X - 18, AD_Y - 18, AD_W + 36, AD_H + 44)
    # the picture goes on top of its well: nothing may lie over `ad`, or
    # that would take the picture's touches
    card.append(rect(AD_X - 4, AD_Y - 4, AD_W + 8, AD_H + 8, r=8, fill="ui-panel-dark", stroke="outline",
                     sw=SW_PANEL))
    card.append(group([], name="ad", x=AD_X, y=AD_Y))
    card += P.ribbon(350, AD_Y - 62, 300, 54, "FREE GAMES")
    items.append(group(card, name="container"))
    # the tab: rounded on the right, its left end tucked behind the screen's edge
    tw, th, ty = 58, 118, 176
    tab = [rect(-14, 4, tw + 14, th, r=16, fill="shadow"),
           rect(-14, 0, tw + 14, th, r=16, fill="btn-yellow-dark"),
           rect(-14, 0, tw + 14 - 6, th, r=16, grad=["btn-yellow-light", "btn-yellow"]),
           rect(-6, 6, tw - 8, th * 0.3, r=8, fill="gloss"),
           rect(-14, 0, tw + 14, th, r=16, stroke="outline", sw=SW_PANEL)]
    tab += place(P.icon_gamepad(15), tw / 2 - 4, 36)
    tab.append(poly([(tw / 2 - 14, 66), (tw / 2 + 4, 82), (tw / 2 - 14, 98)], fill="white", stroke="outline",
                    sw=3))
    items.append(group(tab, name="openBtn", x=700, y=ty))
    # the close button, top right of the visible area
    cs = 50
    close = P.button_face(cs, cs, "red", r=cs / 2)
    close += [line([(15, 13), (35, 31)], stroke="outline", sw=11), line([(35, 13), (15, 31)], stroke="outline", sw=11),
              line([(15, 13), (35, 31)], stroke="white", sw=5), line([(35, 13), (15, 31)], stroke="white", sw=5)]
    items.append(group(close, name="closeBtn", x=700 - 12 - cs, y=14, frames=2))
    return items


symbol("BigAdContainerHolder_43", promo_holder())
# Until the feed has loaded its pictures the holder waits off every screen.
symbol("mobileBigAd", [use("BigAdContainerHolder_43", name="container", x=-2400)])


def mini_ad():
    """A frame round the mini ad's picture (254 x 194, the game sizes it);
    both stay hidden until a picture shows, so the frame is a ring only."""
    w, h = 254, 194
    frame = [rect(-7, -3, w + 14, h + 14, r=18, stroke="shadow", sw=8),
             rect(-7, -7, w + 14, h + 14, r=18, stroke="outline", sw=16),
             rect(-7, -7, w + 14, h + 14, r=18, stroke="btn-yellow", sw=8),
             rect(w - 70, -22, 78, 34, r=12, fill="btn-blue", stroke="outline", sw=SW_PANEL),
             text("AD", w - 70, P.text_y(-22, 34, 22), 78, 22, outline="outline", ow=3)]
    return [group([], name="adHolder"), group(frame, name="frame")]


symbol("_mobileSmallAd_49", mini_ad())
# the Win and Lost screens' mini ad, right of the result panel (the panel's tab
# takes the left edge)
MINI_AD = use("_mobileSmallAd_49", name="miniAd", x=562, y=216, scale=0.46)


def social_button():
    s = 52
    items = P.button_face(s, s, "blue", r=16)
    items += P.icon_heart(s / 2, (s - 6) / 2, 13, fill="white", sw=3, cross=False)
    return items


symbol("facebook_53", social_button())


def result_panel(label, colour, ribbon_w=380, ph=270, mini_ad=False):
    items = [use("uiBackdropMiniAd" if mini_ad else "uiBackdrop")]
    px, py, pw = 150, 70, 400
    items += P.panel(px, py, pw, ph)
    items += P.ribbon(350, 40, ribbon_w, 58, label, colour=colour, size=32)
    return items, (px, py, pw, ph)


def win():
    items, (px, py, pw, ph) = result_panel("LEVEL COMPLETE!", "btn-green", ph=300, mini_ad=True)
    items.append(result_stars(350, 140))
    size = 26
    for i, (name, value, icon) in enumerate([("time", "Time: 00:00:00", "clock"), ("best", "Best: 00:00:00", "cup"),
                                             ("score", "Money: 0", "coin")]):
        ry = 192 + i * 52
        items.append(rect(px + 30, ry, pw - 60, 44, r=14, fill="ui-panel-dark"))
        if icon == "clock":
            items += P.icon_clock(px + 58, ry + 22, 13)
        elif icon == "cup":
            items.append(poly(star_pts(px + 58, ry + 22, 14, 6.5), fill="coin", stroke="outline", sw=2))
        else:
            items += P.icon_coin(px + 58, ry + 22, 13)
        items.append(text(value, px + 84, P.text_y(ry, 44, size), 220, size, name=name, align="left",
                          outline="outline", ow=2))
    # beside the best time when it was just beaten
    bx, by = px + pw - 30 - 84, 244 + 9
    items.append(group([rect(0, 0, 76, 26, r=13, fill="btn-green-dark"),
                        rect(0, 0, 76, 23, r=13, grad=["btn-green-light", "btn-green"]),
                        rect(0, 0, 76, 26, r=13, stroke="outline", sw=2),
                        text("NEW BEST", 0, P.text_y(0, 23, 14), 76, 14, outline="outline", ow=2)],
                       name="newBest", x=bx, y=by))
    # everything banked so far, beside the level's reward
    items.append(text("Total: 0", px + 200, P.text_y(296, 44, 19), pw - 240, 19, name="total", align="right",
                      color="text-muted"))
    items.append(P.button("moreg", "MORE GAMES", 144, 398, 150, 56, "blue", size=18))
    # another go at the level just won, for a better time or more stars
    items.append(P.button("retryLevel", "RETRY", 304, 395, 112, 62, "yellow", size=22))
    items.append(P.button("nextLevel", "NEXT", 426, 392, 140, 68, "green", size=30, icon=P.icon_play(12),
                          icon_w=22))
    items.append(MINI_AD)
    return items


symbol("Win", win())


def wreck(cx, ground):
    """The truck on its roof, wheels in the air, smoking."""
    items = [rect(cx - 150, ground - 2, 300, 14, r=7, fill="ui-panel-dark")]
    for dx, dy, r in [(-20, -118, 14), (-4, -132, 10), (-28, -138, 7), (40, -112, 12), (54, -128, 8)]:
        items += [circle(cx + dx, ground + dy, r + 3, fill="outline"), circle(cx + dx, ground + dy, r, fill="metal")]
    # upside down, resting on its roof on the ground
    items += show_truck((cx - 66, ground - 98, 140, 98), rotation=174)
    for dx, dy in [(-86, -96), (92, -84)]:
        items.append(poly(star_pts(cx + dx, ground + dy, 10, 4), fill="coin", stroke="outline", sw=2))
    return items


def lost():
    items, (px, py, pw, ph) = result_panel("TRUCK WRECKED", "btn-red", mini_ad=True)
    items += wreck(350, 246)
    # what ended the run, and how to get past it next time
    items.append(text("Dust it off and try again!", px + 10, 272, pw - 20, 22, name="cause", outline="outline", ow=2))
    items.append(text("", px + 10, 304, pw - 20, 17, name="hint", color="text-muted"))
    items.append(P.button("moreg", "MORE GAMES", 160, 380, 180, 56, "blue", size=21))
    items.append(P.button("restart", "RETRY", 360, 374, 180, 68, "green", size=32, icon=P.icon_restart(12),
                          icon_w=26))
    items.append(MINI_AD)
    return items


symbol("Lost", lost())


def trophy(cx, cy):
    items = [rect(cx - 44, cy + 52, 88, 18, r=5, fill="wood", stroke="outline", sw=3),
             rect(cx - 30, cy + 38, 60, 16, r=4, fill="coin-dark", stroke="outline", sw=3),
             rect(cx - 8, cy + 14, 16, 26, fill="coin-dark", stroke="outline", sw=3),
             arc(cx - 40, cy - 22, 16, 90, 270, stroke="outline", sw=12),
             arc(cx + 40, cy - 22, 16, -90, 90, stroke="outline", sw=12),
             arc(cx - 40, cy - 22, 16, 90, 270, stroke="coin", sw=6),
             arc(cx + 40, cy - 22, 16, -90, 90, stroke="coin", sw=6)]
    cup = [(cx - 42, cy - 44), (cx + 42, cy - 44)] + arc_pts(cx, cy - 44, 42, 0, 180, n=20, ry=58)
    items += [poly(cup, grad=["btn-yellow-light", "coin"], stroke="outline", sw=SW_PANEL),
              poly(star_pts(cx, cy - 18, 16, 7), fill="coin-dark"),
              rect(cx - 28, cy - 40, 10, 30, r=5, fill="#ffffff70")]
    return items


def confetti():
    items = []
    spots = [(104, 150, 20, "btn-red"), (118, 318, -30, "btn-blue"), (622, 150, 40, "btn-green"),
             (596, 326, 15, "btn-yellow"), (80, 250, 60, "btn-yellow"), (630, 230, -50, "btn-red"),
             (-60, 180, 10, "btn-green"), (770, 200, 70, "btn-blue"), (250, 24, 35, "btn-green"),
             (470, 20, -20, "btn-red")]
    for x, y, a, c in spots:
        items.append(rect(-9, -5, 18, 10, r=2, fill=c, stroke="outline", sw=2, x=x, y=y, rotation=a))
    return items


def congratulations():
    items, (px, py, pw, ph) = result_panel("CONGRATULATIONS!", "btn-yellow", 430)
    items += confetti()
    items += trophy(350, 164)
    items.append(text("You beat all ten levels!", px, 240, pw, 26, outline="outline", ow=2))
    # the last run's own figures
    items.append(group(star_row(0, 0, 0, 0, "ui-panel-dark", sw=SW_PANEL,
                                sizes=[(-62, 10, 26), (0, -6, 34), (62, 10, 26)]), name="stars", frames=4,
                       x=350, y=298, scale=0.6))
    items.append(text("Time: 00:00:00", px + 24, 284, 140, 19, name="time", align="left", outline="outline", ow=2))
    items.append(text("Total: 0", px + pw - 164, 284, 140, 19, name="total", align="right", color="text-muted"))
    items.append(P.button("moreg", "MORE GAMES", 160, 380, 180, 56, "blue", size=21))
    items.append(P.button("playAgain", "PLAY AGAIN", 360, 374, 180, 68, "green", size=26))
    return items


symbol("Congratulations", congratulations())


def wifi_off(cx, cy):
    items = []
    for r in (48, 32, 16):
        items.append(arc(cx, cy + 24, r, 225, 315, stroke="outline", sw=14))
    items.append(circle(cx, cy + 24, 8, fill="outline"))
    for r in (48, 32, 16):
        items.append(arc(cx, cy + 24, r, 225, 315, stroke="white", sw=7))
    items.append(circle(cx, cy + 24, 5, fill="white"))
    items += [line([(cx - 40, cy - 34), (cx + 40, cy + 30)], stroke="outline", sw=14),
              line([(cx - 40, cy - 34), (cx + 40, cy + 30)], stroke="btn-red", sw=7)]
    return items


def no_internet():
    items, (px, py, pw, ph) = result_panel("NO CONNECTION", "btn-blue")
    items += wifi_off(350, 172)
    items.append(text("This level needs the internet.", px, 256, pw, 24, outline="outline", ow=2))
    items.append(text("Check your connection, then try again.", px, 292, pw, 19, color="text-muted"))
    items.append(P.button("playMenuNoInternet", "LEVELS", 250, 374, 200, 68, "yellow", size=32,
                          icon=P.icon_grid(11), icon_w=24))
    return items


symbol("NoInternetScreen", no_internet())

# =====================================================================================
# HUD
# =====================================================================================


def hud():
    """A grid of translucent plates over the top of the stage: level and time
    beside the four buttons, then life, ammunition and money, the money plate
    under the buttons, so every text keeps clear of them."""
    items = []
    H = 36
    size = 22
    pad_l = 38  # room for the plate's icon

    def field(name, value, x, y, w, icon):
        out = P.glass_plate(x, y, w, H, r=H / 2)
        out += icon(x + 20, y + H / 2)
        out.append(text(value, x + pad_l, P.text_y(y, H, size), w - pad_l - 10, size, font="plain", name=name,
                        align="left", outline="outline", ow=2))
        return out

    def star(x, y):
        return [poly(star_pts(x, y, 11, 5), fill="coin", stroke="outline", sw=2)]

    # the buttons' block, top right; the plates' columns line up with it
    bs, gap = 48, 8
    bx = 700 - 8 - 4 * bs - 3 * gap
    y1 = 8
    y2 = y1 + bs + 8
    items += field("level", "LEVEL: 1", 8, y1 + (bs - 6 - H) / 2, 184, star)
    items += field("time", "TIME: 00:00:00", 198, y1 + (bs - 6 - H) / 2, bx - 6 - 198,
                   lambda x, y: P.icon_clock(x, y, 10, 2))
    # life: heart and a long bar, with the number over the bar
    lx, lw = 8, 288
    items += P.glass_plate(lx, y2, lw, H, r=H / 2)
    items += P.icon_heart(lx + 20, y2 + H / 2, 12, sw=2, cross=False)
    items.append(life_bar(lx + 38, y2 + 6, lw - 46, H - 12))
    items.append(text("LIFE: 200", lx + 38, P.text_y(y2, H, size), lw - 46, size, font="plain", name="life",
                      align="center", outline="outline", ow=2))
    ax = lx + lw + 6
    items += field("amo", "AMO: 3", ax, y2, bx - 6 - ax, lambda x, y: P.icon_shell(x, y, 7.5, 2))
    items += field("score", "MONEY: 0", bx, y2, 700 - 8 - bx, lambda x, y: P.icon_coin(x, y, 10, 2))
    names = [("moreg", P.icon_gamepad(13)), ("reset", P.icon_restart(11)), ("pauseBtn", P.icon_pause(10))]
    for i, (name, icon) in enumerate(names):
        face = P.button_face(bs, bs, "blue", r=14)
        items.append(group(face + place(icon, bs / 2, (bs - 6) / 2), name=name, x=bx + i * (bs + gap), y=y1))
    sound = P.button_face(bs, bs, "blue", r=14)
    sound += place(P.icon_sound_on(10), bs / 2 - 3, (bs - 6) / 2, at=[1])
    sound += place(P.icon_sound_off(10), bs / 2 - 3, (bs - 6) / 2, at=[2])
    items.append(group(sound, name="soundBtn", x=bx + 3 * (bs + gap), y=y1, frames=2))
    return items


def life_bar(x, y, w, h, frames=20):
    """Frame n shows n/frames of the bar; green when healthy, yellow at half, red when low."""
    items = [rect(0, 0, w, h, r=h / 2, fill="ui-panel-dark")]
    for n in range(1, frames + 1):
        f = n / frames
        colour = "life-good" if f > 0.5 else "life-warn" if f > 0.25 else "life"
        fw = max(h, w * f)
        items.append(rect(0, 0, fw, h, r=h / 2, fill=colour, at=[n]))
    items.append(rect(4, 3, w - 8, h * 0.3, r=h * 0.15, fill="#ffffff50"))
    items.append(rect(0, 0, w, h, r=h / 2, stroke="outline", sw=2))
    return group(items, name="baraViata", x=x, y=y, frames=frames)


symbol("Interfata", hud())

# =====================================================================================
# Touch overlay: placed at y 525, so everything is drawn at negative y
# =====================================================================================


def pad(name, x, y, w, h, icon, round_=False):
    r = min(w, h) / 2 if round_ else 18
    items = []
    if round_:
        cx, cy = w / 2, h / 2
        items += [circle(cx, cy, r, fill="pad", stroke="pad-edge", sw=SW_OBJECT, at=[1]),
                  circle(cx, cy, r, fill="pad-pressed", stroke="outline", sw=SW_PANEL, at=[2]),
                  circle(cx, cy, r - 6, stroke="#ffffff", sw=3, at=[2])]
    else:
        items += [rect(0, 0, w, h, r=r, fill="pad", stroke="pad-edge", sw=SW_OBJECT, at=[1]),
                  rect(0, 0, w, h, r=r, fill="pad-pressed", stroke="outline", sw=SW_PANEL, at=[2]),
                  rect(5, 5, w - 10, h - 10, r=r - 4, stroke="#ffffff", sw=3, at=[2])]
    # The icon stays opaque: a translucent group is drawn shape by shape, so
    # its parts would show through one another.
    items.append(group(icon, x=w / 2, y=h / 2, at=[1]))
    items.append(group(icon, x=w / 2, y=h / 2 + 1, scale=1.08, at=[2]))
    return group(items, name=name, x=x, y=y, frames=2)


def screen_control():
    s = 78
    items = [
        # left thumb: aim, tilt, fire (kept at their distance from the left edge)
        pad("sus", 10, -176, s, s, pad_icon_aim(True, 1.15)),
        pad("jos", 96, -176, s, s, pad_icon_aim(False, 1.15)),
        pad("downPedal", 10, -90, s, s, pad_icon_rotate(False, 1.2)),
        pad("upPedal", 96, -90, s, s, pad_icon_rotate(True, 1.2)),
        pad("shoot", 190, -104, 94, 94, pad_icon_fire(1.15), round_=True),
        # right thumb: brake and gas (kept at their distance from the right edge)
        pad("backPedal", 538, -112, 72, 102, pad_icon_pedal(-1, 1.0)),
        pad("accPedal", 618, -120, 74, 110, pad_icon_pedal(1, 1.1)),
    ]
    return items


symbol("ScreenControl", screen_control())

shell_symbols = dict(symbols)
symbols.clear()

# =====================================================================================
# Props and pickups
# =====================================================================================
# Marker sprites (platforma, platformaDir12/22, viata, bile) are resized to
# their marker and centred on their body: drawn centred on (0, 0).
# "Box", "Key", "bani" are placed at their box centre at natural size: centred.
# "om", "fruct", "salata" come from level records, shrunk to a third with the
# origin on the box corner: drawn from (0, 0) at three times their in-game
# size, with three times the outline width.

PROP_SW = 3 * SW_OBJECT


def platforma():
    w, h = 60, 16
    x0, y0 = -w / 2, -h / 2
    items = [rect(x0, y0, w, h, r=3, fill="metal-dark"),
             rect(x0, y0, w, h - 4, r=3, grad=["metal-light", "metal"])]
    # hazard stripes along the top edge
    items.append(rect(x0 + 2, y0 + 2, w - 4, 5, fill="hazard"))
    for k in range(8):
        sx = x0 + 2 + k * 8
        items.append(poly([(sx, y0 + 7), (sx + 4, y0 + 2), (min(sx + 8, x0 + w - 2), y0 + 2),
                           (min(sx + 4, x0 + w - 2), y0 + 7)], fill="outline"))
    for bx in (x0 + 7, 0, -x0 - 7):
        items.append(circle(bx, y0 + 11, 1.6, fill="metal-dark"))
    items.append(rect(x0, y0, w, h, r=3, stroke="outline", sw=2))
    return items


symbol("platforma", platforma())


def direction_marker(up):
    w, h = 20, 60
    tri = [(0, -10), (7, 2), (-7, 2)] if up else [(0, 10), (7, -2), (-7, -2)]
    return [rect(-w / 2, -h / 2, w, h, r=4, fill="#ffffff40", stroke="pad-edge", sw=2),
            poly(tri, fill="outline")]


# Direction markers are never shown; they still get a picture so a level
# designer can see them in a preview.
symbol("platformaDir12", direction_marker(True))
symbol("platformaDir22", direction_marker(False))


def viata():
    return [circle(0, 0, 15, fill="#ffffff66", stroke="outline", sw=2)] + P.icon_heart(0, 0, 10.5, sw=2)


symbol("viata", viata())


def bile():
    items = []
    # three shells standing in an open crate; extent 30 x 30 centred
    for sx in (-8, 0, 8):
        items += P.icon_shell(sx, -4, 6.5, 1.5)
    items += [rect(-15, -1, 30, 16, r=3, fill="wood", stroke="outline", sw=2),
              line([(-15, 7), (15, 7)], stroke="wood-dark", sw=2),
              rect(-11, 2, 22, 8, r=2, fill="hills-near-dark"),
              poly(star_pts(0, 6, 3.5, 1.5), fill="ammo")]
    return items


symbol("bile", bile())


def box_crate():
    s = 40
    x0 = -s / 2
    items = [rect(x0, x0, s, s, r=4, fill="wood", stroke="outline", sw=3),
             rect(x0 + 6, x0 + 6, s - 12, s - 12, fill="wood-dark"),
             poly([(x0 + 6, x0 + 6), (x0 + 12, x0 + 6), (-x0 - 6, -x0 - 12), (-x0 - 6, -x0 - 6), (-x0 - 12, -x0 - 6),
                   (x0 + 6, x0 + 12)], fill="wood-light"),
             rect(x0 + 6, x0 + 6, s - 12, s - 12, stroke="outline", sw=2),
             rect(x0 + 3, x0 + 2, s - 6, 2, fill="#ffffff50")]
    for cx, cy in [(x0 + 3.5, x0 + 3.5), (-x0 - 3.5, x0 + 3.5), (x0 + 3.5, -x0 - 3.5), (-x0 - 3.5, -x0 - 3.5)]:
        items.append(circle(cx, cy, 1.4, fill="outline"))
    return items


symbol("Box", box_crate())


def key():
    items = [arc(-11, 0, 7, 0, 360, stroke="outline", sw=10),
             rect(-4, -3.5, 24, 7, r=2, fill="outline", stroke="outline", sw=3),
             rect(12, 2, 4, 7, fill="outline", stroke="outline", sw=3),
             rect(17, 2, 4, 5, fill="outline", stroke="outline", sw=3),
             arc(-11, 0, 7, 0, 360, stroke="coin", sw=4.5),
             rect(-4, -3.5, 24, 7, r=2, fill="coin"),
             rect(12, 2, 4, 7, fill="coin"),
             rect(17, 2, 4, 5, fill="coin"),
             line([(-2, -1.5), (18, -1.5)], stroke="#ffffff90", sw=1.5),
             arc(-11, 0, 7, 200, 260, stroke="#ffffffa0", sw=2)]
    return items


symbol("Key", key())


def bani():
    items = []
    for dy in (9, 5, 1):
        items += [ellipse(-4, dy, 11, 4, fill="coin-dark", stroke="outline", sw=2)]
    items += [rect(-15, -8, 30, 14, r=3, fill="money", stroke="outline", sw=2, rotation=-12),
              circle(0, -2, 4, fill="money-dark", rotation=None)]
    items += P.icon_coin(7, -4, 9, 2)
    return items


symbol("bani", bani())


def om():
    """A purple enemy robot trooper, 90 x 120 drawn (30 x 40 in the level)."""
    sw = PROP_SW
    items = [
        # legs and feet
        rect(26, 86, 14, 24, r=4, fill="enemy-dark", stroke="outline", sw=sw),
        rect(50, 86, 14, 24, r=4, fill="enemy-dark", stroke="outline", sw=sw),
        rect(18, 104, 26, 12, r=5, fill="tyre", stroke="outline", sw=sw),
        rect(46, 104, 26, 12, r=5, fill="tyre", stroke="outline", sw=sw),
        # body
        rect(16, 48, 58, 44, r=12, grad=["enemy-light", "enemy"], stroke="outline", sw=sw),
        rect(30, 58, 30, 18, r=5, fill="enemy-dark"),
        circle(45, 67, 5, fill="enemy-eye"),
        # arm with a blaster pointing left
        rect(2, 60, 30, 11, r=5, fill="enemy-dark", stroke="outline", sw=sw),
        rect(-4, 52, 16, 11, r=3, fill="metal-dark", stroke="outline", sw=sw),
        # head
        rect(22, 14, 46, 38, r=14, grad=["enemy-light", "enemy"], stroke="outline", sw=sw),
        rect(26, 24, 34, 14, r=7, fill="outline"),
        rect(30, 27, 14, 8, r=4, fill="enemy-eye"),
        line([(44, 6), (44, 14)], stroke="outline", sw=5),
        circle(44, 4, 5, fill="enemy-eye", stroke="outline", sw=3),
        rect(28, 17, 22, 4, r=2, fill="#ffffff60"),
    ]
    return items


symbol("om", om())


def fruct():
    """A barrel heaped with fruit, 90 x 90 drawn (30 x 30 in the level)."""
    sw = PROP_SW
    items = []
    for cx, cy, c in [(22, 30, "fruit-orange"), (68, 30, "fruit-red"), (34, 18, "fruit-red"),
                      (58, 17, "fruit-orange"), (46, 28, "fruit-yellow")]:
        items += [circle(cx, cy, 13, fill=c, stroke="outline", sw=6),
                  circle(cx - 4, cy - 4, 3.5, fill="#ffffff70")]
    items += [line([(34, 5), (36, -1)], stroke="outline", sw=5),
              ellipse(43, 1, 7, 3.5, fill="leaf", stroke="outline", sw=3)]
    barrel = [(10, 34), (80, 34), (86, 62), (80, 88), (10, 88), (4, 62)]
    items += [poly(barrel, grad=["wood-light", "wood"], stroke="outline", sw=sw),
              line([(6, 48), (84, 48)], stroke="metal-dark", sw=7),
              line([(6, 76), (84, 76)], stroke="metal-dark", sw=7),
              line([(30, 36), (28, 86)], stroke="wood-dark", sw=4),
              line([(60, 36), (62, 86)], stroke="wood-dark", sw=4)]
    return items


symbol("fruct", fruct())


def salata():
    """A slatted crate of cabbages, 90 x 90 drawn (30 x 30 in the level)."""
    sw = PROP_SW
    items = []
    for cx, cy in [(26, 32), (64, 32), (45, 22)]:
        items += [circle(cx, cy, 19, fill="cabbage", stroke="outline", sw=sw),
                  arc(cx, cy + 4, 11, 200, 340, stroke="cabbage-dark", sw=4),
                  line([(cx, cy - 16), (cx, cy + 8)], stroke="cabbage-dark", sw=4),
                  circle(cx - 6, cy - 8, 4, fill="#ffffff60")]
    items += [rect(4, 40, 82, 48, r=6, fill="wood", stroke="outline", sw=sw),
              rect(4, 56, 82, 4, fill="wood-dark"),
              rect(4, 72, 82, 4, fill="wood-dark"),
              rect(14, 40, 9, 48, fill="wood-light"),
              rect(67, 40, 9, 48, fill="wood-light"),
              rect(4, 40, 82, 48, r=6, stroke="outline", sw=sw)]
    return items


symbol("salata", salata())

prop_symbols = dict(symbols)

# =====================================================================================


def write_palette_doc(path):
    """Refreshes the palette table of docs/art.md between its markers."""
    with open(path) as f:
        doc = f.read()
    begin = doc.index("<!-- palette:begin")
    begin = doc.index("\n", begin) + 1
    end = doc.index("<!-- palette:end -->")
    rows = ["| name | colour | meaning |", "|---|---|---|"]
    rows += [f"| `{n}` | `{c}` | {m} |" for n, c, m in PALETTE]
    doc = doc[:begin] + "\n".join(rows) + "\n" + doc[end:]
    with open(path, "w") as f:
        f.write(doc)


if __name__ == "__main__":
    palette = {n: c for n, c, _ in PALETTE}
    for s in (shell_symbols, prop_symbols):
        check_colours(s, palette)
    write_catalogue(os.path.join(OUT, "palette.json"), palette=palette)
    write_catalogue(os.path.join(OUT, "shell.json"), symbols=shell_symbols)
    write_catalogue(os.path.join(OUT, "props.json"), symbols=prop_symbols)
    write_palette_doc(os.path.join(ROOT, "docs", "art.md"))
    print("wrote", len(shell_symbols), "screen symbols and", len(prop_symbols), "prop symbols")
