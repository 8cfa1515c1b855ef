"""End-to-end case of the play-time bookmark keys: the real editor and its
playback server under Xvfb on SDL's disk driver. Stopped, the keys only explain
themselves; while the file plays, backslash twice sets one range; closing the
document then asks about the bookmarks and Yes writes the side file, read back
here with a reader of our own.

Usage: bookmark_keys_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import struct
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import play_e2e  # noqa: E402
from harness import MAIN_TITLE, check, main, wait_until  # noqa: E402


def read_side_file(path):
    """[(name, remark, from, to, type)] of a side file's bookmarks."""
    data = open(path, "rb").read()
    at = data.lower().find(b"\r\ndata=")
    check(at >= 0, "no Data= in the side file")
    base = at + 7

    def ints(i):
        return struct.unpack_from("<i", data, base + 4 * i)[0]

    def text(pos):
        k, n = ints(pos), ints(pos + 1)
        raw = data[base + 4 * (pos + 2): base + 4 * (pos + 2) + n]
        return raw.decode("cp1252"), pos + k + 1

    marks, pos = [], 2
    for _ in range(ints(1)):
        name, pos = text(pos)
        remark, pos = text(pos)
        values = [ints(pos + j) for j in range(6)]
        pos += 6
        marks.append((name, remark, values[3], values[4], values[5]))
    return marks


def backslash_twice_while_playing(session, editor_path):
    play_e2e.SECONDS = "30"  # long enough to be still playing after the keys
    p = play_e2e.Player(session, editor_path, "[Setting]\nQuickPlay=1\n")
    over_document = (p.ruler.x(0.5), p.ruler.y + 40)

    def to_document():
        # The keyboard follows the pointer and the focus request.
        session.focus(p.window)
        session.xdotool("mousemove", *over_document)
        time.sleep(0.2)

    # A click in the waveform puts the keyboard there; Esc drops the point it began.
    to_document()
    session.xdotool("click", 1)
    time.sleep(0.3)
    session.keys("Escape")
    session.keys("backslash")
    p.editor.answer_box("^" + MAIN_TITLE + "$", "Return", "stopped-key")

    p.click_button(play_e2e.PLAY_BUTTON)
    wait_until("the device to play", lambda: p.device_size() > 0, timeout=20)
    to_document()
    session.keys("backslash", "backslash")
    time.sleep(0.3)
    session.keys("space")  # stop
    time.sleep(0.5)

    p.editor.file_command(p.window, "Close")
    p.editor.answer_box("^" + MAIN_TITLE + "$", "Return", "save-bookmarks")
    side = os.path.splitext(p.path)[0] + ".SvBok"
    wait_until("the side file", lambda: os.path.exists(side), timeout=10)
    marks = read_side_file(side)
    check(len(marks) == 1, "the side file holds %r" % (marks,))
    name, remark, first, last, kind = marks[0]
    check((name, remark, kind) == ("New-1", "Hot keys \\\\", 2), "the bookmark is %r" % (marks[0],))
    check(1 <= first < last <= len(p.source), "the range is %d..%d of %d samples" % (first, last, len(p.source)))
    p.exit()


CASES = {
    "backslash_twice_while_playing": backslash_twice_while_playing,
}

if __name__ == "__main__":
    main(CASES)
