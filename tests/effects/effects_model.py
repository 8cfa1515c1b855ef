#!/usr/bin/python3
"""Reference models for the effect engines, written from the formulas with numpy.

Samples pass as raw little-endian int16 files; results are written the same way
(levels and spectra as text). Usage:
  eq IN OUT RATE BITS GAIN...        equalised channel
  split IN OUTPREFIX RATE BITS COUNT one file per band, OUTPREFIX<i>.raw
  levels IN RATE COUNT               band levels, lowest band first
  fft IN                             N * ifft: real and imaginary parts, one line each
  noise NOISE IN OUT BITS N          filtered channel, profile measured on NOISE
"""
import sys

import numpy as np


def read16(path):
    return np.fromfile(path, dtype="<i2").astype(np.int64)


def write16(path, x):
    np.asarray(x, dtype="<i2").tofile(path)


def edges(count):
    q = 1000.0 ** (1.0 / (count - 1))
    a, out = 20.0, []
    for _ in range(count):
        out.append(4 * int(np.floor(a / 4)))
        a *= q
    return out


def half_width(rate, edge):
    return int(np.rint(rate / edge / 2))


def low_part(x, w):
    """Mean of x(k-W+1)..x(k+W), the input padded by its end samples, rounded half to even."""
    xp = np.concatenate([np.full(w, x[0]), x, np.full(w, x[-1])])
    c = np.concatenate([[0], np.cumsum(xp)])
    k = np.arange(len(x))
    s = c[k + 1 + 2 * w] - c[k + 1]
    return np.rint(s / (2 * w)).astype(np.int64)


def full_scale(bits):
    return int(round(256 ** (bits / 8) / 2 - 1))


def gain(step):
    return float(np.float32(1.03 ** step - 1.03 ** -50))


def eq(x, rate, bits, gains):
    f, n = full_scale(bits), len(x)
    es = edges(len(gains))
    result = np.zeros(n, dtype=np.int64)
    for i in range(len(gains), 0, -1):
        w = half_width(rate, es[i - 1])
        if w <= 0 or w >= n:
            continue
        low = low_part(x, w)
        band = x - low
        result = np.clip(np.rint(gain(gains[i - 1]) * band + result), -f, f).astype(np.int64)
        x = np.clip(low, -f, f)
    return result


def split(x, rate, bits, count):
    f, n = full_scale(bits), len(x)
    es = edges(count)
    bands = [np.zeros(n, dtype=np.int64) for _ in range(count)]
    for i in range(count, 0, -1):
        w = half_width(rate, es[i - 1])
        if w <= 0 or w >= n:
            continue
        low = low_part(x, w)
        bands[i - 1] = np.clip(x - low, -f, f)
        x = np.clip(low, -f, f)
    return bands


def levels(x, rate, count):
    n = len(x)
    es = edges(count)
    out = [0] * count
    low = x.copy()
    for i in range(count, 0, -1):
        w = half_width(rate, es[i - 1])
        if w < 1:
            continue
        if w >= n:
            v = int(np.rint(np.abs(low).sum() / n))
            for j in range(i, 0, -1):
                out[j - 1] = v
            break
        new_low = low_part(low, w)
        band = low - new_low
        length = min(max(2 * w, 10), n)
        c = max(int(np.rint((n - length) / 2)), 1)
        e = min(int(np.rint((n + length) / 2)), n)
        out[i - 1] = int(np.rint(np.abs(band[c - 1:e]).sum() / (e - c + 1)))
        low = new_low
    return out


def spectrum(block):
    return len(block) * np.fft.ifft(block)


def noise(noise_x, x, bits, n):
    blocks = len(noise_x) // n
    profile = np.zeros(n)
    for b in range(blocks):
        profile += np.abs(spectrum(noise_x[b * n:(b + 1) * n]).real)
    profile /= blocks
    profile[0] = 0
    lo, hi = (-128, 127) if bits == 8 else (-32768, 32767)
    i = np.arange(n)
    h = np.float32(3.14159265358979 / (n - 1) * i * 2 - 3.14159265358979 / 2)
    win = np.float32((np.sin(h.astype(np.float64)) + 1) / 2).astype(np.float64)
    length = len(x)
    # The first pass starts its blocks every n from 0, the second every n from -n/2,
    # each for as long as its blocks start within x; x is padded with zeros on both
    # sides and the result cut back to it.
    first = list(range(0, length, n))
    second = list(range(-(n // 2), length, n))
    x = np.concatenate([np.zeros(n, dtype=x.dtype), x, np.zeros(2 * n, dtype=x.dtype)])
    result = np.zeros(len(x), dtype=np.int64)
    for starts in (first, second):
        prev = 0
        for s in starts:
            s += n
            spec = spectrum(x[s:s + n])
            re, im = spec.real.copy(), spec.imag
            re[0] = 0
            re = np.where(re > 0, np.maximum(re - profile, 0), np.where(re < 0, np.minimum(re + profile, 0), 0))
            y = np.rint((np.fft.fft(re + 1j * im) / n).real).astype(np.int64)
            y[0] = int(np.rint((prev + y[1]) / 2))
            prev = y[n - 1]
            result[s:s + n] = np.clip(np.rint(win * y + result[s:s + n]), lo, hi)
    return result[n:n + length]


def main(argv):
    cmd = argv[1]
    if cmd == "eq":
        write16(argv[3], eq(read16(argv[2]), int(argv[4]), int(argv[5]), [int(g) for g in argv[6:]]))
    elif cmd == "split":
        for i, b in enumerate(split(read16(argv[2]), int(argv[4]), int(argv[5]), int(argv[6])), 1):
            write16(f"{argv[3]}{i}.raw", b)
    elif cmd == "levels":
        print(" ".join(str(v) for v in levels(read16(argv[2]), int(argv[3]), int(argv[4]))))
    elif cmd == "fft":
        s = spectrum(read16(argv[2]).astype(np.float64))
        print(" ".join(repr(float(v)) for v in s.real))
        print(" ".join(repr(float(v)) for v in s.imag))
    elif cmd == "noise":
        write16(argv[4], noise(read16(argv[2]), read16(argv[3]), int(argv[5]), int(argv[6])))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
