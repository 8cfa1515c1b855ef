"""End-to-end cases of the effect commands through the Effects menu: the
Equalizer on a range selected with the mouse, with gains preset in the settings
file, saved and read back by sox against the numpy model; a noise profile from
sox's white noise, the filter applied to a whole file, saved and read back by sox
against the numpy model; and a profile refused in a document of another
sampling rate.

Usage: effects_e2e.py EDITOR CASE ARTIFACTS
"""

import array
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, E2EFailure, check, main, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"
OPEN_TITLE = "^Select a Wave file to Open$"
SAVE_AS_TITLE = "^Choose wave file name to save$"
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "effects", "effects_model.py")
# Debian's interpreter carries numpy.
NUMPY_PYTHON = "/usr/bin/python3"
EFFECTS_MENU = 7  # places right of File


class Menu:
    """Effects > Noise Reduction > item. The Effects menu opens on its first enabled
    item; which one that is depends on the effect commands built, so the number
    of steps down to the submenu is found once, by the dialog the first command
    opens, and kept."""

    def __init__(self, editor, window):
        self.editor = editor
        self.window = window
        self.downs = None

    def run(self, index, downs):
        self.editor.menu_file(self.window)
        self.editor.session.keys(*(["Right"] * EFFECTS_MENU + ["Down"] * downs + ["Right"] + ["Down"] * index
                                   + ["Return"]))

    def noise(self, index, expect_title):
        """Runs item index and waits for the window titled expect_title."""
        if self.downs is not None:
            self.run(index, self.downs)
            return self.editor.dialog(expect_title)
        # Equalizer and Band Pass/Stop Filter come first, so the submenu is most
        # likely two steps down.
        for downs in (2, 0, 1, 3):
            self.run(index, downs)
            try:
                window = self.editor.dialog(expect_title, timeout=4)
            except E2EFailure:
                self.editor.session.screenshot("not-the-noise-menu-%d" % downs)
                self.editor.session.keys("Escape", "Escape", "Escape")
                time.sleep(0.3)
                continue
            self.downs = downs
            return window
        raise E2EFailure("Effects > Noise Reduction > %d did not open %r" % (index, expect_title))


def confirm_whole_file(editor, name):
    """The selection step with nothing selected offers the whole file: OK."""
    editor.answer_box(r"^ Confirm Selection \[%s\]$" % name, "Return", "confirm-" + name.replace(" ", "-"))


def open_file(editor, window, path):
    editor.file_open(window)
    editor.answer_file_dialog(OPEN_TITLE, path)
    time.sleep(1.0)


def save_as(editor, window, path):
    editor.file_command(window, "Save As")
    editor.answer_file_dialog(SAVE_AS_TITLE, path)
    wait_until("the saved file " + path, lambda: os.path.isfile(path) and os.path.getsize(path) > 44,
               timeout=20, step=0.2)
    time.sleep(0.5)


def int16s(data):
    a = array.array("h")
    a.frombytes(data)
    if sys.byteorder != "little":
        a.byteswap()
    return a


def model_filter(session, noise, x):
    """The numpy model's filter of x with the profile of noise (16-bit, 1024 points)."""
    folder = session.mkdir("model")
    paths = [os.path.join(folder, n) for n in ("noise.raw", "in.raw", "out.raw")]
    with open(paths[0], "wb") as f:
        f.write(noise)
    with open(paths[1], "wb") as f:
        f.write(x)
    subprocess.run([NUMPY_PYTHON, MODEL, "noise", paths[0], paths[1], paths[2], "16", "1024"], check=True,
                   timeout=120)
    with open(paths[2], "rb") as f:
        return int16s(f.read())


