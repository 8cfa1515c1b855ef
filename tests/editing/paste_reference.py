"""What Mix, Modulate and Cross Fade make of a document, written from the paste
formulas: python's round() is half to even, floats are doubles, and w is rounded
to single precision through struct.

Usage: paste_reference.py MODE BITS P WORKCHN DOC.raw DOCCHANNELS CLIP.raw CLIPCHANNELS OUT.raw
The raw files are interleaved little-endian 16-bit samples in the document's units
(an 8-bit document's samples are byte - 128); OUT.raw gets the expected document.
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # keeps the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raw_document import channels, write_padded  # noqa: E402


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def main(argv):
    mode, bits, p, work = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    doc = channels(argv[5], int(argv[6]))
    clip = channels(argv[7], int(argv[8]))
    limit = round(256 ** (bits // 8) / 2 - 1)

    def blend(c, t, i, n):
        if mode == "mix":
            v = c + t
        elif mode == "modulate":
            v = round(abs((0.95 / limit) * c) * t)
        else:
            w = f32(i / n)
            v = round(w * c + f32(1.0 - w) * t)
        return max(-limit, min(limit, v))

    worked = {0: [0, 1] if len(doc) == 2 else [0], 1: [0], 2: [1]}[work]
    for ch in worked:
        source = clip[ch] if len(clip) == 2 else clip[0]
        target = doc[ch][p - 1:p - 1 + len(source)]
        n = min(len(source), len(target))
        out = [blend(source[i - 1], target[i - 1], i, n) if i <= n else source[i - 1]
               for i in range(1, len(source) + 1)]
        doc[ch] = doc[ch][:p - 1] + out + doc[ch][p - 1 + n:]
    write_padded(argv[9], doc)


if __name__ == "__main__":
    main(sys.argv)
