"""Reference formulas of the format and Channel Mix engines, in numpy.

usage: format_model.py bits IN OUT FROM TO
       format_model.py mix L R OUT CODE BITS
       format_model.py merge L R OUT BITS
Samples are raw native 16-bit files.
"""
import sys
import numpy as np


def read(p):
    return np.fromfile(p, dtype=np.int16).astype(np.int64)


def limits(bits):
    return (-128, 127) if bits == 8 else (-32768, 32767)


def main(a):
    if a[0] == "bits":
        x, frm, to = read(a[1]), int(a[3]), int(a[4])
        if frm == to:
            y = x
        elif frm == 8:
            y = x * 256
        else:
            y = np.rint(x.astype(np.float64) / 256.0)  # numpy rounds half to even
            y[y == 128] = 127
        y.astype(np.int16).tofile(a[2])
    elif a[0] == "mix":
        l, r, code, bits = read(a[1]), read(a[2]), int(a[4]), int(a[5])
        lo, hi = limits(bits)
        y = [l, r, np.rint((l + r) / 2.0), l + r, l - r, r - l, np.zeros_like(l)][code]
        np.clip(y, lo, hi).astype(np.int16).tofile(a[3])
    elif a[0] == "merge":
        l, r, bits = read(a[1]), read(a[2]), int(a[4])
        lo, hi = limits(bits)
        np.clip(np.rint((l + r).astype(np.float64) * 0.666), lo, hi).astype(np.int16).tofile(a[3])


main(sys.argv[1:])
