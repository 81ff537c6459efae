"""Drawing helpers for the skin generator.

Every layer is a numpy float32 array of shape (h, w, 4) holding premultiplied
RGBA in 0..1.  Masks are float32 arrays of shape (h, w) in 0..1.  Nothing here
reads the clock or an unseeded random source, so the output is reproducible.
"""

import math

import cairo
import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_DIR_URW = "/usr/share/fonts/opentype/urw-base35/"
FONT_DIR_NOTO = "/usr/share/fonts/opentype/noto/"

# (file, face index in a collection)
FONT_TITLE = (FONT_DIR_URW + "P052-Bold.otf", 0)
FONT_LATIN = (FONT_DIR_URW + "P052-Bold.otf", 0)
FONT_CJK_SERIF = (FONT_DIR_NOTO + "NotoSerifCJK-Bold.ttc", 2)   # SC face
FONT_CJK_SANS = (FONT_DIR_NOTO + "NotoSansCJK-Bold.ttc", 2)     # SC face

KEY = (255, 128, 255)


def rgb(c):
    """0..255 triple to a float array."""
    return np.array(c, np.float32) / 255.0


# ---------------------------------------------------------------- layers

def empty(w, h):
    return np.zeros((h, w, 4), np.float32)


def solid(w, h, color, alpha=1.0):
    out = np.empty((h, w, 4), np.float32)
    out[..., :3] = rgb(color) * alpha
    out[..., 3] = alpha
    return out


def paint(mask, color):
    """Premultiplied layer of one colour (or an (h, w, 3) colour field) through a mask."""
    mask = np.asarray(mask, np.float32)
    col = np.asarray(color, np.float32)
    if col.ndim == 1:
        col = col / 255.0 if col.max() > 1.0 else col
    out = np.empty(mask.shape + (4,), np.float32)
    out[..., :3] = col * mask[..., None]
    out[..., 3] = mask
    return out


def over(dst, src, x=0, y=0):
    """Composite src over dst in place, src placed with its top-left at (x, y)."""
    h, w = src.shape[:2]
    H, W = dst.shape[:2]
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, W), min(y + h, H)
    if x0 >= x1 or y0 >= y1:
        return dst
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    d = dst[y0:y1, x0:x1]
    d *= (1.0 - s[..., 3:4])
    d += s
    return dst


def add(dst, src, x=0, y=0):
    """Additive light (colour only, alpha kept), for glows on opaque pictures."""
    h, w = src.shape[:2]
    d = dst[y:y + h, x:x + w]
    d[..., :3] += src[..., :3]
    np.clip(d, 0.0, 1.0, out=d)
    return dst


def screen(dst, src):
    d = dst
    d[..., :3] = 1.0 - (1.0 - d[..., :3]) * (1.0 - src[..., :3])
    return dst


def with_alpha(layer, k):
    return layer * np.float32(k)


def to_image(layer, mode="RGBA"):
    a = layer[..., 3:4]
    col = np.where(a > 1e-6, layer[..., :3] / np.maximum(a, 1e-6), 0.0)
    if mode == "RGB":
        arr = np.clip(layer[..., :3] + (1.0 - a) * 0.0, 0, 1)   # opaque pictures: flatten on black
        arr = np.round(arr * 255.0).astype(np.uint8)
        return Image.fromarray(arr, "RGB")
    arr = np.concatenate([col, a], axis=2)
    arr = np.round(np.clip(arr, 0, 1) * 255.0).astype(np.uint8)
    arr[arr[..., 3] == 0] = 0
    return Image.fromarray(arr, "RGBA")


def from_image(im):
    im = im.convert("RGBA")
    arr = np.asarray(im, np.float32) / 255.0
    out = arr.copy()
    out[..., :3] *= arr[..., 3:4]
    return out


def crop(layer, x, y, w, h):
    return layer[y:y + h, x:x + w].copy()


# ---------------------------------------------------------------- filters

