#!/usr/bin/env python3
"""Renders the built-in night-sky picture into resources/.

A starry sky with a faint band of the galaxy over three ranges of mountain
silhouettes and a still lake that mirrors them. Deterministic (fixed seed).
Needs python3-numpy and python3-pil; only run by hand:

    python3 scripts/make-night-sky.py
"""

import os

import numpy as np
from PIL import Image, ImageFilter

W, H = 2560, 1440
THUMB = (640, 360)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
rng = np.random.default_rng(20261216)

y = np.linspace(0.0, 1.0, H)[:, None]
x = np.linspace(0.0, 1.0, W)[None, :]
HORIZON = 0.70  # the lake's shore, as a fraction of the height


def smooth_noise(h, w, scale):
    """Value noise: a coarse random grid scaled up smoothly."""
    coarse = rng.random((max(2, h // scale), max(2, w // scale)))
    img = Image.fromarray((coarse * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC)
    return np.asarray(img, dtype=np.float64) / 255.0


def ridge(base, height, peaks):
    """A mountain profile, the top edge per column as a fraction of H: sharp
    crests from folded noise, with finer jagged detail on top."""
    n = W
    profile = np.zeros(n)
    amp = 1.0
    for octave in range(8):
        knots = peaks * 2 ** octave + 1
        k = rng.random(knots) * 2 - 1
        layer = np.interp(np.linspace(0, knots - 1, n), np.arange(knots), k)
        profile += (1 - np.abs(layer)) ** 2 * amp
        amp *= 0.42
    profile = (profile - profile.min()) / (profile.max() - profile.min())
    return base - profile * height


# Sky: deep blue at the top, a teal glow above the mountains.
sky_top = np.array([4, 7, 20], dtype=np.float64)
sky_mid = np.array([10, 22, 48], dtype=np.float64)
sky_low = np.array([28, 52, 78], dtype=np.float64)
t = np.clip(y / HORIZON, 0, 1)
sky = np.where(t[..., None] < 0.6,
               sky_top + (sky_mid - sky_top) * (t[..., None] / 0.6),
               sky_mid + (sky_low - sky_mid) * ((t[..., None] - 0.6) / 0.4))
sky = np.broadcast_to(sky, (H, W, 3)).copy()

# The galaxy: a soft diagonal band with dust lanes.
d = (y - (0.05 + 0.55 * x)) / 0.13
band = np.exp(-d ** 2)
clouds = smooth_noise(H, W, 48) * 0.6 + smooth_noise(H, W, 12) * 0.4
dust = np.clip(smooth_noise(H, W, 10) * 0.6 + smooth_noise(H, W, 40) * 0.4 - 0.55, 0, 1) * 1.6
glow = band * np.clip(clouds - dust * np.exp(-(d * 2.5) ** 2), 0, 1)
sky += glow[..., None] * np.array([38, 40, 52])

# Stars: many faint, a few bright with a halo, slightly tinted.
stars = np.zeros((H, W, 3))
count = 9000
sx = rng.integers(0, W, count)
sy = (rng.random(count) ** 1.15 * H * HORIZON).astype(int)
dense = rng.random(count) < 0.45
sy[dense] = np.clip((0.05 + 0.55 * sx[dense] / W + rng.normal(0, 0.06, dense.sum())) * H, 0, H * HORIZON - 1).astype(int)
bright = rng.random(count) ** 6
tint = np.stack([0.85 + 0.15 * rng.random(count), 0.9 + 0.1 * rng.random(count), np.ones(count)], axis=1)
stars[sy, sx] += (60 + 195 * bright)[:, None] * tint
halo = Image.fromarray(np.clip(stars, 0, 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(2.2))
sky += stars + np.asarray(halo, dtype=np.float64) * 1.6
fade = np.clip((HORIZON - y) / 0.08, 0, 1)  # stars fade into the horizon haze
sky = sky * (0.75 + 0.25 * fade[..., None])

image = sky.copy()
rows = np.arange(H)[:, None]

# Mountains, far to near: lighter and bluer far away, almost black close by.
ranges = [
    (ridge(0.60, 0.26, 4), np.array([22, 34, 52])),
    (ridge(0.65, 0.17, 3), np.array([12, 20, 32])),
    (ridge(0.69, 0.07, 5), np.array([5, 8, 13])),
]
for heights, colour in ranges:
    top = (np.clip(heights, 0.25, HORIZON) * H)[None, :]
    mask = (rows >= top) & (rows < HORIZON * H)
    # A thin rim of sky light on the crest.
    rim = np.exp(-np.clip(rows - top, 0, None) / 3.0) * mask
    shade = colour[None, None, :] * (1.0 - 0.25 * ((rows - top) / (HORIZON * H)))[..., None]
    image = np.where(mask[..., None], shade + rim[..., None] * 10, image)
shore = int(HORIZON * H)
image[shore - 2:shore + 2] = np.array([3, 5, 9])

# The lake: the scene above mirrored, darkened, with soft ripples.
above = image[:shore][::-1]
depth = H - shore
reflection = above[:depth].copy()
ripple = (np.sin(np.arange(depth)[:, None] * 0.9 + smooth_noise(depth, W, 40) * 12) * 2).astype(int)
cols = np.clip(np.arange(W)[None, :] + ripple, 0, W - 1)
reflection = reflection[np.arange(depth)[:, None], cols]
reflection = np.asarray(Image.fromarray(np.clip(reflection, 0, 255).astype(np.uint8))
                        .filter(ImageFilter.GaussianBlur(1.4)), dtype=np.float64)
darken = 0.42 - 0.18 * (np.arange(depth) / depth)
image[shore:] = reflection * darken[:, None, None] + np.array([2, 4, 8])

# A little grain against banding in the dark gradients.
image += rng.normal(0, 1.1, image.shape)
out = Image.fromarray(np.clip(image, 0, 255).astype(np.uint8), "RGB")
out.save(os.path.join(OUT, "NimbrellaRockyMountainStars.jpg"), quality=86, optimize=True, progressive=True)
out.resize(THUMB, Image.LANCZOS).save(os.path.join(OUT, "NimbrellaRockyMountainStarsThumbnail.jpg"),
                                      quality=85, optimize=True)
