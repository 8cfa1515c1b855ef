"""End-to-end cases of bookmarks. The play-time keys: the real editor and its
playback server under Xvfb on SDL's disk driver. Stopped, the keys only explain
themselves; while the file plays, backslash twice sets one range; closing the
document then asks about the bookmarks and Yes writes the side file, read back
here with a reader of our own. The side file: one the tests' python writer made
loads with its song, Bookmark > Add View adds to it, File > Save writes them all,
read back by the python reader.

Usage: bookmark_keys_e2e.py EDITOR CASE ARTIFACTS
"""

import json
import os
import re
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import play_e2e  # noqa: E402
import selection_e2e  # noqa: E402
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
    played = []  # (before, after): the file's frames on the device around each key

    def frames_played():
        with open(p.device, "rb") as f:
            return len(play_e2e.frames_of(f.read()))

    for _ in range(2):
        before = frames_played()
        session.keys("backslash")
        time.sleep(0.3)
        played.append((before, frames_played()))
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
    # The server's position at a key lies among the frames the device took around it
    # (sample numbers are 1-based).
    for end, (before, after), what in ((first, played[0], "start"), (last, played[1], "end")):
        check(before <= end <= after + 1, "the range's %s %d is outside the %d..%d samples played around its key"
              % (what, end, before, after))
    p.exit()


REFERENCE_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bookmarks", "SvBokReference.h")
ADD_TITLE = "^ Add New Bookmark$"
BOOKMARK_MENU = 4  # places right of File
ADD_VIEW = 1  # steps down the Bookmark menu, which opens on its first item


class Reference:
    """The tests' python writer and reader of the side file, taken from the header
    the C++ tests embed it in, and run as they run it."""

    def __init__(self, folder):
        text = open(REFERENCE_HEADER, encoding="utf-8").read()
        found = re.search(r'R"PY\((.*?)\)PY"', text, re.S)
        check(found is not None, "no python reference in " + REFERENCE_HEADER)
        self.folder = folder
        self.script = os.path.join(folder, "svbok.py")
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(found.group(1))

    def run(self, *args):
        r = subprocess.run([sys.executable, "-B", self.script] + list(args), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        check(r.returncode == 0, "the python reference failed: %s" % r.stderr.decode(errors="replace"))
        return r.stdout

    def write(self, marks, path):
        spec = os.path.join(self.folder, "spec.json")
        with open(spec, "w", encoding="utf-8") as f:
            json.dump({"marks": marks, "version": "1.0"}, f)
        self.run("write", spec, path)

    def read(self, path):
        return json.loads(self.run("read", path))["marks"]


def add_view_then_save(session, editor_path):
    song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
    frames = len(session.samples(song)) // 2
    reference = Reference(session.mkdir("reference"))
    old = [
        dict(name="Caf\u00e9 \u20ac \u2014 \u2018\u0160\u2019 \u00ff", remark="line one\r\nline two",
             color=0x3366CC, height=70, floating=1, type=2, **{"from": 100, "to": 2000}),
        dict(name="", remark="", color=0, height=30, floating=0, type=1, **{"from": 5000, "to": 5000}),
        dict(name="last", remark="the end", color=0xFFFFFF, height=100, floating=0, type=2,
             **{"from": 20000, "to": frames}),
    ]
    side = os.path.splitext(song)[0] + ".SvBok"
    reference.write(old, side)
    check(reference.read(side) == old, "the python reference does not read back what it wrote")

    # The arcs shown, so the loaded names are drawn too.
    session.write_ini(selection_e2e.INI.replace("BmVisible=0", "BmVisible=1"))
    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    time.sleep(1.0)
    editor.menu_file(window)
    session.keys(*(["Right"] * BOOKMARK_MENU + ["Down"] * ADD_VIEW + ["Return"]))
    dialog = editor.dialog(ADD_TITLE)
    session.screenshot("add-view")
    session.focus(dialog)
    session.keys("Return")
    wait_until("the bookmark dialog to close", lambda: not session.windows(ADD_TITLE, editor.proc.pid))

    before = os.stat(side).st_mtime_ns
    editor.file_command(window, "Save")
    wait_until("the side file to be written", lambda: os.stat(side).st_mtime_ns != before, timeout=20)
    time.sleep(0.5)
    marks = reference.read(side)
    check(marks[:len(old)] == old, "the old bookmarks came back as %r" % (marks[:len(old)],))
    check(len(marks) == len(old) + 1, "the side file holds %d bookmarks" % len(marks))
    new = marks[-1]
    check((new["name"], new["type"], new["from"], new["to"]) == ("New-%d" % (len(old) + 1), 2, 1, frames),
          "the added bookmark is %r (the file has %d samples)" % (new, frames))
    editor.file_exit(window)
    code = editor.wait_exit()
    check(code == 1, "the editor ended with code %s, not 1" % code)


CASES = {
    "backslash_twice_while_playing": backslash_twice_while_playing,
    "add_view_then_save": add_view_then_save,
}

if __name__ == "__main__":
    main(CASES)