def _box1d(a, r, axis):
    if r <= 0:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur(a, sigma):
    """Approximate gaussian blur (three box passes) over the first two axes."""
    if sigma <= 0:
        return a.copy()
    # box radius for three passes giving the requested sigma
    r = max(1, int(round((math.sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)))
    out = a.astype(np.float32)
    for _ in range(3):
        out = _box1d(out, r, 0)
        out = _box1d(out, r, 1)
    return out


def shift(a, dx, dy):
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    xs0, xs1 = max(0, -dx), min(w, w - dx)
    ys0, ys1 = max(0, -dy), min(h, h - dy)
    out[ys0 + dy:ys1 + dy, xs0 + dx:xs1 + dx] = a[ys0:ys1, xs0:xs1]
    return out


def dilate(mask, r):
    """Soft dilation: blur then re-threshold."""
    b = blur(mask, r * 0.6)
    return np.clip(b * 3.0, 0, 1)


def bevel(mask, sigma=2.0, light=(-0.6, -0.8), strength=4.0):
    """Height-field shading of a mask: returns (highlight, shade) masks in 0..1."""
    hgt = blur(mask, sigma)
    gy, gx = np.gradient(hgt)
    lx, ly = light
    d = -(gx * lx + gy * ly) * strength * sigma
    hi = np.clip(d, 0, 1) * mask
    sh = np.clip(-d, 0, 1) * mask
    return hi.astype(np.float32), sh.astype(np.float32)


# ---------------------------------------------------------------- gradients and noise

def vgrad(w, h, stops, y0=0, y1=None):
    """Vertical gradient, stops = [(t, (r, g, b)), ...] with t in 0..1 over y0..y1."""
    if y1 is None:
        y1 = h
    ys = (np.arange(h, dtype=np.float32) + 0.5 - y0) / max(1e-6, (y1 - y0))
    ts = np.array([s[0] for s in stops], np.float32)
    cols = np.array([s[1] for s in stops], np.float32) / 255.0
    col = np.stack([np.interp(ys, ts, cols[:, i]) for i in range(3)], axis=1)
    return np.broadcast_to(col[:, None, :], (h, w, 3)).astype(np.float32)


def hgrad(w, h, stops, x0=0, x1=None):
    if x1 is None:
        x1 = w
    xs = (np.arange(w, dtype=np.float32) + 0.5 - x0) / max(1e-6, (x1 - x0))
    ts = np.array([s[0] for s in stops], np.float32)
    cols = np.array([s[1] for s in stops], np.float32) / 255.0
    col = np.stack([np.interp(xs, ts, cols[:, i]) for i in range(3)], axis=1)
    return np.broadcast_to(col[None, :, :], (h, w, 3)).astype(np.float32)


def radial(w, h, cx, cy, rx, ry=None, power=1.0):
    """1 at the centre falling to 0 at the radius."""
    if ry is None:
        ry = rx
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt(((xx + 0.5 - cx) / rx) ** 2 + ((yy + 0.5 - cy) / ry) ** 2)
    return np.clip(1.0 - d, 0, 1) ** power


def fbm(w, h, seed, cells=4, octaves=5, persistence=0.5, aspect=1.0):
    """Fractal value noise in 0..1, made by bicubic upscaling of seeded random grids."""
    rng = np.random.default_rng(seed)
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    cw = cells
    for _ in range(octaves):
        gw = max(2, int(cw)) + 3
        gh = max(2, int(cw * h / w * aspect)) + 3
        grid = rng.random((gh, gw)).astype(np.float32)
        im = Image.fromarray(grid, "F")
        # sample the inner part of the grid so that borders do not clamp
        big = im.transform((w, h), Image.Transform.EXTENT,
                           (1.5, 1.5, gw - 1.5, gh - 1.5), Image.Resampling.BICUBIC)
        total += np.asarray(big, np.float32) * amp
        norm += amp
        amp *= persistence
        cw *= 2
    total /= norm
    lo, hi = np.percentile(total, 1), np.percentile(total, 99)
    return np.clip((total - lo) / max(1e-6, hi - lo), 0, 1)


def ridge1d(w, seed, cells=6, octaves=5, persistence=0.5):
    """A 1D fractal line in 0..1 (mountain ridges)."""
    n = fbm(w, 8, seed, cells=cells, octaves=octaves, persistence=persistence)
    return n[4]


# ---------------------------------------------------------------- cairo

def cairo_layer(w, h, draw, scale=1.0):
    """Run draw(ctx) on a transparent ARGB32 surface and return a premultiplied layer."""
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    ctx.set_antialias(cairo.ANTIALIAS_GOOD)
    if scale != 1.0:
        ctx.scale(scale, scale)
    draw(ctx)
    surf.flush()
    buf = np.frombuffer(surf.get_data(), np.uint8).reshape(h, surf.get_stride() // 4, 4)[:, :w]
    bgra = buf.astype(np.float32) / 255.0
    out = np.empty((h, w, 4), np.float32)
    out[..., 0] = bgra[..., 2]
    out[..., 1] = bgra[..., 1]
    out[..., 2] = bgra[..., 0]
    out[..., 3] = bgra[..., 3]
    return out


def cairo_mask(w, h, draw, scale=1.0):
    """Alpha of a cairo drawing (draw with any opaque source)."""
    return cairo_layer(w, h, draw, scale)[..., 3].copy()


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def cut_rect(ctx, x, y, w, h, c):
    """Rectangle with chamfered corners."""
    ctx.move_to(x + c, y)
    ctx.line_to(x + w - c, y)
    ctx.line_to(x + w, y + c)
    ctx.line_to(x + w, y + h - c)
    ctx.line_to(x + w - c, y + h)
    ctx.line_to(x + c, y + h)
    ctx.line_to(x, y + h - c)
    ctx.line_to(x, y + c)
    ctx.close_path()


def rect_mask(w, h, x, y, rw, rh, r=0.0, chamfer=0.0):
    def d(ctx):
        ctx.set_source_rgba(1, 1, 1, 1)
        if chamfer:
            cut_rect(ctx, x, y, rw, rh, chamfer)
        elif r:
            rounded_rect(ctx, x, y, rw, rh, r)
        else:
            ctx.rectangle(x, y, rw, rh)
        ctx.fill()
    return cairo_mask(w, h, d)


# ---------------------------------------------------------------- text

_font_cache = {}


def font(face, size):
    key = (face, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(face[0], size, index=face[1])
    return _font_cache[key]


def text_mask(w, h, text, face, size, cx, cy, tracking=0.0, anchor_box=True):
    """Mask of a text line centred at (cx, cy) (the ink box is centred)."""
    f = font(face, size)
    big = Image.new("L", (w * 1 + 4 * size, h + 4 * size), 0)
    d = ImageDraw.Draw(big)
    x = 2 * size
    for ch in text:
        d.text((x, 2 * size), ch, font=f, fill=255)
        x += f.getlength(ch) + tracking
    bb = big.getbbox()
    if bb is None:
        return np.zeros((h, w), np.float32)
    ink = big.crop(bb)
    out = Image.new("L", (w, h), 0)
    ox = int(round(cx - (bb[2] - bb[0]) / 2.0))
    oy = int(round(cy - (bb[3] - bb[1]) / 2.0))
    out.paste(ink, (ox, oy))
    return np.asarray(out, np.float32) / 255.0


# ---------------------------------------------------------------- saving

def _no_key(arr):
    """Nudge any pixel of the colour key so that only the key pictures carry it."""
    m = (arr[..., 0] == KEY[0]) & (arr[..., 1] == KEY[1]) & (arr[..., 2] == KEY[2])
    if m.any():
        arr[..., 2][m] = 254
    return arr


def save_rgb(layer, path):
    arr = np.round(np.clip(layer[..., :3], 0, 1) * 255.0).astype(np.uint8)
    arr = _no_key(arr.copy())
    Image.fromarray(arr, "RGB").save(path, optimize=True)


def save_rgba(layer, path):
    im = to_image(layer, "RGBA")
    arr = _no_key(np.asarray(im).copy())
    Image.fromarray(arr, "RGBA").save(path, optimize=True)


def save_image_rgb(im, path):
    arr = _no_key(np.asarray(im.convert("RGB")).copy())
    Image.fromarray(arr, "RGB").save(path, optimize=True)
