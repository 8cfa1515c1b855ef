"""End-to-end cases of Modulate and Stretch / Shrink through the Effects menu, on
a selection made with the mouse: saved and read back by sox against the python
models of the engines' tests, and one Undo back to the file as it was.

Usage: time_effects_a_e2e.py EDITOR CASE ARTIFACTS
"""

import array
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import check, main, wait_until  # noqa: E402
from selection_e2e import RATE, Document  # noqa: E402

SAVE_AS_TITLE = "^Choose wave file name to save$"
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "effects", "timefx_model.py")
NUMPY_PYTHON = "/usr/bin/python3"
EFFECTS_MENU = 7  # places right of File
# The Effects menu's last items, counted up from the bottom (Up wraps round to it).
UPS = {"Delete Silence": 1, "Change Speed": 2, "Stretch / Shrink": 3, "Modulate": 4}


def int16s(data):
    a = array.array("h")
    a.frombytes(data)
    if sys.byteorder != "little":
        a.byteswap()
    return a


def model(session, *args, data=None):
    folder = session.mkdir("model")
    src, out = os.path.join(folder, "in.raw"), os.path.join(folder, "out.raw")
    if data is not None:
        with open(src, "wb") as f:
            f.write(data)
    argv = [a.replace("IN", src).replace("OUT", out) for a in args]
    subprocess.run([NUMPY_PYTHON, MODEL] + argv, check=True, timeout=120)
    with open(out, "rb") as f:
        return int16s(f.read())


def effects_item(doc, caption):
    doc.editor.menu_file(doc.window)
    doc.session.keys(*(["Right"] * EFFECTS_MENU + ["Up"] * UPS[caption] + ["Return"]))


def save_as(doc, name):
    out = os.path.join(doc.session.mkdir("out"), name)
    doc.file_menu("Save As")
    doc.editor.answer_file_dialog(SAVE_AS_TITLE, out)
    wait_until("the saved file " + out, lambda: os.path.isfile(out) and os.path.getsize(out) > 44,
               timeout=20, step=0.2)
    time.sleep(0.5)
    return int16s(doc.session.samples(out))


def undo(doc):
    """Edit > Undo: the Edit menu's first item."""
    doc.menu_bar(1, 0)
    time.sleep(1.0)


def select(doc):
    p = doc.picture
    x0, x1 = p.x(0.2), p.x(0.7)
    doc.drag(x0, x1, p.y(0.3))
    return sorted((p.sample_at(x0), p.sample_at(x1)))


def modulate_on_mouse_selection(session, editor_path):
    """Modulate with the remembered sweep 200 to 1000 Hz: the selection is the
    tone times the model's carrier (within its phase's 1 LSB), the rest as it was;
    one Undo gives the file back."""
    doc = Document(session, editor_path)
    before = int16s(session.samples(doc.path))
    first, last = select(doc)
    effects_item(doc, "Modulate")
    dialog = doc.editor.dialog("^ Enter Frequency$")
    session.screenshot("frequency")
    session.focus(dialog)
    session.keys("Return")
    time.sleep(1.0)
    got = save_as(doc, "modulated.wav")
    n = last - first + 1
    carrier = model(session, "sweep", "OUT", str(n), "15000", "200", "1000", str(RATE))
    check(len(got) == len(before), "%d samples saved, %d opened" % (len(got), len(before)))
    check(got[:first - 1] == before[:first - 1] and got[last:] == before[last:], "samples outside the selection moved")
    for i in range(n):
        x = before[first - 1 + i]
        want = min(round(carrier[i] / 15000 * x), 32767)
        check(abs(got[first - 1 + i] - want) <= abs(x) // 15000 + 2,
              "sample %d is %d, the model's %d" % (first + i, got[first - 1 + i], want))
    undo(doc)
    check(save_as(doc, "undone.wav") == before, "Undo did not give the file back")


def stretch_without_move_leaves_silence(session, editor_path):
    """Stretch / Shrink to 50 % without Move: the selection starts with the model's
    half-length result and ends in silence; one Undo gives the file back."""
    doc = Document(session, editor_path)
    raw = session.samples(doc.path)
    before = int16s(raw)
    first, last = select(doc)
    effects_item(doc, "Stretch / Shrink")
    dialog = doc.editor.dialog("^Enter Percentage to Stretch/Shrink$")
    session.focus(dialog)
    session.keys("ctrl+a")
    session.type_text("50")
    session.screenshot("percentage")
    session.keys("Return")
    time.sleep(1.0)
    got = save_as(doc, "shrunk.wav")
    half = model(session, "resample", "IN", "OUT", "16", "50", "50", data=raw[2 * (first - 1):2 * last])
    n = last - first + 1
    want = list(before[:first - 1]) + list(half) + [0] * (n - len(half)) + list(before[last:])
    check(len(half) < n // 2 + 3, "the model made %d of %d" % (len(half), n))
    check(list(got) == want, "the shrunk file is not the model's")
    check(all(v == 0 for v in got[first - 1 + len(half):last]), "the rest of the selection is not silent")
    undo(doc)
    check(save_as(doc, "undone.wav") == before, "Undo did not give the file back")


if __name__ == "__main__":
    main({"modulate_on_mouse_selection": modulate_on_mouse_selection,
          "stretch_without_move_leaves_silence": stretch_without_move_leaves_silence})
