#!/usr/bin/python3
"""Reference models for the echo, reverb and dynamic level engines, from the formulas
with numpy. Samples pass as raw little-endian int16 files. Usage:
  echo IN OUT RATE BITS HIFI OFFSET:GAIN...  the echoes only, the source's length plus the largest offset
  reverb IN OUT BITS DELAY:GAIN...           the source with its taps added
  dyn IN OUT RATE BITS SECONDS TARGET CUTOFF the levelled channel, magnitudes summed in 64 bits
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from effects_model import eq, read16, write16  # noqa: E402


def limits(bits):
    return (-128, 127) if bits == 8 else (-32768, 32767)


def tone_gains(hifi):
    g = int(np.rint((hifi - 100) / 6)) if hifi >= 100 else int(np.rint(hifi / 2 - 50))
    return [0, int(np.rint(g / 4)), int(np.rint(g / 2)), g]


def echo(x, rate, bits, hifi, taps):
    lo, hi = limits(bits)
    n = len(x)
    result = np.zeros(n + max(o for o, _ in taps), dtype=np.int64)
    e = x
    for off, g in taps:
        if hifi != 100:
            e = eq(e, rate, bits, tone_gains(hifi))
        part = result[off:off + n]
        result[off:off + n] = np.clip(np.rint(g * e + part), lo, hi)
    return result


def reverb(x, bits, taps):
    lo, hi = limits(bits)
    n = len(x)
    y = x.astype(np.float64)
    for d, g in taps:
        shifted = np.concatenate([np.zeros(min(d, n)), x[:max(n - d, 0)]])
        y = np.rint(shifted * g + y)
    return np.clip(y, lo, hi)


def level(pct, bits):
    f = 127 if bits == 8 else 32767
    return int(np.rint(pct / 100 * (f / 2) * 0.75))


def dyn(x, rate, bits, seconds, target, cutoff):
    lo, hi = limits(bits)
    n = len(x)
    w = int(min(max(np.rint(float(np.float32(seconds)) * rate), 1), n))
    h = int(np.rint(w / 2))
    u = w - h
    c = np.concatenate([[0], np.cumsum(np.abs(x))])
    s = np.empty(n, dtype=np.int64)
    s[:h] = c[w]
    p = np.arange(h + 1, n - u + 1)
    s[h:n - u] = c[p + u] - c[p + u - w]
    s[n - u:] = c[n] - c[n - w]
    m = np.rint(s / w)
    t, cut = level(target, bits), level(cutoff, bits)
    with np.errstate(divide="ignore", invalid="ignore"):
        gain = (t / m).astype(np.float32).astype(np.float64)
        scaled = np.clip(np.rint(gain * x), lo, hi)
    return np.where((m < cut) | (m == 0), x, scaled)


def pairs(args):
    return [(int(a), float(b)) for a, b in (s.split(":") for s in args)]


def main(argv):
    cmd = argv[1]
    if cmd == "echo":
        write16(argv[3], echo(read16(argv[2]), int(argv[4]), int(argv[5]), int(argv[6]), pairs(argv[7:])))
    elif cmd == "reverb":
        write16(argv[3], reverb(read16(argv[2]), int(argv[4]), pairs(argv[5:])))
    elif cmd == "dyn":
        write16(argv[3], dyn(read16(argv[2]), int(argv[4]), int(argv[5]), argv[6], int(argv[7]), int(argv[8])))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
