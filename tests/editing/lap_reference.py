"""What Lap makes of a document, written from its formulas: python's round() is
half to even and floats are doubles.

Usage: lap_reference.py TYPE STYLE BITS S E WORKCHN DOC.raw DOCCHANNELS OUT.raw
The raw files are interleaved little-endian 16-bit samples in the document's units
(an 8-bit document's samples are byte - 128). When the parts do not fit, prints
"first", "second" or "small" and writes nothing; otherwise OUT.raw gets the
expected document.
"""

import os
import sys

sys.dont_write_bytecode = True  # keeps the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raw_document import channels, write_padded  # noqa: E402


def main(argv):
    kind, style, bits = int(argv[1]), int(argv[2]), int(argv[3])
    s, e, work = int(argv[4]), int(argv[5]), int(argv[6])
    doc = channels(argv[7], int(argv[8]))
    n = max(len(c) for c in doc)
    e = min(e, n)
    limit = round(256 ** (bits // 8) / 2 - 1)

    if kind == 0:
        start, length = s, (e - s + 1) // 2
    elif kind == 1:
        start, length = s, e - s + 1
        if start + 2 * length - 1 > n:
            print("first")
            return
    else:
        length = e - s + 1
        start = s - length
        if start < 1:
            print("second")
            return
    if length < 2:
        print("small")
        return

    def join(a, b, i):
        if style == 0:
            t = i / length
            w = round(b * t + round(a * (1 - t)))
        else:
            w = a + b
        return max(-limit, min(limit, w))

    worked = {0: [0, 1] if len(doc) == 2 else [0], 1: [0], 2: [1]}[work]
    for ch in worked:
        c = doc[ch]
        first = c[start - 1:start - 1 + length]
        second = c[start - 1 + length:start - 1 + 2 * length]
        out = [join(first[i - 1], second[i - 1], i) for i in range(1, length + 1)]
        doc[ch] = c[:start - 1] + out + c[start - 1 + 2 * length:]
    write_padded(argv[9], doc)


if __name__ == "__main__":
    main(sys.argv)
