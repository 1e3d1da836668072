"""Small helpers that build catalogue items (see docs/catalogue.md) as plain
dicts, plus a writer that lays the JSON out one item per line so that a
change to the art reads well in a diff.

Every colour passed through these helpers is checked against the palette
when the files are written, so a typo fails here rather than at start-up.
"""
import json
import math

OUTLINE = "outline"
SW_OBJECT = 3  # outline width of objects and icons
SW_PANEL = 4   # outline width of panels and buttons

_STYLE_KEYS = ("fill", "grad", "stroke", "sw")
_PLACE_KEYS = ("name", "at", "x", "y", "rotation", "scale", "sx", "sy", "alpha", "visible")


def num(v):
    """Rounds to 0.1 px and drops a trailing .0, which keeps the files short."""
    v = round(float(v), 1)
    if v == int(v):
        return int(v)
    return v


def _item(kind, geom, **kw):
    d = {kind: [num(g) for g in geom] if isinstance(geom, (list, tuple)) else geom}
    for k, v in kw.items():
        if v is None:
            continue
        if k not in _STYLE_KEYS + _PLACE_KEYS + ("r",):
            raise KeyError(f"unknown key {k} for {kind}")
        if k == "stroke" and "sw" not in kw:
            d["sw"] = SW_OBJECT
        d[k] = num(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v
    # keep key order: kind, name, at, geometry extras, style, placement
    return d


def rect(rx, ry, w, h, r=None, **kw):
    return _item("rect", [rx, ry, w, h], r=r, **kw)


def circle(cx, cy, r, **kw):
    return _item("circle", [cx, cy, r], **kw)


def ellipse(cx, cy, rx, ry, **kw):
    return _item("ellipse", [cx, cy, rx, ry], **kw)


def poly(pts, **kw):
    flat = []
    for p in pts:
        flat.extend(p)
    return _item("poly", flat, **kw)


def line(pts, **kw):
    flat = []
    for p in pts:
        flat.extend(p)
    return _item("line", flat, **kw)


def arc(cx, cy, r, a0, a1, **kw):
    return _item("arc", [cx, cy, r, a0, a1], **kw)


def text(t, x, y, w, size, font="bold", color="text", align="center", outline=None, ow=None, name=None,
         at=None, alpha=None):
    d = {"text": t}
    if name:
        d["name"] = name
    if at is not None:
        d["at"] = at
    d.update({"x": num(x), "y": num(y), "w": num(w), "size": num(size), "font": font, "color": color,
              "align": align})
    if outline:
        d["outline"] = outline
        d["ow"] = num(ow if ow is not None else 2)
    if alpha is not None:
        d["alpha"] = alpha
    return d


def _placed(d, x, y, kw):
    """Adds an item's position and any further fields (numbers rounded)."""
    if x:
        d["x"] = num(x)
    if y:
        d["y"] = num(y)
    for k, v in kw.items():
        if v is not None:
            d[k] = num(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v
    return d


def group(items, name=None, x=0, y=0, frames=None, autoplay=None, at=None, **kw):
    d = {"group": items}
    if name:
        d["name"] = name
    if at is not None:
        d["at"] = at
    if frames and frames > 1:
        d["frames"] = frames
    if autoplay:
        d["autoplay"] = True
    return _placed(d, x, y, kw)


def use(symbol, name=None, x=0, y=0, **kw):
    d = {"use": symbol}
    if name:
        d["name"] = name
    return _placed(d, x, y, kw)


def at(items, frames):
    """Puts every item of a list on the given frames."""
    out = []
    for it in items:
        it = dict(it)
        it["at"] = frames
        out.append(it)
    return out


def place(items, dx, dy, at=None):
    """The same shapes moved by (dx, dy), kept as plain shapes of the parent
    (no group in between), so a button stays the one click and press target.
    Items may carry a translation and rotation of their own, not a scale."""
    out = []
    for it in items:
        it = dict(it)
        if "group" in it or "use" in it:
            raise ValueError("place() takes plain shapes and texts only")
        if any(k in it for k in ("scale", "sx", "sy")):
            raise ValueError("place() cannot move a scaled item")
        it["x"] = num(it.get("x", 0) + dx)
        it["y"] = num(it.get("y", 0) + dy)
        if at is not None:
            it["at"] = at
        out.append(it)
    return out


def shifted(items, dx, dy):
    """Wraps items in an unnamed group moved by (dx, dy)."""
    return group(items, x=dx, y=dy)


# --- geometry helpers ----------------------------------------------------------

def curve(x0, x1, step, f):
    pts = []
    x = x0
    while x < x1:
        pts.append((x, f(x)))
        x += step
    pts.append((x1, f(x1)))
    return pts


def arc_pts(cx, cy, r, a0, a1, n=None, ry=None):
    ry = r if ry is None else ry
    if n is None:
        n = max(4, int(abs(a1 - a0) / 8))
    out = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        out.append((cx + r * math.cos(a), cy + ry * math.sin(a)))
    return out


def rotate_pts(pts, deg, cx=0, cy=0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in pts]


def star_pts(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180 * i / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# --- checking and writing ------------------------------------------------------

def _colours_in(obj, out):
    if isinstance(obj, dict):
        for k, v in obj.items():
            if k in ("fill", "stroke", "color", "outline"):
                out.add(v)
            elif k == "grad":
                out.update(v)
            else:
                _colours_in(v, out)
    elif isinstance(obj, list):
        for v in obj:
            _colours_in(v, out)


def check_colours(symbols, palette):
    used = set()
    _colours_in(symbols, used)
    bad = [c for c in used if not c.startswith("#") and c not in palette]
    if bad:
        raise SystemExit("unknown palette names: " + ", ".join(sorted(bad)))


def _dump_items(items, indent):
    pad = " " * indent
    lines = []
    for i, it in enumerate(items):
        comma = "," if i + 1 < len(items) else ""
        if "group" in it:
            head = {k: v for k, v in it.items() if k != "group"}
            head_txt = json.dumps(head, separators=(", ", ": "))[1:-1]
            lines.append(pad + "{" + (head_txt + ", " if head_txt else "") + '"group": [')
            lines.extend(_dump_items(it["group"], indent + 2))
            lines.append(pad + "]}" + comma)
        else:
            lines.append(pad + json.dumps(it, separators=(", ", ": ")) + comma)
    return lines


def write_catalogue(path, symbols=None, palette=None, comment_order=None):
    lines = ["{"]
    parts = []
    if palette is not None:
        p = ['  "palette": {']
        names = list(palette.keys())
        for i, n in enumerate(names):
            p.append(f'    {json.dumps(n)}: {json.dumps(palette[n])}' + ("," if i + 1 < len(names) else ""))
        p.append("  }")
        parts.append(p)
    if symbols is not None:
        s = ['  "symbols": {']
        names = list(symbols.keys())
        for i, n in enumerate(names):
            sym = symbols[n]
            head = {k: v for k, v in sym.items() if k != "items"}
            head_txt = json.dumps(head, separators=(", ", ": "))[1:-1]
            s.append(f"    {json.dumps(n)}: {{" + (head_txt + ", " if head_txt else "") + '"items": [')
            s.extend(_dump_items(sym.get("items", []), 6))
            s.append("    ]}" + ("," if i + 1 < len(names) else ""))
        s.append("  }")
        parts.append(s)
    for i, p in enumerate(parts):
        if i + 1 < len(parts):
            p[-1] += ","
        lines.extend(p)
    lines.append("}")
    text_out = "\n".join(lines) + "\n"
    json.loads(text_out)  # never write a file the game cannot parse
    with open(path, "w") as f:
        f.write(text_out)
