#!/usr/bin/python3
"""Skin generator of the Umbrath desktop client.

Draws every skin picture of the client from procedural shapes, gradients,
seeded noise and text in installed fonts, and writes them under res/:

    res/png/<id>.png    skin pictures (170 with alpha, all others plain RGB)
    res/png/<id>@2x.png the buttons at twice their size, for scaled screens
    res/bmp/220.bmp     24-bit bitmap of the colour key
    res/icon/151*.png   the program icon at 256 px and the usual small sizes

Run from anywhere:  /usr/bin/python3 res/art/make_skin.py [--preview DIR]
The output is byte-identical from run to run (fixed seeds, no clock).
"""

import argparse
import math
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skinlib as S  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, ".."))

# ------------------------------------------------------------------ palette

INK = (8, 9, 22)            # deepest shadow
NIGHT = (14, 15, 34)
INDIGO = (30, 32, 68)
SLATE = (40, 44, 78)
SLATE_HI = (62, 66, 108)
GOLD_HI = (255, 243, 196)
GOLD = (236, 196, 112)
GOLD_MID = (196, 142, 58)
GOLD_DK = (106, 66, 22)
EMBER = (255, 170, 70)
CREAM = (250, 236, 200)
MOON = (246, 240, 222)

# ------------------------------------------------------------------ login window geometry

W170, H170 = 1100, 750
OUTER = (14, 12, 1086, 736)          # artwork body (left, top, right, bottom)
PANEL = (312, 164, 1022, 704)        # framed content panel
BROWSER = (335, 259, 999, 679)       # the page covers exactly this
LOGIN_BUTTONS = {                    # id pair: bounds
    (192, 193): (945, 181, 966, 199),   # minimise
    (188, 189): (973, 181, 996, 199),   # close
    (194, 195): (344, 224, 484, 256),   # official site
    (198, 199): (513, 224, 654, 256),   # recharge
    (190, 191): (683, 224, 824, 256),   # forum
    (200, 201): (853, 224, 994, 256),   # customer service
}
LOGIN_CAPTIONS = {194: "官方网站", 198: "充值中心", 190: "游戏论坛", 200: "客服中心"}
STATUS_TEXT = (507, 456, 827, 482)


# ------------------------------------------------------------------ shared materials

def gold_material(mask, y0, y1, sigma=1.2, strength=5.0, light=(-0.5, -0.85)):
    """Polished gold through a mask: vertical metal gradient plus bevel light."""
    h, w = mask.shape
    base = S.vgrad(w, h, [(0.0, GOLD_HI), (0.35, GOLD), (0.62, GOLD_MID),
                          (0.8, (150, 98, 36)), (1.0, (222, 176, 92))], y0, y1)
    hi, sh = S.bevel(mask, sigma, light, strength)
    col = base * (1.0 - 0.55 * sh[..., None]) + (1.0 - base) * 0.75 * hi[..., None]
    return S.paint(mask, np.clip(col, 0, 1))


def glow(mask, sigma, color, strength=1.0):
    g = np.clip(S.blur(mask, sigma) * strength, 0, 1)
    return S.paint(g, color)


def gold_text(canvas, text, face, size, cx, cy, tracking=0.0, outline=1.5,
              shadow=(0, 2, 2.0, 0.8), halo=None):
    """Gold caption with a dark outline, a drop shadow and an optional warm halo."""
    h, w = canvas.shape[:2]
    m = S.text_mask(w, h, text, face, size, cx, cy, tracking)
    ys = np.nonzero(m.max(axis=1) > 0.05)[0]
    y0, y1 = (ys[0], ys[-1] + 1) if len(ys) else (0, h)
    if halo is not None:
        sig, col, k = halo
        S.over(canvas, S.with_alpha(glow(m, sig, col, 2.0), k))
    if shadow:
        dx, dy, sig, k = shadow
        S.over(canvas, S.paint(np.clip(S.blur(S.shift(m, dx, dy), sig) * 1.6, 0, 1) * k, INK))
    if outline:
        S.over(canvas, S.paint(S.dilate(m, outline), (20, 12, 6)))
    S.over(canvas, gold_material(m, y0, y1, sigma=max(0.6, size / 40.0)))
    return m


def texture(w, h, seed, base, amount=0.05, cells=6):
    """Slate texture: faint mottling and grain around a base colour."""
    n = S.fbm(w, h, seed, cells=cells, octaves=6)
    g = np.random.default_rng(seed + 1).random((h, w)).astype(np.float32)
    col = S.rgb(base)[None, None, :] * (1.0 + amount * (n[..., None] - 0.5) * 2.0
                                        + 0.025 * (g[..., None] - 0.5))
    return np.clip(col, 0, 1)


# ------------------------------------------------------------------ filigree

def scroll(ctx, x, y, s, flip_x=1, flip_y=1, rot=0.0):
    """One gold flourish: a spiralling stem with two leaves, in a unit box scaled by s."""
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(rot)
    ctx.scale(s * flip_x, s * flip_y)
    # main stem with a curl at its end
    ctx.move_to(0, 0)
    ctx.curve_to(0.35, -0.05, 0.6, -0.3, 0.62, -0.55)
    ctx.curve_to(0.64, -0.78, 0.45, -0.86, 0.36, -0.74)
    ctx.curve_to(0.3, -0.66, 0.36, -0.56, 0.45, -0.6)
    # second curl back along the base
    ctx.move_to(0.2, -0.04)
    ctx.curve_to(0.35, 0.12, 0.6, 0.16, 0.78, 0.06)
    ctx.curve_to(0.9, -0.01, 0.88, -0.16, 0.76, -0.17)
    ctx.restore()


def leaf(ctx, x, y, s, angle):
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(angle)
    ctx.scale(s, s)
    ctx.move_to(0, 0)
    ctx.curve_to(0.3, -0.35, 0.75, -0.3, 1.0, 0)
    ctx.curve_to(0.75, 0.3, 0.3, 0.35, 0, 0)
    ctx.close_path()
    ctx.restore()


def diamond(ctx, x, y, rx, ry):
    ctx.move_to(x, y - ry)
    ctx.line_to(x + rx, y)
    ctx.line_to(x, y + ry)
    ctx.line_to(x - rx, y)
    ctx.close_path()


def corner_ornament_mask(w, h, x, y, s, fx, fy):
    """Filigree for one corner of a frame, (x, y) the corner, (fx, fy) pointing inwards."""
    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.set_line_cap(1)
        ctx.set_line_width(max(1.2, s * 0.055))
        scroll(ctx, x + fx * s * 0.16, y + fy * s * 0.16, s, fx, -fy * -1, 0)
        ctx.stroke()
        ctx.save()
        ctx.translate(x + fx * s * 0.16, y + fy * s * 0.16)
        ctx.scale(fx, fy)
        ctx.rotate(math.pi / 2)
        ctx.scale(1, -1)
        scroll(ctx, 0, 0, s, 1, -1, 0)
        ctx.restore()
        ctx.stroke()
        diamond(ctx, x + fx * s * 0.16, y + fy * s * 0.16, s * 0.11, s * 0.11)
        ctx.fill()
    return S.cairo_mask(w, h, d)


# ------------------------------------------------------------------ picture 170: the login backdrop

