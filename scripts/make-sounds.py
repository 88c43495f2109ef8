#!/usr/bin/env python3
"""Synthesises the bundled sounds into resources/sounds.

The five ambient loops are built from circular filters and wrapped pulses, so
each file is exactly periodic and loops without a click. Needs python3-numpy
and gst-launch-1.0 (gstreamer1.0-tools) with vorbisenc; only run by hand:

    python3 scripts/make-sounds.py
"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 22050
LOOP_SECONDS = 24
N = RATE * LOOP_SECONDS
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")

rng = np.random.default_rng(20261216)
freqs = np.fft.rfftfreq(N, 1.0 / RATE)
t = np.arange(N) / RATE


def shaped_noise(shape, n=N):
    """White noise through a circular filter: periodic over n samples."""
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    spectrum = np.fft.rfft(rng.standard_normal(n)) * shape(f)
    out = np.fft.irfft(spectrum, n)
    return out / (np.std(out) + 1e-12)


def band(lo, hi, slope=1.0):
    """Smooth band-pass response with a 1/f^slope tilt."""
    def shape(f):
        f = np.maximum(f, 1.0)
        lo_part = 1.0 / (1.0 + (lo / f) ** 4)
        hi_part = 1.0 / (1.0 + (f / hi) ** 4)
        return lo_part * hi_part / f ** (slope / 2.0)
    return shape


def cycles(k, phase=0.0):
    """A cosine with a whole number of cycles per loop."""
    return np.cos(2 * np.pi * k * t / LOOP_SECONDS + phase)


def slow_wobble(max_hz, n_terms=6):
    """A smooth periodic envelope around 1 made of whole-cycle cosines."""
    out = np.zeros(N)
    top = max(1, int(max_hz * LOOP_SECONDS))
    for _ in range(n_terms):
        out += rng.uniform(0.3, 1.0) * cycles(int(rng.integers(1, top + 1)), rng.uniform(0, 2 * np.pi))
    return out / n_terms


def place(kernel, times, gains, out):
    """Adds the kernel at each time, wrapping round the loop's end."""
    k = len(kernel)
    for when, gain in zip(times, gains):
        start = int(when * RATE) % N
        idx = (start + np.arange(k)) % N
        np.add.at(out, idx, gain * kernel)


def decaying_noise(ms, decay_ms, lo, hi):
    n = int(RATE * ms / 1000)
    burst = shaped_noise(band(lo, hi, 0.0), max(n, 64))[:n]
    env = np.exp(-np.arange(n) / (RATE * decay_ms / 1000))
    env[: min(n, 8)] *= np.linspace(0, 1, min(n, 8))
    return burst * env


def normalise(x, rms_db=-21.0, peak=0.6):
    x = x - np.mean(x)
    x = x * (10 ** (rms_db / 20) / (np.sqrt(np.mean(x ** 2)) + 1e-12))
    top = np.max(np.abs(x))
    if top > peak:
        x = x * (peak / top)
    return x


def ocean_waves():
    body = shaped_noise(band(60, 900, 1.0))
    wash = shaped_noise(band(1500, 6000, 0.5))
    swell = 0.5 - 0.5 * cycles(3)  # three waves per loop
    swell = swell ** 2 * (0.8 + 0.2 * cycles(1, 0.7)) + 0.12
    lagged = np.roll(swell, int(0.9 * RATE)) ** 1.5
    return normalise(body * swell + 0.35 * wash * lagged)


def creek():
    water = shaped_noise(band(250, 3500, 0.6))
    flutter = 1.0 + 0.35 * shaped_noise(band(3, 18, 0.0))
    out = water * np.clip(flutter, 0.2, None) * 0.6
    bubbles = np.zeros(N)
    count = 22 * LOOP_SECONDS
    for when in rng.uniform(0, LOOP_SECONDS, count):
        dur = rng.uniform(0.015, 0.05)
        n = int(dur * RATE)
        f0 = rng.uniform(350, 1100)
        f = f0 * (1 + 0.8 * np.linspace(0, 1, n))
        phase = 2 * np.pi * np.cumsum(f) / RATE
        env = np.sin(np.linspace(0, np.pi, n)) ** 2
        place(np.sin(phase) * env, [when], [rng.uniform(0.2, 1.0)], bubbles)
    return normalise(out + 0.9 * bubbles / (np.std(bubbles) + 1e-12) * 0.35)