def noise_filter_from_menu(session, editor_path):
    """Choose Pure Noise on a whole file of sox's white noise, then Apply Noise
    Filter on a whole file of tones and noise: saved, it is the model's within 2."""
    session.write_ini(KNOWN_USER_INI)
    folder = session.mkdir("in")
    noise = session.sox(os.path.join(folder, "noise.wav"), "1", "whitenoise", "vol", "0.1", rate=44100)
    song = os.path.join(folder, "song.wav")
    subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16", song, "synth", "1.5", "sine", "440",
                    "sine", "2500", "synth", "whitenoise", "amod", "0.95", "vol", "0.5"], check=True)
    song_samples = session.samples(song)
    expected = model_filter(session, session.samples(noise), song_samples)
    check(len(expected) == len(song_samples) // 2, "the model gave %d samples" % len(expected))

    editor = session.start_editor(editor_path, [noise])
    window = editor.main_window()
    time.sleep(1.0)
    menu = Menu(editor, window)
    menu.noise(0, r"^ Confirm Selection \[Define Noise\]$")
    confirm_whole_file(editor, "Define Noise")

    open_file(editor, window, song)
    menu.noise(1, r"^ Confirm Selection \[Noise Filter\]$")
    confirm_whole_file(editor, "Noise Filter")
    out = os.path.join(session.mkdir("out"), "filtered.wav")
    save_as(editor, window, out)
    session.screenshot("filtered")

    check(session.sound_format(out) == (44100, 1, 16), "the saved file is %s" % (session.sound_format(out),))
    got = int16s(session.samples(out))
    check(len(got) == len(expected), "%d samples saved, %d expected" % (len(got), len(expected)))
    worst = max(range(len(got)), key=lambda i: abs(got[i] - expected[i]))
    check(abs(got[worst] - expected[worst]) <= 2,
          "sample %d is %d, the model's %d" % (worst + 1, got[worst], expected[worst]))
    check(got != int16s(song_samples), "the filter changed nothing")


def noise_profile_other_rate(session, editor_path):
    """A profile taken at 44.1 kHz is refused in a 22.05 kHz document: the box asks
    for a noise definition before any selection step, and the document is unchanged."""
    session.write_ini(KNOWN_USER_INI)
    folder = session.mkdir("in")
    noise = session.sox(os.path.join(folder, "noise.wav"), "0.5", "whitenoise", "vol", "0.1", rate=44100)
    low = session.sox(os.path.join(folder, "low.wav"), "1", "sine", "440", "vol", "0.5", rate=22050)

    editor = session.start_editor(editor_path, [noise])
    window = editor.main_window()
    time.sleep(1.0)
    menu = Menu(editor, window)
    menu.noise(0, r"^ Confirm Selection \[Define Noise\]$")
    confirm_whole_file(editor, "Define Noise")

    open_file(editor, window, low)
    menu.noise(1, "^" + MAIN_TITLE + "$")
    editor.answer_box("^" + MAIN_TITLE + "$", "Return", "refused")
    time.sleep(0.5)
    check(not session.windows(r"^ Confirm Selection", editor.proc.pid), "a selection step followed the refusal")
    out = os.path.join(session.mkdir("out"), "low.wav")
    save_as(editor, window, out)
    check(session.samples(out) == session.samples(low), "the refused document changed")


def model_eq(session, x, rate, gains):
    """The numpy model's equaliser of 16-bit x with gain steps gains."""
    folder = session.mkdir("model")
    src, dst = os.path.join(folder, "eq_in.raw"), os.path.join(folder, "eq_out.raw")
    with open(src, "wb") as f:
        f.write(x)
    subprocess.run([NUMPY_PYTHON, MODEL, "eq", src, dst, str(rate), "16"] + [str(g) for g in gains], check=True,
                   timeout=120)
    with open(dst, "rb") as f:
        return int16s(f.read())


def equalizer_on_mouse_range(session, editor_path):
    """A range dragged with the mouse, Effects > Equalizer with the gains the
    settings file holds, OK: saved and read back by sox, the range is the model's
    equaliser of it and every other sample is as it was."""
    import selection_e2e
    gains = [40, -30, 7, 25, -50, 12, 0, 50]
    selection_e2e.INI += "[Effects]\nEqualizer=%s\n" % ",".join(str(g) for g in [len(gains)] + gains)
    doc = selection_e2e.Document(session, editor_path, synth=("sine", "300", "sine", "3000", "vol", "0.5"))
    p = doc.picture
    x0, x1 = p.x(0.2), p.x(0.7)
    doc.drag(x0, x1, p.y(0.3))
    first, last = sorted((p.sample_at(x0), p.sample_at(x1)))
    doc.park()

    doc.menu_bar(EFFECTS_MENU, 0)
    frm = doc.editor.dialog("^ Equalizer$")
    session.screenshot("equalizer")
    session.focus(frm)
    session.keys("Return")
    wait_until("the equaliser window to close", lambda: not session.windows("^ Equalizer$", doc.editor.proc.pid))
    time.sleep(1.0)
    out = os.path.join(session.mkdir("out"), "equalized.wav")
    save_as(doc.editor, doc.window, out)
    session.screenshot("equalized")

    before = int16s(session.samples(doc.path))
    got = int16s(session.samples(out))
    check(len(got) == len(before), "%d samples saved, %d expected" % (len(got), len(before)))
    want = model_eq(session, before[first - 1:last].tobytes(), selection_e2e.RATE, gains)
    check(got[first - 1:last] == want, "samples %d..%d are not the model's equaliser" % (first, last))
    check(got[:first - 1] == before[:first - 1] and got[last:] == before[last:],
          "samples outside %d..%d changed" % (first, last))
    check(want != before[first - 1:last], "the model changed nothing")


if __name__ == "__main__":
    main({"noise_filter_from_menu": noise_filter_from_menu, "noise_profile_other_rate": noise_profile_other_rate,
          "equalizer_on_mouse_range": equalizer_on_mouse_range})