def draw_sky(w, h):
    sky = S.vgrad(w, h, [(0.0, (6, 7, 22)), (0.3, (18, 20, 52)), (0.58, (40, 40, 88)),
                         (0.78, (74, 58, 104)), (1.0, (36, 30, 60))])
    sky = sky.copy()
    # moonlight wash around the moon
    mx, my = MOON_AT
    halo = S.radial(w, h, mx, my, 430, 380, 2.2)
    sky += halo[..., None] * S.rgb((60, 66, 110))
    halo2 = S.radial(w, h, mx, my, 150, 150, 1.6)
    sky += halo2[..., None] * S.rgb((90, 92, 120))
    # a warm glow of the horizon behind the castle
    warm = S.radial(w, h, 170, 620, 520, 230, 1.8)
    sky += warm[..., None] * S.rgb((70, 36, 30))
    return np.clip(sky, 0, 1)


MOON_AT = (172, 214)
MOON_R = 66


def draw_clouds(canvas, seed):
    h, w = canvas.shape[:2]
    n = S.fbm(w, h, seed, cells=5, octaves=6, persistence=0.55, aspect=0.35)
    yy = np.arange(h, dtype=np.float32)[:, None] / h
    band = np.exp(-((yy - 0.17) / 0.12) ** 2) * 0.9 + np.exp(-((yy - 0.47) / 0.1) ** 2) * 0.7
    dens = np.clip((n - 0.5) * 2.2, 0, 1) * band
    mx, my = MOON_AT
    lit = S.radial(w, h, mx, my, 360, 260, 1.4)
    col = S.rgb((46, 46, 92))[None, None, :] * (1 - lit[..., None]) + \
        S.rgb((170, 166, 206))[None, None, :] * lit[..., None]
    # lighter rims: clouds read as lit from the moon side
    rim = np.clip(S.shift(dens, 2, 3) - dens, 0, 1)
    col = col + rim[..., None] * 0.5 * lit[..., None]
    S.over(canvas, S.paint(dens * 0.75, np.clip(col, 0, 1)))


def draw_stars(canvas, seed):
    h, w = canvas.shape[:2]
    rng = np.random.default_rng(seed)
    star = np.zeros((h, w), np.float32)
    n = 520
    xs = rng.uniform(0, w, n)
    ys = rng.uniform(0, h * 0.62, n) ** 1.0
    bs = rng.uniform(0.15, 1.0, n) ** 2.2
    for x, y, b in zip(xs, ys, bs):
        ix, iy = int(x), int(y)
        if 0 <= ix < w and 0 <= iy < h:
            star[iy, ix] = max(star[iy, ix], b)
    soft = S.blur(star, 0.7) * 3.0 + star * 0.6
    # fade stars near the horizon and around the moon
    yy = np.arange(h, dtype=np.float32)[:, None] / h
    fade = np.clip(1.0 - yy / 0.62, 0, 1)
    mx, my = MOON_AT
    fade = fade * (1.0 - S.radial(w, h, mx, my, 200, 200, 0.8))
    lay = S.paint(np.clip(soft * fade, 0, 1), (236, 234, 255))
    S.add(canvas, lay)
    # a few larger twinkles
    tw = np.zeros((h, w), np.float32)
    for i in range(14):
        x, y = int(rng.uniform(380, w - 30)), int(rng.uniform(20, 150))
        for k in range(-6, 7):
            a = (1.0 - abs(k) / 7.0) ** 2
            if 0 <= x + k < w:
                tw[y, x + k] = max(tw[y, x + k], a)
            if 0 <= y + k < h:
                tw[y + k, x] = max(tw[y + k, x], a)
        tw[y, x] = 1.0
    tw = S.blur(tw, 0.6) * 1.8
    S.add(canvas, S.paint(np.clip(tw, 0, 1) * 0.8, (255, 244, 220)))


def draw_moon(canvas):
    h, w = canvas.shape[:2]
    mx, my = MOON_AT
    r = MOON_R
    disc = S.radial(w, h, mx, my, r, r, 1.0)
    disc = np.clip(disc * r * 1.0, 0, 1)          # hard edge with 1 px antialias
    n = S.fbm(w, h, 77, cells=40, octaves=4)
    n2 = S.fbm(w, h, 78, cells=9, octaves=3)
    shade = 0.86 + 0.1 * n - 0.16 * np.clip(n2 - 0.55, 0, 1) * 2
    limb = S.radial(w, h, mx - 14, my - 16, r * 1.5, r * 1.5, 0.7)
    col = S.rgb(MOON)[None, None, :] * (shade * (0.82 + 0.18 * limb))[..., None]
    col = col * np.array([1.0, 0.99, 0.95], np.float32)
    corona = S.radial(w, h, mx, my, r * 2.6, r * 2.6, 3.0)
    S.add(canvas, S.paint(corona * 0.55, (200, 206, 240)))
    S.over(canvas, S.paint(disc, np.clip(col, 0, 1)))


def ridge_mask(w, h, seed, base, amp, cells, octaves=6, sharp=1.0):
    r = S.ridge1d(w, seed, cells=cells, octaves=octaves)
    r = np.abs(r - 0.5) * 2 if sharp > 1 else r
    top = base - amp * r
    yy = np.arange(h, dtype=np.float32)[:, None]
    return np.clip(yy - top[None, :] + 0.5, 0, 1).astype(np.float32)


def draw_mountains(canvas):
    h, w = canvas.shape[:2]
    layers = [
        (11, 560, 150, 5, (62, 60, 104), 0.0),
        (12, 620, 170, 7, (40, 40, 76), 0.0),
        (13, 690, 120, 9, (22, 22, 46), 0.0),
    ]
    for seed, base, amp, cells, col, _ in layers:
        m = ridge_mask(w, h, seed, base, amp, cells)
        yy = np.arange(h, dtype=np.float32)[:, None]
        # aerial perspective: lighter at the ridge, darker below
        fall = np.clip((yy - (base - amp)) / 220.0, 0, 1)
        c = S.rgb(col)[None, None, :] * (1.0 - 0.35 * fall[..., None])
        c = np.broadcast_to(c, (h, w, 3))
        S.over(canvas, S.paint(m, c))
        # mist at the foot of each range
        mist = np.exp(-((yy - base - 10) / 38.0) ** 2) * 0.35
        mist = np.broadcast_to(mist, (h, w)) * (0.6 + 0.4 * S.fbm(w, h, seed + 100, cells=6, octaves=4, aspect=0.3))
        S.over(canvas, S.paint(mist.astype(np.float32), (120, 112, 160)))


# castle: towers as (centre x, width, top y, roof height, kind)
CASTLE_TOWERS = [
    (72, 26, 392, 40, "cone"),
    (104, 30, 330, 56, "cone"),
    (140, 38, 262, 84, "cone"),     # keep, rising in front of the moon
    (178, 24, 300, 60, "cone"),
    (214, 32, 352, 46, "crenel"),
    (252, 22, 402, 38, "cone"),
]


def castle_path(ctx):
    # curtain walls between the towers, with crenellations
    ctx.rectangle(56, 430, 216, 100)
    for x in range(58, 270, 9):
        ctx.rectangle(x, 423, 5, 8)
    ctx.rectangle(92, 396, 140, 40)
    for x in range(94, 230, 8):
        ctx.rectangle(x, 390, 5, 7)
    for cx, tw, top, roof, kind in CASTLE_TOWERS:
        x0 = cx - tw / 2.0
        ctx.rectangle(x0, top, tw, 520 - top)
        if kind == "cone":
            ctx.move_to(x0 - 4, top + 2)
            ctx.line_to(cx, top - roof)
            ctx.line_to(x0 + tw + 4, top + 2)
            ctx.close_path()
            # spire on top
            ctx.rectangle(cx - 0.8, top - roof - 12, 1.6, 12)
        else:
            ctx.rectangle(x0 - 3, top - 6, tw + 6, 8)
            for i in range(4):
                ctx.rectangle(x0 - 3 + i * (tw + 6 - 5) / 3.0, top - 13, 5, 8)
        # corbelled ledge below the roof
        ctx.rectangle(x0 - 2, top + 4, tw + 4, 4)