def gentle_rain():
    hiss = shaped_noise(band(500, 7000, 0.8))
    hiss *= 1.0 + 0.15 * slow_wobble(0.3)
    drops = np.zeros(N)
    count = 160 * LOOP_SECONDS
    kernel = decaying_noise(12, 2.5, 1200, 6000)
    place(kernel, rng.uniform(0, LOOP_SECONDS, count), rng.pareto(3.0, count) * 0.6 + 0.1, drops)
    return normalise(0.8 * hiss + 0.6 * drops / (np.std(drops) + 1e-12))


def fireplace():
    roar = shaped_noise(band(40, 350, 1.2))
    roar *= np.clip(1.0 + 0.4 * shaped_noise(band(0.2, 3, 0.0)), 0.2, None)
    crackles = np.zeros(N)
    count = 6 * LOOP_SECONDS
    for when, gain in zip(rng.uniform(0, LOOP_SECONDS, count), rng.pareto(1.8, count) * 0.5 + 0.2):
        kernel = decaying_noise(rng.uniform(6, 30), rng.uniform(0.8, 4), 1500, 9000)
        place(kernel, [when], [min(gain, 4.0)], crackles)
    # Small ticks between the pops.
    place(decaying_noise(4, 0.6, 2500, 9000), rng.uniform(0, LOOP_SECONDS, 40 * LOOP_SECONDS),
          rng.uniform(0.05, 0.25, 40 * LOOP_SECONDS), crackles)
    return normalise(roar + 0.5 * crackles / (np.std(crackles) + 1e-12), rms_db=-22.0)


def night_train():
    rumble = shaped_noise(band(25, 180, 1.0))
    hum = shaped_noise(band(200, 1200, 1.0)) * (0.9 + 0.1 * cycles(4))
    clacks = np.zeros(N)
    thump_n = int(0.12 * RATE)
    thump = np.sin(2 * np.pi * 70 * np.arange(thump_n) / RATE) * np.exp(-np.arange(thump_n) / (0.03 * RATE))
    clack = decaying_noise(60, 12, 400, 3500)
    clack[: len(thump)] += 0.7 * thump[: len(clack)]
    # Bogies of neighbouring cars over a rail joint: ta-tam ... ta-tam, 12 per loop.
    for car in range(12):
        start = car * 2.0 + rng.uniform(-0.01, 0.01)
        for offset in (0.0, 0.16, 1.05, 1.21):
            place(clack, [start + offset], [rng.uniform(0.7, 1.0)], clacks)
    swell = 0.85 + 0.15 * cycles(1)
    return normalise((rumble + 0.4 * hum) * swell + 0.9 * clacks / (np.std(clacks) + 1e-12) * 0.5)


def tink():
    n = int(0.4 * RATE)
    tt = np.arange(n) / RATE
    out = np.zeros(n)
    for f, a, d in ((2093, 1.0, 0.09), (3312, 0.5, 0.05), (5274, 0.25, 0.03)):
        out += a * np.sin(2 * np.pi * f * tt) * np.exp(-tt / d)
    out[:40] *= np.linspace(0, 1, 40)
    return 0.5 * out / np.max(np.abs(out))


def beep():
    n = int(0.16 * RATE)
    tt = np.arange(n) / RATE
    out = np.sin(2 * np.pi * 880 * tt) + 0.25 * np.sin(2 * np.pi * 1760 * tt)
    ramp = int(0.006 * RATE)
    out[:ramp] *= np.linspace(0, 1, ramp)
    out[-ramp:] *= np.linspace(1, 0, ramp)
    return 0.4 * out / np.max(np.abs(out))


def write_ogg(name, samples, quality):
    os.makedirs(OUT, exist_ok=True)
    pcm = (np.clip(samples, -1, 1) * 32767).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, name + ".wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        target = os.path.join(OUT, name + ".ogg")
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav_path, "!", "wavparse", "!",
                        "audioconvert", "!", "vorbisenc", "quality=%.2f" % quality, "!", "oggmux", "!",
                        "filesink", "location=" + target], check=True)
    print("%-12s %7d bytes" % (name, os.path.getsize(target)))


def main():
    loops = {"oceanWaves": ocean_waves, "creek": creek, "gentleRain": gentle_rain,
             "fireplace": fireplace, "nightTrain": night_train}
    wanted = set(sys.argv[1:])
    for name, make in loops.items():
        if not wanted or name in wanted:
            write_ogg(name, make(), 0.1)
    for name, make in {"tink": tink, "beep": beep}.items():
        if not wanted or name in wanted:
            write_ogg(name, make(), 0.3)


if __name__ == "__main__":
    main()
