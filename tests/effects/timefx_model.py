#!/usr/bin/python3
"""Reference models for the time-domain engines (resampling, silence deletion, sweep).

Samples pass as raw little-endian int16 files. Usage:
  resample IN OUT BITS START END
  silence BITS RATE THR MINSIL STYLE KEEPSEC KEEPFRAC KEEPMIN KEEPMAX IN OUT [IN2 OUT2]
  sweep OUT LENGTH AMP F1 F2 RATE
"""
import sys

import numpy as np


def read16(path):
    return np.fromfile(path, dtype="<i2").astype(np.int64)


def write16(path, x):
    np.asarray(x, dtype="<i2").tofile(path)


def resample(x, bits, start, end):
    """A plain loop over the read position, in the engine's double arithmetic."""
    n = len(x)
    if n <= 2:
        return list(x)
    lo, hi = (-128, 127) if bits == 8 else (-32768, 32767)
    xs = [0.0] + [float(v) for v in x]  # 1-based
    w = []
    for k in range(101):
        t = (100 - k) / 100.0
        u = 1.0 - t
        w.append((t * t * t, 3.0 * t * t * u, 3.0 * t * u * u, u * u * u))
    s0, s1 = 1.0 / (start / 100.0), 1.0 / (end / 100.0)
    ds = (s1 - s0) / n
    out = []
    pos = 1.0

    def seg(i, a, b, c, d, step):
        nonlocal pos
        p1 = b + (c - a) / 5.0
        p2 = c + (b - d) / 5.0
        while True:
            k = min(max(round((pos - i) * 100.0), 0), 100)
            y = b * w[k][0] + p1 * w[k][1] + p2 * w[k][2] + c * w[k][3]
            out.append(int(min(max(round(y), lo), hi)))
            pos += step
            if pos > i + 1:
                break

    i, step = 1, s0
    while i <= n - 2:
        step = s0 + ds * i
        seg(i, xs[max(i - 1, 1)], xs[i], xs[i + 1], xs[i + 2], step)
        if pos > i + 2:
            i = int(np.floor(pos)) - 1
        i += 1
    if pos < n:
        seg(n - 1, xs[n - 2], xs[n - 1], xs[n], xs[n], step)
    out.append(0)
    return out


def silence(chans, bits, rate, thr, minsil, style, keepsec, keepfrac, keepmin, keepmax):
    """Finds the maximal silent runs first, then rebuilds the channels from them."""
    full = 127 if bits == 8 else 32767
    t = round(full * thr)
    min_run = round(rate * minsil)
    kmin, kmax, kfix = round(rate * keepmin), round(rate * keepmax), round(rate * keepsec)
    silent = np.all([np.abs(c) < t for c in chans], axis=0)
    n = len(silent)
    edges = np.flatnonzero(np.diff(np.concatenate([[0], silent.astype(np.int8), [0]])))
    keep_idx = np.ones(n, dtype=bool)
    for s, e in zip(edges[::2], edges[1::2]):  # run is positions s+1 .. e (1-based)
        count = e - s
        if min_run < 1 or count < min_run:
            continue
        keep = kfix if style == 1 else min(max(round(count * keepfrac), kmin), kmax)
        if count <= keep:
            continue
        run_start, run_end = s + 1, e
        keep_idx[s:e] = False
        if keep > 0:
            head_end = round(run_start + keep / 2 - 1)
            tail_start = round(run_end - keep / 2 + 1)
            keep_idx[run_start - 1:head_end] = True
            keep_idx[tail_start - 1:run_end] = True
    res = [c[keep_idx] for c in chans]
    return [r if len(r) else np.zeros(1, dtype=np.int64) for r in res]


def sweep(length, amp, f1, f2, rate):
    """Closed form of the phase recursion: no wrap, one cumulative sum."""
    if length <= 2:
        return np.zeros(length, dtype=np.int64)
    two_pi = 6.28318530717958
    th1, th2 = two_pi / (rate / f1), two_pi / (rate / f2)
    q = (th2 / th1) ** (1.0 / length)
    steps = th1 * q ** np.arange(1, length, dtype=np.float64)
    phi = np.concatenate([[0.0], np.cumsum(steps)])
    return np.clip(np.rint(np.sin(phi) * amp), -32768, 32767).astype(np.int64)


def main(argv):
    cmd = argv[1]
    if cmd == "resample":
        write16(argv[3], resample(read16(argv[2]), int(argv[4]), float(argv[5]), float(argv[6])))
    elif cmd == "silence":
        nums = argv[2:11]
        bits, rate, style = int(nums[0]), int(nums[1]), int(nums[4])
        thr, minsil, keepsec, keepfrac, keepmin, keepmax = (float(nums[i]) for i in (2, 3, 5, 6, 7, 8))
        files = argv[11:]
        ins, outs = files[0::2], files[1::2]
        res = silence([read16(p) for p in ins], bits, rate, thr, minsil, style, keepsec, keepfrac, keepmin, keepmax)
        for p, r in zip(outs, res):
            write16(p, r)
    elif cmd == "sweep":
        write16(argv[2], sweep(*(int(a) for a in argv[3:8])))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
