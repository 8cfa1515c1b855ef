"""Raw documents for the reference scripts: interleaved little-endian 16-bit
samples in the document's units, split into channels and written back."""

import array
import sys


def channels(path, count):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return [list(a[c::count]) for c in range(count)]


def write_padded(path, doc):
    """Writes the channels interleaved, a shorter one padded with zeros."""
    longest = max(len(c) for c in doc)
    for c in doc:
        c.extend([0] * (longest - len(c)))
    out = array.array("h", [doc[c][i] for i in range(longest) for c in range(len(doc))])
    if sys.byteorder != "little":
        out.byteswap()
    with open(path, "wb") as f:
        f.write(out.tobytes())