def crag_points(seed):
    """Outline of the rock under the castle, jagged by a seeded walk."""
    rng = np.random.default_rng(seed)
    top = [(14, 640), (26, 612), (36, 590), (40, 566), (52, 548), (56, 528), (74, 522),
           (98, 518), (130, 522), (164, 514), (200, 520), (236, 516), (262, 522), (272, 540),
           (280, 566), (296, 582), (300, 612), (312, 640)]
    pts = []
    for (ax, ay), (bx, by) in zip(top[:-1], top[1:]):
        for t in np.linspace(0, 1, 3, endpoint=False):
            pts.append((ax + (bx - ax) * t + rng.uniform(-3, 3),
                        ay + (by - ay) * t + rng.uniform(-3, 5)))
    pts.append(top[-1])
    return [(18, 740), *pts, (312, 740)]


def draw_castle(canvas):
    h, w = canvas.shape[:2]

    def sil(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        castle_path(ctx)
        ctx.fill()
    cm = S.cairo_mask(w, h, sil)
    body = S.vgrad(w, h, [(0.0, (36, 36, 70)), (1.0, (14, 14, 32))], 250, 530).copy()
    # coursed stone: faint mortar lines, offset every other course
    yy, xx = np.mgrid[0:h, 0:w]
    course = (yy // 7) % 2
    mortar = ((yy % 7) == 0) | (((xx + 7 * course) % 14) == 0)
    body *= (1.0 - 0.16 * mortar[..., None])
    # moonlight from behind the keep: lighter towards the moon
    mx, my = MOON_AT
    body += S.radial(w, h, mx, my, 260, 260, 2.0)[..., None] * S.rgb((26, 28, 50))
    hi, _ = S.bevel(cm, 1.2, (0.9, 0.4), 6.0)
    body = body + hi[..., None] * S.rgb((120, 126, 190))
    S.over(canvas, S.paint(cm, np.clip(body, 0, 1)))
    # buttresses on the lower wall catch a little light on their left faces
    def butt(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        for x in (70, 118, 206, 254):
            ctx.rectangle(x, 440, 2, 90)
        ctx.fill()
    S.over(canvas, S.paint(S.cairo_mask(w, h, butt) * 0.35, (86, 90, 140)))

    # lit windows: warm light
    rng = np.random.default_rng(5)

    def windows(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        for cx, tw, top, roof, kind in CASTLE_TOWERS:
            n_w = max(1, int((430 - top) / 34))
            for i in range(n_w):
                if rng.random() < 0.35:
                    continue
                y = top + 18 + i * 30
                ctx.rectangle(cx - 1.5, y, 3, 6)
                ctx.arc(cx, y, 1.5, math.pi, 0)
                ctx.fill()
        for x in range(104, 226, 16):
            if rng.random() < 0.6:
                ctx.rectangle(x, 410, 2.5, 4)
                ctx.fill()
        # the gate and a row of windows in the lower wall
        ctx.rectangle(158, 478, 12, 16)
        ctx.arc(164, 478, 6, math.pi, 0)
        ctx.fill()
        for x in (84, 100, 132, 196, 228, 242):
            if rng.random() < 0.7:
                ctx.rectangle(x, 452, 3, 6)
                ctx.arc(x + 1.5, 452, 1.5, math.pi, 0)
                ctx.fill()
    wm = S.cairo_mask(w, h, windows)
    S.add(canvas, S.paint(np.clip(S.blur(wm, 3.0) * 2.0, 0, 1) * 0.6, (255, 140, 40)))
    S.over(canvas, S.paint(wm, (255, 206, 120)))

    # the crag in front of the castle's foot
    pts = crag_points(9)

    def rock(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        ctx.fill()
    rm = S.cairo_mask(w, h, rock)
    n = S.fbm(w, h, 31, cells=26, octaves=5)
    cracks = S.fbm(w, h, 32, cells=60, octaves=3, aspect=0.12)
    rock_col = S.vgrad(w, h, [(0.0, (46, 44, 78)), (0.35, (26, 25, 48)), (1.0, (9, 9, 22))], 514, 740)
    rock_col = rock_col * (0.7 + 0.3 * n[..., None] + 0.5 * (cracks[..., None] - 0.5))
    hi, sh = S.bevel(rm, 1.5, (-0.3, -0.95), 5.0)
    rock_col = rock_col + hi[..., None] * S.rgb((70, 74, 120)) - sh[..., None] * 0.1
    # cracks and ledges: dark seams with a lit lip above each
    crng = np.random.default_rng(12)

    def seams(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.set_line_width(1.2)
        for i in range(26):
            x = crng.uniform(24, 306)
            y = crng.uniform(525, 700)
            ctx.move_to(x, y)
            for k in range(4):
                x += crng.uniform(-6, 6)
                y += crng.uniform(8, 22)
                ctx.line_to(x, y)
            ctx.stroke()
        for i in range(9):
            x = crng.uniform(30, 260)
            y = crng.uniform(540, 680)
            ctx.move_to(x, y)
            ctx.line_to(x + crng.uniform(20, 50), y + crng.uniform(-4, 4))
            ctx.stroke()
    sm = S.cairo_mask(w, h, seams) * rm
    rock_col = rock_col * (1.0 - 0.45 * sm[..., None]) + S.shift(sm, 1, -1)[..., None] * S.rgb((40, 42, 70)) * 0.6
    # warm light spilling from the gate onto the rock
    spill = S.radial(w, h, 164, 500, 70, 40, 1.5)
    rock_col = rock_col + spill[..., None] * S.rgb((90, 50, 20))
    S.over(canvas, S.paint(rm, np.clip(rock_col, 0, 1)))


def draw_trees(canvas, seed):
    """Pine silhouettes along the bottom of the left band."""
    h, w = canvas.shape[:2]
    rng = np.random.default_rng(seed)

    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        x = 10.0
        while x < 330:
            tall = rng.uniform(50, 110)
            base = 736 - rng.uniform(0, 20)
            wid = tall * rng.uniform(0.28, 0.36)
            ctx.move_to(x, base - tall)
            tiers = 5
            for i in range(1, tiers + 1):
                t = i / tiers
                ctx.line_to(x + wid * t * 0.5, base - tall + tall * t * 0.92)
                ctx.line_to(x + wid * t * 0.22, base - tall + tall * t * 0.92)
            ctx.line_to(x + 2, base)
            ctx.line_to(x - 2, base)
            for i in range(tiers, 0, -1):
                t = i / tiers
                ctx.line_to(x - wid * t * 0.22, base - tall + tall * t * 0.92)
                ctx.line_to(x - wid * t * 0.5, base - tall + tall * t * 0.92)
            ctx.close_path()
            ctx.fill()
            x += rng.uniform(14, 30)
    m = S.cairo_mask(w, h, d)
    S.over(canvas, S.paint(m, (8, 9, 20)))


def draw_fog(canvas, seed):
    h, w = canvas.shape[:2]
    n = S.fbm(w, h, seed, cells=4, octaves=5, aspect=0.3)
    yy = np.arange(h, dtype=np.float32)[:, None]
    band = np.exp(-((yy - 650) / 60.0) ** 2)
    f = np.clip(band * (0.3 + 0.7 * n), 0, 1) * 0.55
    S.over(canvas, S.paint(f.astype(np.float32), (132, 124, 176)))


def flourish_mask(w, h, cx, cy, span, side):
    """A long ornamental line with curls, going from the title outwards (side = -1 or 1)."""
    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.set_line_cap(1)
        ctx.set_line_width(2.2)
        x0 = cx
        x1 = cx + side * span
        ctx.move_to(x0, cy)
        ctx.curve_to(x0 + side * span * 0.3, cy - 8, x0 + side * span * 0.6, cy + 8, x1, cy)
        ctx.stroke()
        ctx.set_line_width(1.4)
        ctx.move_to(x0 + side * 10, cy + 5)
        ctx.curve_to(x0 + side * span * 0.3, cy + 12, x0 + side * span * 0.55, cy - 2, x1 - side * 20, cy + 6)
        ctx.stroke()
        # curl at the outer end
        ctx.set_line_width(2.0)
        ctx.save()
        ctx.translate(x1, cy)
        ctx.scale(side, 1)
        ctx.move_to(0, 0)
        ctx.curve_to(8, -2, 12, -10, 6, -14)
        ctx.curve_to(0, -17, -5, -10, 0, -7)
        ctx.stroke()
        ctx.restore()
        diamond(ctx, x1 + side * 14, cy, 5, 5)
        ctx.fill()
        # small leaves along the line
        for t in (0.25, 0.5, 0.75):
            lx = x0 + side * span * t
            leaf(ctx, lx, cy - 1, 11, -math.pi / 2 - side * 0.7)
            ctx.fill()
    return S.cairo_mask(w, h, d)


def draw_title(canvas):
    h, w = canvas.shape[:2]
    cx, cy = 667, 92
    # backing glow so that the name stands off the sky
    back = S.radial(w, h, cx, cy, 360, 90, 1.5)
    S.over(canvas, S.paint(back * 0.55, (10, 10, 28)))
    m = S.text_mask(w, h, "Umbrath", S.FONT_TITLE, 112, cx, cy, tracking=4)
    # warm halo
    S.add(canvas, S.with_alpha(glow(m, 14, (255, 150, 60), 1.6), 0.55))
    # deep shadow and dark outline
    S.over(canvas, S.paint(np.clip(S.blur(S.shift(m, 0, 5), 4.0) * 1.8, 0, 1) * 0.9, INK))
    S.over(canvas, S.paint(S.dilate(m, 4.0), (26, 14, 8)))
    ring = np.clip(S.dilate(m, 2.4) - m, 0, 1)
    S.over(canvas, gold_material(ring, 30, 150, sigma=1.0))
    S.over(canvas, S.paint(S.dilate(m, 1.0) * 0.95, (40, 22, 8)))
    ys = np.nonzero(m.max(axis=1) > 0.05)[0]
    S.over(canvas, gold_material(m, ys[0], ys[-1], sigma=2.8, strength=6.0))
    # specular streak across the upper part of the letters
    yy = np.arange(h, dtype=np.float32)[:, None]
    streak = np.exp(-((yy - (ys[0] + (ys[-1] - ys[0]) * 0.3)) / 5.0) ** 2)
    S.add(canvas, S.paint(np.clip(m * streak, 0, 1) * 0.35, (255, 250, 230)))
    # flourishes on both sides
    bbx = np.nonzero(m.max(axis=0) > 0.05)[0]
    left, right = bbx[0], bbx[-1]
    for side, x in ((-1, left - 14), (1, right + 14)):
        fm = flourish_mask(w, h, x, cy + 12, 150, side)
        S.over(canvas, S.paint(S.dilate(fm, 1.5), (24, 14, 8)))
        S.over(canvas, gold_material(fm, cy - 10, cy + 30, sigma=0.8))
    return m


def frame_masks(w, h, box, r, width):
    """Ring mask of a rounded frame: outer box inset by width."""
    x0, y0, x1, y1 = box
    outer = S.rect_mask(w, h, x0, y0, x1 - x0, y1 - y0, r=r)
    inner = S.rect_mask(w, h, x0 + width, y0 + width, x1 - x0 - 2 * width, y1 - y0 - 2 * width,
                        r=max(0, r - width))
    return outer, np.clip(outer - inner, 0, 1), inner


def draw_panel(canvas):
    h, w = canvas.shape[:2]
    x0, y0, x1, y1 = PANEL
    # shadow of the panel on the scene
    outer = S.rect_mask(w, h, x0, y0, x1 - x0, y1 - y0, chamfer=10)
    sh = np.clip(S.blur(S.shift(outer, 4, 8), 12) * 1.3, 0, 1)
    S.over(canvas, S.paint(sh * 0.75, INK))
    # body: textured slate with a soft vignette
    body = texture(w, h, 41, SLATE, 0.08)
    vgn = S.radial(w, h, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) * 0.75, (y1 - y0) * 0.8, 1.0)
    body = body * (0.62 + 0.38 * vgn[..., None])
    hdr = S.vgrad(w, h, [(0.0, (64, 66, 112)), (1.0, (34, 36, 70))], y0, 216)
    hmask = np.zeros((h, w), np.float32)
    hmask[y0:216, :] = 1.0
    body = body * (1 - hmask[..., None]) + (hdr * 0.55 + body * 0.45) * hmask[..., None]
    S.over(canvas, S.paint(outer, np.clip(body, 0, 1)))
    # gold frame of the panel
    ring = np.clip(outer - S.rect_mask(w, h, x0 + 4, y0 + 4, x1 - x0 - 8, y1 - y0 - 8, chamfer=8), 0, 1)
    S.over(canvas, S.paint(np.clip(S.dilate(ring, 1.2) - ring, 0, 1), INK))
    S.over(canvas, gold_material(ring, y0, y1, sigma=1.4, strength=8.0))
    inner_line = np.clip(S.rect_mask(w, h, x0 + 8, y0 + 8, x1 - x0 - 16, y1 - y0 - 16, chamfer=6)
                         - S.rect_mask(w, h, x0 + 9, y0 + 9, x1 - x0 - 18, y1 - y0 - 18, chamfer=6), 0, 1)
    S.over(canvas, S.paint(inner_line * 0.7, GOLD_MID))
    # corner filigree
    for cxp, cyp, fx, fy in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        om = corner_ornament_mask(w, h, cxp, cyp, 46, fx, fy)
        S.over(canvas, S.paint(S.dilate(om, 1.4), (18, 10, 6)))
        S.over(canvas, gold_material(om, cyp - 40, cyp + 40, sigma=0.8))
    # header rule with a centred jewel
    rule = np.zeros((h, w), np.float32)
    rule[214:216, x0 + 60:x1 - 60] = 1.0
    xs = np.arange(w, dtype=np.float32)
    taper = np.clip(1 - np.abs(xs - (x0 + x1) / 2) / ((x1 - x0) / 2 - 60), 0, 1) ** 0.5
    S.over(canvas, S.paint(rule * taper[None, :] * 0.8, GOLD_MID))


def draw_header_ornament(canvas):
    """Small emblem and a tapering rule in the panel header, left of the window buttons."""
    h, w = canvas.shape[:2]
    x0, y0, x1, y1 = PANEL
    em = emblem_mask(w, h, x0 + 66, 191, 10, 1)
    S.over(canvas, S.paint(S.dilate(em, 1.0), INK))
    S.over(canvas, gold_material(em, 180, 202, sigma=0.6))
    xs = np.arange(w, dtype=np.float32)
    taper = np.clip(1.0 - (xs - (x0 + 86)) / 520.0, 0, 1) * (xs >= x0 + 86)
    line = np.zeros((h, w), np.float32)
    line[190:192, :] = 1.0
    S.over(canvas, S.paint(line * taper[None, :] * 0.75, GOLD_MID))


def draw_browser_bed(canvas):
    """The framed hollow that the page covers; seen only while the page is away."""
    h, w = canvas.shape[:2]
    bx0, by0, bx1, by1 = BROWSER
    # frame: dark groove, gold band, dark inner lip
    def band(off, width):
        o = S.rect_mask(w, h, bx0 - off, by0 - off, bx1 - bx0 + 2 * off, by1 - by0 + 2 * off)
        i = S.rect_mask(w, h, bx0 - off + width, by0 - off + width,
                        bx1 - bx0 + 2 * (off - width), by1 - by0 + 2 * (off - width))
        return np.clip(o - i, 0, 1)
    S.over(canvas, S.paint(band(7, 2), INK))
    S.over(canvas, gold_material(band(5, 3), by0 - 6, by1 + 6, sigma=0.9, strength=7.0))
    S.over(canvas, S.paint(band(2, 2), INK))
    # hollow: deep indigo with a faint crescent watermark
    bed = S.vgrad(w, h, [(0.0, (20, 21, 44)), (1.0, (10, 11, 26))], by0, by1).copy()
    glowc = S.radial(w, h, (bx0 + bx1) / 2, 380, 330, 190, 1.5)
    bed += glowc[..., None] * S.rgb((30, 28, 56))
    mask = np.zeros((h, w), np.float32)
    mask[by0:by1, bx0:bx1] = 1.0
    S.over(canvas, S.paint(mask, np.clip(bed, 0, 1)))
    em = emblem_mask(w, h, (bx0 + bx1) / 2, 370, 62, 2)
    S.over(canvas, S.paint(em * 0.16, GOLD))


def draw_button_bed(canvas):
    """Jewels between the login buttons on the band above the page."""
    h, w = canvas.shape[:2]
    gaps = [(484, 513), (654, 683), (824, 853)]

    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        for a, b in gaps:
            diamond(ctx, (a + b) / 2.0, 240, 5, 8)
            ctx.fill()
        ctx.set_line_width(1.2)
        for a, b in gaps:
            ctx.move_to(a + 3, 240)
            ctx.line_to(b - 3, 240)
            ctx.stroke()
    m = S.cairo_mask(w, h, d)
    S.over(canvas, S.paint(S.dilate(m, 1.0), INK))
    S.over(canvas, gold_material(m, 230, 250, sigma=0.7))


def draw_outer_frame(canvas):
    h, w = canvas.shape[:2]
    x0, y0, x1, y1 = OUTER
    outer = S.rect_mask(w, h, x0, y0, x1 - x0, y1 - y0, r=14)
    ring = np.clip(outer - S.rect_mask(w, h, x0 + 3, y0 + 3, x1 - x0 - 6, y1 - y0 - 6, r=11), 0, 1)
    S.over(canvas, gold_material(ring, y0, y1, sigma=1.0, strength=8.0))
    inner = np.clip(S.rect_mask(w, h, x0 + 3, y0 + 3, x1 - x0 - 6, y1 - y0 - 6, r=11)
                    - S.rect_mask(w, h, x0 + 5, y0 + 5, x1 - x0 - 10, y1 - y0 - 10, r=9), 0, 1)
    S.over(canvas, S.paint(inner, INK))
    for cxp, cyp, fx, fy in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        om = corner_ornament_mask(w, h, cxp + fx * 2, cyp + fy * 2, 60, fx, fy)
        S.over(canvas, S.paint(S.dilate(om, 1.4), (18, 10, 6)))
        S.over(canvas, gold_material(om, cyp - 50, cyp + 50, sigma=0.8))
    return outer


def emblem_path(ctx, cx, cy, r, level=2):
    """Crescent moon cradling a castle: the game's emblem (watermark, logo, icon).

    level 0: crescent and star only (tiny sizes); 1: with a simple castle; 2: full.
    """
    ctx.set_fill_rule(S.cairo.FILL_RULE_EVEN_ODD)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.new_sub_path()
    if level == 0:
        ctx.arc(cx + r * 0.42, cy - r * 0.26, r * 0.76, 0, 2 * math.pi)
    else:
        ctx.arc(cx + r * 0.36, cy - r * 0.22, r * 0.84, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_fill_rule(S.cairo.FILL_RULE_WINDING)
    if level >= 1:
        base = cy + r * 0.58

        def tower(x, tw, top, roof):
            ctx.rectangle(x - tw / 2, top, tw, base - top)
            ctx.move_to(x - tw / 2 - r * 0.05, top + 0.5)
            ctx.line_to(x, top - roof)
            ctx.line_to(x + tw / 2 + r * 0.05, top + 0.5)
            ctx.close_path()
        tower(cx + r * 0.30, r * 0.24, cy - r * 0.12, r * 0.40)
        if level >= 2:
            tower(cx + r * 0.04, r * 0.16, cy + r * 0.16, r * 0.24)
            tower(cx + r * 0.56, r * 0.16, cy + r * 0.14, r * 0.24)
            ctx.rectangle(cx - r * 0.04, cy + r * 0.3, r * 0.68, base - cy - r * 0.3)
        ctx.fill()
        if level >= 2:
            # gate and windows cut out again
            ctx.set_operator(S.cairo.OPERATOR_CLEAR)
            ctx.rectangle(cx + r * 0.26, cy + r * 0.4, r * 0.08, r * 0.18)
            ctx.rectangle(cx + r * 0.285, cy + r * 0.02, r * 0.03, r * 0.1)
            ctx.fill()
            ctx.set_operator(S.cairo.OPERATOR_OVER)
    star(ctx, cx + r * 0.74, cy - r * 0.62, r * (0.2 if level == 0 else 0.16))
    ctx.fill()


def emblem_mask(w, h, cx, cy, r, level=2):
    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        emblem_path(ctx, cx, cy, r, level)
    return S.cairo_mask(w, h, d)


def cairo_even_odd():
    import cairo
    return cairo.FILL_RULE_EVEN_ODD


def star(ctx, x, y, r, points=4):
    for i in range(points * 2):
        a = -math.pi / 2 + i * math.pi / points
        rr = r if i % 2 == 0 else r * 0.32
        px, py = x + rr * math.cos(a), y + rr * math.sin(a)
        if i == 0:
            ctx.move_to(px, py)
        else:
            ctx.line_to(px, py)
    ctx.close_path()


def make_170():
    w, h = W170, H170
    x0, y0, x1, y1 = OUTER
    scene = S.empty(w, h)
    scene[..., :3] = draw_sky(w, h)
    scene[..., 3] = 1.0
    draw_stars(scene, 3)
    draw_moon(scene)
    draw_clouds(scene, 21)
    draw_mountains(scene)
    draw_castle(scene)
    draw_fog(scene, 61)
    draw_trees(scene, 71)
    draw_title(scene)
    draw_panel(scene)
    draw_header_ornament(scene)
    draw_button_bed(scene)
    draw_browser_bed(scene)
    body = draw_outer_frame(scene)
    # clip to the artwork body and add the soft shadow around it
    art = scene * body[..., None]
    shadow = np.clip(S.blur(S.shift(body, 0, 4), 6.0) * 1.05, 0, 1) * 0.6
    out = S.paint(shadow, (0, 0, 0))
    S.over(out, art)
    return out, scene


# ------------------------------------------------------------------ buttons of the login window

def plate_mask(w, h, inset=1.0, chamfer=6.0):
    return S.rect_mask(w, h, inset, inset, w - 2 * inset, h - 2 * inset, chamfer=chamfer)


def plate(canvas, hover, chamfer=6.0, warm=0.0, k=1):
    """A slate plate with a gold rim, filling the picture; hover is lit and warm. k is the
    scale of the picture to its size on an unscaled screen (2 for art at twice the size)."""
    h, w = canvas.shape[:2]
    outer = plate_mask(w, h, 0.5 * k, chamfer * k)
    inner = plate_mask(w, h, (2.5 if h > 20 * k else 1.5) * k, max(1.0, chamfer - 1.5) * k)
    # dark contact edge
    S.over(canvas, S.paint(np.clip(S.dilate(outer, 1.0 * k), 0, 1) * 0.8, INK))
    if hover:
        stops = [(0.0, (98, 96, 150)), (0.5, (58, 54, 104)), (1.0, (40, 30, 62))]
    else:
        stops = [(0.0, (60, 63, 108)), (0.5, (34, 36, 72)), (1.0, (20, 21, 46))]
    fill = S.vgrad(w, h, stops).copy()
    if hover or warm:
        ember = S.radial(w, h, w / 2.0, h * 1.05, w * 0.55, h * 0.95, 1.3)
        fill += ember[..., None] * S.rgb((150, 82, 30)) * (1.0 if hover else warm)
    S.over(canvas, S.paint(outer, np.clip(fill, 0, 1)))
    # top sheen
    sheen = np.zeros((h, w), np.float32)
    top = int(round(2.5 if h > 20 * k else 1.5)) * k
    sheen[top:top + k, :] = 0.35 if hover else 0.18
    S.over(canvas, S.paint(sheen * inner, (255, 255, 255)))
    rim = np.clip(outer - inner, 0, 1)
    S.over(canvas, gold_material(rim, 0, h, sigma=0.7 * k, strength=6.0))
    if hover:
        S.add(canvas, S.paint(np.clip(S.blur(rim, 1.5 * k) * 1.2, 0, 1) * 0.25, (255, 200, 120)))
    return inner


def caption(canvas, text, face, size, hover, cy=None, tracking=0.0, plain=False, k=1):
    h, w = canvas.shape[:2]
    cy = h / 2.0 if cy is None else cy
    m = S.text_mask(w, h, text, face, size * k, w / 2.0, cy, tracking * k)
    ys = np.nonzero(m.max(axis=1) > 0.05)[0]
    y0, y1 = ys[0], ys[-1] + 1
    if hover:
        S.add(canvas, S.with_alpha(glow(m, 2.5 * k, (255, 150, 50), 2.0), 0.55))
    S.over(canvas, S.paint(np.clip(S.blur(S.shift(m, 0, k), 0.8 * k) * 1.5, 0, 1) * 0.9, INK))
    if hover:
        col = S.vgrad(w, h, [(0.0, (255, 255, 240)), (0.6, (255, 234, 170)), (1.0, (250, 200, 110))], y0, y1)
        S.over(canvas, S.paint(m, col))
    elif plain:
        col = S.vgrad(w, h, [(0.0, (250, 230, 170)), (1.0, (214, 168, 88))], y0, y1)
        S.over(canvas, S.paint(m, col))
    else:
        S.over(canvas, gold_material(m, y0, y1, sigma=0.6 * k, strength=4.0))
    return m


def login_button(backdrop, text, hover, k=1):
    c = backdrop.copy()
    h, w = c.shape[:2]
    plate(c, hover, k=k)
    caption(c, text, S.FONT_CJK_SERIF, 17, hover, cy=h / 2.0 - 0.5 * k, tracking=2, k=k)
    # small jewels at both ends of the plate

    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        diamond(ctx, 14 * k, h / 2.0, 3.5 * k, 4.5 * k)
        diamond(ctx, w - 14 * k, h / 2.0, 3.5 * k, 4.5 * k)
        ctx.fill()
    jm = S.cairo_mask(w, h, d)
    if hover:
        S.add(c, S.paint(np.clip(S.blur(jm, 2.0 * k) * 2, 0, 1) * 0.5, (255, 160, 60)))
    S.over(c, gold_material(jm, h / 2 - 5 * k, h / 2 + 5 * k, sigma=0.5 * k))
    return c


# ------------------------------------------------------------------ window-button symbols

def symbol_mask(w, h, kind, cx, cy, s=5.0, lw=1.8, k=1):
    """The symbol; s and lw are already scaled by k, the other lengths are scaled here."""
    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.set_line_width(lw)
        ctx.set_line_cap(0)
        ctx.set_line_join(0)
        if kind == "close":
            ctx.set_line_cap(1)
            ctx.move_to(cx - s, cy - s)
            ctx.line_to(cx + s, cy + s)
            ctx.move_to(cx + s, cy - s)
            ctx.line_to(cx - s, cy + s)
            ctx.stroke()
        elif kind == "min":
            ctx.rectangle(cx - s, cy + s * 0.55, 2 * s, lw)
            ctx.fill()
        elif kind == "max":
            ctx.rectangle(cx - s + lw / 2, cy - s + lw / 2, 2 * s - lw, 2 * s - lw)
            ctx.stroke()
            ctx.rectangle(cx - s, cy - s, 2 * s, lw + 0.8 * k)
            ctx.fill()
        elif kind == "restore":
            o = round(s / k * 0.5) * k
            fw = 2 * s - o
            # back window, up and to the right, only its visible part
            bx, by = cx - s + o, cy - s
            ctx.move_to(bx + lw / 2, by + o - 0.2 * k)
            ctx.line_to(bx + lw / 2, by + lw / 2)
            ctx.line_to(bx + fw - lw / 2, by + lw / 2)
            ctx.line_to(bx + fw - lw / 2, by + fw - lw / 2)
            ctx.line_to(bx + fw - o + 0.2 * k, by + fw - lw / 2)
            ctx.stroke()
            # front window, down and to the left, with a thick top edge
            fx, fy = cx - s, cy - s + o
            ctx.rectangle(fx + lw / 2, fy + lw / 2, fw - lw, fw - lw)
            ctx.stroke()
            ctx.rectangle(fx, fy, fw, lw + 0.8 * k)
            ctx.fill()
        elif kind == "tray":
            ctx.set_line_cap(1)
            ctx.move_to(cx, cy - s)
            ctx.line_to(cx, cy + s * 0.35)
            ctx.stroke()
            ctx.move_to(cx - s * 0.75, cy - s * 0.25)
            ctx.line_to(cx, cy + s * 0.5)
            ctx.line_to(cx + s * 0.75, cy - s * 0.25)
            ctx.stroke()
            ctx.rectangle(cx - s, cy + s * 0.85, 2 * s, lw)
            ctx.fill()
    return S.cairo_mask(w, h, d)


def window_button(backdrop, kind, hover, cy=None, s=5.0, lw=1.8, danger=False, framed=False,
                  k=1):
    """Symbol button; the hover picture lights a glowing plate under the symbol. k is the
    scale of the picture to its size on an unscaled screen; cy, s and lw are given unscaled."""
    c = backdrop.copy()
    h, w = c.shape[:2]
    cy = h / 2.0 if cy is None else cy * k
    s, lw = s * k, lw * k
    cx = w / 2.0
    pad = 2.0 * k
    ph = min(h - 2 * pad, 2 * s + 10 * k)
    py = cy - ph / 2.0
    pm = S.rect_mask(w, h, pad, py, w - 2 * pad, ph, r=3.0 * k)
    ring = np.clip(pm - S.rect_mask(w, h, pad + k, py + k, w - 2 * pad - 2 * k, ph - 2 * k,
                                    r=2.0 * k), 0, 1)
    if hover:
        if danger:
            stops = [(0.0, (196, 70, 52)), (0.55, (140, 30, 28)), (1.0, (92, 16, 20))]
        else:
            stops = [(0.0, (118, 112, 170)), (0.55, (70, 62, 118)), (1.0, (66, 40, 50))]
        fill = S.vgrad(w, h, stops, py, py + ph).copy()
        ember = S.radial(w, h, cx, py + ph, w * 0.6, ph * 0.8, 1.2)
        fill += ember[..., None] * S.rgb((150, 80, 20))
        S.over(c, S.paint(S.dilate(pm, 1.0 * k) * 0.7, INK))
        S.over(c, S.paint(pm, np.clip(fill, 0, 1)))
        S.over(c, gold_material(ring, py, py + ph, sigma=0.5 * k))
    elif framed:
        S.over(c, S.paint(pm * 0.55, INK))
        S.over(c, S.paint(ring * 0.8, GOLD_DK))
    m = symbol_mask(w, h, kind, cx, cy, s, lw, k)
    S.over(c, S.paint(np.clip(S.blur(S.shift(m, 0, k), 0.7 * k) * 1.6, 0, 1) * 0.9, INK))
    if hover:
        S.add(c, S.with_alpha(glow(m, 2.0 * k, (255, 190, 90), 2.0), 0.6))
        S.over(c, S.paint(m, (255, 250, 232)))
    else:
        S.over(c, S.paint(m, GOLD))
    return c


# ------------------------------------------------------------------ title bars and borders

BAR_W, BAR_H = 1500, 27


def title_bar(seed, warm_left=True):
    w, h = BAR_W, BAR_H
    rows = [(0.0, (96, 92, 140)), (0.04, (70, 70, 120)), (0.1, (54, 56, 100)),
            (0.55, (34, 36, 72)), (0.86, (22, 23, 50)), (0.87, (22, 23, 50)), (1.0, (22, 23, 50))]
    col = S.vgrad(w, h, rows).copy()
    # brushed texture: long horizontal streaks that survive stretching
    n = S.fbm(w, h, seed, cells=3, octaves=4, aspect=12.0)
    col *= (0.97 + 0.06 * n[..., None])
    if warm_left:
        glowm = S.radial(w, h, 60, 13, 420, 40, 1.4)
        col += glowm[..., None] * S.rgb((60, 34, 16))
    c = S.empty(w, h)
    c[..., :3] = np.clip(col, 0, 1)
    c[..., 3] = 1.0
    # gold edge along the bottom and a dark line under it
    edge = [(23, (120, 80, 30)), (24, (236, 196, 112)), (25, (170, 120, 48)), (26, (10, 10, 24))]
    for y, cc in edge:
        c[y, :, :3] = S.rgb(cc)
    c[0, :, :3] = S.rgb((110, 96, 120))
    return c


def bar_profile(bar):
    """The column of the bar at its plain right end, for backdrops of the buttons."""
    return bar[:, -300:, :].mean(axis=1)


def bar_backdrop(bar, w, h, top, rows=None):
    prof = bar_profile(bar)
    out = S.empty(w, h)
    for y in range(h):
        src = top + y if rows is None else rows[y]
        src = min(max(int(src), 0), prof.shape[0] - 1)
        out[y, :, :] = prof[src]
    return out


def logo_backdrop(bar):
    """The bar under the logo: shown at (5, 2) with 23 px of height, the bar stretched."""
    out = S.empty(25, 25)
    for y in range(25):
        src = min(int(2 + (y + 0.5) * 23.0 / 25.0), bar.shape[0] - 1)
        out[y, :, :] = bar[src, 5:30, :]
    return out


def border_v():
    w, h = 3, 359
    c = S.solid(w, h, (0, 0, 0))
    cols = [(126, 84, 32), (232, 192, 108), (126, 84, 32)]
    shade = np.linspace(1.04, 0.9, h, dtype=np.float32)
    for x, cc in enumerate(cols):
        c[:, x, :3] = np.clip(S.rgb(cc)[None, :] * shade[:, None], 0, 1)
    return c


def border_h():
    w, h = 469, 4
    c = S.solid(w, h, (0, 0, 0))
    rows = [(126, 84, 32), (236, 196, 112), (170, 120, 48), (60, 38, 14)]
    for y, cc in enumerate(rows):
        c[y, :, :3] = S.rgb(cc)
    return c


# ------------------------------------------------------------------ link buttons of the game window

def link_button(backdrop, text, hover, k=1):
    c = backdrop.copy()
    h, w = c.shape[:2]
    plate(c, hover, chamfer=3.0, k=k)
    caption(c, text, S.FONT_CJK_SANS, 12, hover, cy=h / 2.0 - 0.5 * k, tracking=1, plain=True,
            k=k)
    return c


def doubled(backdrop):
    """A backdrop at twice its size, smoothly scaled as the screen scales the picture that it
    was cut from, for art drawn at twice the size."""
    h, w = backdrop.shape[:2]
    im = S.to_image(backdrop).resize((2 * w, 2 * h), Image.BILINEAR)
    return S.from_image(im)


# ------------------------------------------------------------------ logo, icon, guide

def medallion(size, level, rim_frac=0.085, bg=None, pad=0.0):
    """Round emblem medallion; transparent around it unless bg is given."""
    w = h = size
    c = S.empty(w, h) if bg is None else bg.copy()
    cx = cy = size / 2.0
    r = size / 2.0 - pad
    disc = S.rect_mask(w, h, cx - r, cy - r, 2 * r, 2 * r, r=r)
    rim_w = max(1.2, size * rim_frac)
    inner = S.rect_mask(w, h, cx - r + rim_w, cy - r + rim_w, 2 * (r - rim_w), 2 * (r - rim_w), r=r - rim_w)
    # drop shadow only for the transparent icon
    if bg is None and size >= 32:
        S.over(c, S.paint(np.clip(S.blur(S.shift(disc, 0, max(1, size // 64)), size / 64.0) * 1.2, 0, 1) * 0.5, INK))
    fill = S.vgrad(w, h, [(0.0, (58, 60, 112)), (0.6, (26, 27, 58)), (1.0, (14, 14, 34))], cy - r, cy + r).copy()
    glowm = S.radial(w, h, cx - r * 0.2, cy - r * 0.3, r * 1.2, r * 1.2, 1.5)
    fill += glowm[..., None] * S.rgb((40, 42, 80))
    S.over(c, S.paint(disc, np.clip(fill, 0, 1)))
    ring = np.clip(disc - inner, 0, 1)
    S.over(c, gold_material(ring, cy - r, cy + r, sigma=max(0.5, size / 90.0), strength=6.0))
    if size >= 48:
        # engraved inner line and studs on the rim
        r2 = r - rim_w - size * 0.035
        line = np.clip(S.rect_mask(w, h, cx - r2, cy - r2, 2 * r2, 2 * r2, r=r2)
                       - S.rect_mask(w, h, cx - r2 + size / 128.0, cy - r2 + size / 128.0,
                                     2 * r2 - size / 64.0, 2 * r2 - size / 64.0, r=r2 - size / 128.0), 0, 1)
        S.over(c, S.paint(line * 0.8, GOLD_MID))

        def studs(ctx):
            ctx.set_source_rgba(1, 1, 1, 1)
            for k in range(8):
                a = k * math.pi / 4
                rr = r - rim_w / 2.0
                diamond(ctx, cx + rr * math.cos(a), cy + rr * math.sin(a), rim_w * 0.32, rim_w * 0.32)
            ctx.fill()
        sm = S.cairo_mask(w, h, studs)
        S.over(c, S.paint(S.dilate(sm, max(1.0, size / 128.0)) * 0.7, GOLD_DK))
        S.over(c, S.paint(sm, GOLD_HI))
    er = (r - rim_w) * (0.66 if level > 0 else 0.72)
    ex = cx - er * 0.12
    em = emblem_mask(w, h, ex, cy + er * 0.02, er, level)
    if size >= 48:
        S.add(c, S.with_alpha(glow(em, size / 40.0, (255, 170, 70), 1.5), 0.5))
    S.over(c, S.paint(np.clip(S.blur(S.shift(em, 0, max(1, size // 80)), max(0.5, size / 120.0)) * 1.5, 0, 1) * 0.8, INK))
    S.over(c, gold_material(em, cy - er, cy + er, sigma=max(0.5, size / 110.0), strength=5.0))
    return c


def guide_picture(hover):
    w, h = 134, 48
    c = S.solid(w, h, INK)
    plate(c, hover, chamfer=7.0)
    # emblem at the left, caption at the right
    em = emblem_mask(w, h, 26, 24, 13, 2)
    if hover:
        S.add(c, S.with_alpha(glow(em, 3.0, (255, 160, 60), 2.0), 0.5))
    S.over(c, gold_material(em, 10, 38, sigma=0.6))
    sub = c[:, 40:, :].copy()
    caption(sub, "游戏指南", S.FONT_CJK_SERIF, 18, hover, cy=h / 2.0 - 1, tracking=1)
    c[:, 40:, :] = sub
    return c


# ------------------------------------------------------------------ main

def out_path(*parts):
    return os.path.join(RES, *parts)


def make_all():
    made = {}
    pic, scene = make_170()
    made[170] = ("rgba", pic)
    # 183: the key colour, the login window's see-through background
    made[183] = ("key", Image.new("RGB", (29, 30), S.KEY))
    # login window buttons: drawn on the backdrop they stand on
    flat = pic.copy()
    for (n_id, h_id), (l, t, r, b) in LOGIN_BUTTONS.items():
        back = S.crop(flat, l, t, r - l, b - t)
        back[..., 3] = 1.0
        if n_id in LOGIN_CAPTIONS:
            made[n_id] = ("rgb", login_button(back, LOGIN_CAPTIONS[n_id], False))
            made[h_id] = ("rgb", login_button(back, LOGIN_CAPTIONS[n_id], True))
            # the captioned buttons also at twice the size, for scaled screens
            back2 = doubled(back)
            made["%d@2x" % n_id] = ("rgb", login_button(back2, LOGIN_CAPTIONS[n_id], False, k=2))
            made["%d@2x" % h_id] = ("rgb", login_button(back2, LOGIN_CAPTIONS[n_id], True, k=2))
        else:
            kind = "close" if n_id == 188 else "min"
            made[n_id] = ("rgb", window_button(back, kind, False, s=4.0, lw=1.6, danger=kind == "close", framed=True))
            made[h_id] = ("rgb", window_button(back, kind, True, s=4.0, lw=1.6, danger=kind == "close", framed=True))
            back2 = doubled(back)
            for i, hover in ((n_id, False), (h_id, True)):
                made["%d@2x" % i] = ("rgb", window_button(back2, kind, hover, s=4.0, lw=1.6, danger=kind == "close",
                                                         framed=True, k=2))
    # game window
    bar = title_bar(91, warm_left=True)
    made[219] = ("rgb", bar)
    wb = {(184, 185): ("tray", 27), (186, 187): ("close", 28), (205, 206): ("restore", 27),
          (207, 208): ("min", 28), (209, 210): ("max", 27)}
    for (n_id, h_id), (kind, bw) in wb.items():
        back = bar_backdrop(bar, bw, 27, 1)
        made[n_id] = ("rgb", window_button(back, kind, False, cy=12.5, s=5.5, danger=kind == "close"))
        made[h_id] = ("rgb", window_button(back, kind, True, cy=12.5, s=5.5, danger=kind == "close"))
        back2 = doubled(back)
        for i, hover in ((n_id, False), (h_id, True)):
            made["%d@2x" % i] = ("rgb", window_button(back2, kind, hover, cy=12.5, s=5.5, danger=kind == "close",
                                                     k=2))
    links = {(213, 214): "充值", (211, 212): "官网", (202, 203): "论坛", (215, 216): "客服", (217, 218): "设置"}
    for (n_id, h_id), text in links.items():
        back = bar_backdrop(bar, 38, 18, 5)
        made[n_id] = ("rgb", link_button(back, text, False))
        made[h_id] = ("rgb", link_button(back, text, True))
        back2 = doubled(back)
        made["%d@2x" % n_id] = ("rgb", link_button(back2, text, False, k=2))
        made["%d@2x" % h_id] = ("rgb", link_button(back2, text, True, k=2))
    # logo: drawn on the bar rows that it covers (it is shown 23 px high from row 2)
    made[204] = ("rgb", medallion(25, 0, rim_frac=0.07, bg=logo_backdrop(bar), pad=0.3))
    # social login window
    sbar = title_bar(92, warm_left=True)
    made[221] = ("rgb", sbar)
    made[222] = ("rgb", border_v())
    made[223] = ("rgb", border_h())
    back = bar_backdrop(sbar, 27, 27, 0)
    made[224] = ("rgb", window_button(back, "close", False, cy=12.5, s=5.5, danger=True))
    made[225] = ("rgb", window_button(back, "close", True, cy=12.5, s=5.5, danger=True))
    back2 = doubled(back)
    made["224@2x"] = ("rgb", window_button(back2, "close", False, cy=12.5, s=5.5, danger=True, k=2))
    made["225@2x"] = ("rgb", window_button(back2, "close", True, cy=12.5, s=5.5, danger=True, k=2))
    # game-guide pictures
    for n_id, h_id in ((196, 197), (226, 227)):
        made[n_id] = ("rgb", guide_picture(False))
        made[h_id] = ("rgb", guide_picture(True))
    return made


def make_icons():
    icons = {256: medallion(256, 2)}
    for size, level in ((16, 0), (24, 0), (32, 1), (48, 2), (64, 2), (128, 2)):
        icons[size] = medallion(size, level, rim_frac=0.1 if size < 32 else 0.085)
    return icons


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.parse_args()
    for d in ("png", "bmp", "icon"):
        os.makedirs(out_path(d), exist_ok=True)
    made = make_all()
    for n, (kind, data) in sorted(made.items(), key=lambda item: str(item[0])):
        p = out_path("png", "%s.png" % n)
        if kind == "rgba":
            S.save_rgba(data, p)
        elif kind == "key":
            data.save(p, optimize=True)
        else:
            S.save_rgb(data, p)
    # 220: the key colour as a 24-bit bitmap resource
    Image.new("RGB", (29, 30), S.KEY).save(out_path("bmp", "220.bmp"))
    for size, layer in make_icons().items():
        name = "151.png" if size == 256 else "151-%d.png" % size
        S.save_rgba(layer, out_path("icon", name))


if __name__ == "__main__":
    main()
