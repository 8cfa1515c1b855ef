"""Reference model of the volume engines' formulas, for the tests.

Arguments come in groups of six: in.raw out.raw kind g0 g1 bits, where kind is
"ramp" (gains of the current level) or "peak" (gains of the channel's peak), g0 and
g1 are the gains as the engine holds them (single precision). Files are raw 16-bit
samples of one channel.
"""
import sys

import numpy as np


def limits(bits):
    return (-128, 127) if bits == 8 else (-32768, 32767)


def ramp(x, g0, g1, bits):
    m = len(x)
    g0 = np.float32(g0)
    g1 = np.float32(g1)
    step = (np.float64(g1) - np.float64(g0)) / m
    gain = np.float64(g0) + step * np.arange(m, dtype=np.float64)
    lo, hi = limits(bits)
    return np.clip(np.rint(gain * x.astype(np.float64)), lo, hi).astype(np.int16)


def peak(x, g0, g1, bits):
    p = int(np.max(np.abs(x.astype(np.int32)))) if len(x) else 0
    p = p or 1
    r = np.float64(p) / np.float64(limits(bits)[1])
    big0 = np.float32(np.float64(np.float32(g0)) / r)
    big1 = np.float32(np.float64(np.float32(g1)) / r)
    return ramp(x, big0, big1, bits)


def main(args):
    for k in range(0, len(args), 6):
        src, dst, kind, g0, g1, bits = args[k:k + 6]
        x = np.fromfile(src, dtype=np.int16)
        f = ramp if kind == "ramp" else peak
        f(x, float(g0), float(g1), int(bits)).tofile(dst)


if __name__ == "__main__":
    main(sys.argv[1:])
