"""End-to-end cases of the Volume, Format, Change Size and Generate commands,
reached through the menu bar by caption: each result saved and read back by sox.

Usage: processing_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import FILE_MENU, MAIN_TITLE, check, main, pcm16, wait_until  # noqa: E402

# An earlier run's settings: no colour-scheme question, no tips over the window.
INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=0\n"
SAVE_AS_TITLE = "^Choose wave file name to save$"
RATE = 22050
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processing", "volume_model.py")
# Debian's interpreter carries numpy.
NUMPY_PYTHON = "/usr/bin/python3"


class Doc:
    """A sox-made file opened on the command line, and its editor."""

    def __init__(self, session, editor_path, *synth, channels=1):
        session.write_ini(INI)
        self.session = session
        self.path = session.sox(os.path.join(session.root, "in", "source.wav"), "2", *synth, rate=RATE,
                                channels=channels)
        self.original = pcm16(session.samples(self.path))
        self.editor = session.start_editor(editor_path, [self.path])
        self.window = self.editor.main_window()
        self.saved = 0
        time.sleep(1.0)

    def menu(self, caption, *keys):
        self.editor.menu(self.window, caption, *keys)

    def confirm_whole_file(self, operation):
        """Nothing is selected: the selection step offers the whole file, OK."""
        self.editor.answer_box(r"^ Confirm Selection \[%s\]$" % operation.replace(".", r"\."), "Return",
                               "confirm")

    def save_as(self):
        """Save As to a new name: the file's samples as sox reads them, and the file."""
        self.saved += 1
        out = os.path.join(self.session.mkdir("out"), "saved%d.wav" % self.saved)
        self.editor.file_command(self.window, "Save As")
        self.editor.answer_file_dialog(SAVE_AS_TITLE, out)
        wait_until("the saved file " + out, lambda: os.path.isfile(out) and os.path.getsize(out) > 44,
                   timeout=20, step=0.2)
        time.sleep(0.5)
        return pcm16(self.session.samples(out)), out


def fade_out_whole_file(session, editor_path):
    """Volume > Fade Out with nothing selected: the confirm step takes the whole
    file; saved, it is the volume model's ramp 1 to 0 and sox's linear fade out,
    each within 1."""
    doc = Doc(session, editor_path, "sine", "440", "vol", "0.8")
    doc.menu("Volume", "Down", "Return")  # Maximize, then Fade Out
    doc.confirm_whole_file("Fade Out")
    time.sleep(1.0)
    got, _ = doc.save_as()
    session.screenshot("faded")

    n = len(doc.original)
    folder = session.mkdir("model")
    src, dst = os.path.join(folder, "in.raw"), os.path.join(folder, "out.raw")
    with open(src, "wb") as f:
        f.write(doc.original.tobytes())
    subprocess.run([NUMPY_PYTHON, MODEL, src, dst, "ramp", "1", "0", "16"], check=True, timeout=60)
    with open(dst, "rb") as f:
        model = pcm16(f.read())
    faded = os.path.join(folder, "sox.wav")
    subprocess.run(["sox", "-D", doc.path, faded, "fade", "t", "0", "%ds" % n, "%ds" % n], check=True, timeout=60)
    by_sox = pcm16(session.samples(faded))

    check(len(got) == n, "%d samples saved, %d opened" % (len(got), n))
    for what, want in (("the model's", model), ("sox's", by_sox)):
        check(len(want) == n, "%s fade has %d samples" % (what, len(want)))
        worst = max(range(n), key=lambda i: abs(got[i] - want[i]))
        check(abs(got[worst] - want[worst]) <= 1,
              "sample %d is %d, %s %d" % (worst + 1, got[worst], what, want[worst]))
    check(got[0] == doc.original[0] and max(abs(v) for v in got[-50:]) < 50, "the fade does not run 1 to 0")


def eight_bits_then_undo(session, editor_path):
    """File > Format > 8 Bit, Yes: saved, an 8-bit file within sox's own 8-bit copy
    by 1 step; Edit > Undo, Save As: the 16-bit original, sample for sample."""
    doc = Doc(session, editor_path, "sine", "300", "vol", "0.6")
    # Down to Format, whose submenu opens on Mono; Stereo, then 8 Bit.
    doc.menu("File", *(["Down"] * (FILE_MENU.index("Format") + 1) + ["Right", "Down", "Down", "Return"]))
    doc.editor.answer_box("^Changing Bit format$", "Return", "yes-8-bits")
    time.sleep(1.0)
    got, out = doc.save_as()
    check(session.sound_format(out) == (RATE, 1, 8), "the 8-bit file is %s" % (session.sound_format(out),))
    eight = os.path.join(session.mkdir("model"), "sox8.wav")
    subprocess.run(["sox", "-D", doc.path, "-b", "8", eight], check=True, timeout=60)
    by_sox = pcm16(session.samples(eight))
    check(len(got) == len(by_sox), "%d samples saved, sox made %d" % (len(got), len(by_sox)))
    worst = max(range(len(got)), key=lambda i: abs(got[i] - by_sox[i]))
    check(abs(got[worst] - by_sox[worst]) <= 256,
          "sample %d is %d, sox's 8-bit %d" % (worst + 1, got[worst], by_sox[worst]))

    doc.menu("Edit", "Return")  # Undo, the first item
    time.sleep(1.0)
    got, out = doc.save_as()
    check(session.sound_format(out) == (RATE, 1, 16), "after Undo the file is %s" % (session.sound_format(out),))
    check(got == doc.original, "Undo did not give the original samples back")


def refused_volume_entry(session, editor_path):
    """Volume > Change .. > Enter % with 2000.5: the "Adjust Volume Failed" box,
    and the document saved afterwards is the file as opened."""
    doc = Doc(session, editor_path, "sine", "440", "vol", "0.5")
    # Maximize, Fade Out, Fade In, Change .. whose submenu opens on Enter %.
    doc.menu("Volume", "Down", "Down", "Down", "Right", "Return")
    doc.confirm_whole_file("Adj. Vol. Enter")
    entry = doc.editor.dialog("^" + MAIN_TITLE + "$")
    session.focus(entry)
    session.keys("ctrl+a")
    session.type_text("2000.5")
    session.screenshot("entry")
    session.keys("Return")
    doc.editor.answer_box("^Adjust Volume Failed$", "Return", "refused")
    time.sleep(0.5)
    got, _ = doc.save_as()
    check(got == doc.original, "the refused entry changed the document")


def change_size_by_duration(session, editor_path):
    """File > Change Size with a duration typed: shorter keeps the start, longer adds
    silence; the saved length is the duration times the rate."""
    doc = Doc(session, editor_path, "sine", "440", "vol", "0.5")
    kept = doc.original
    for typed, frames in (("1.5", 33075), ("0:03.25", 71662)):
        doc.editor.file_command(doc.window, "Change Size")
        dialog = doc.editor.dialog(r"^ Change Size \(Duration\)$")
        session.focus(dialog)
        # The duration box has the focus; the sample count follows what is typed.
        session.keys("ctrl+a")
        session.type_text(typed)
        session.screenshot("size-" + typed.replace(":", "-"))
        session.keys("Return")
        wait_until("the size dialog to close", lambda: dialog not in session.windows(
            r"^ Change Size \(Duration\)$", doc.editor.proc.pid))
        time.sleep(1.0)
        got, _ = doc.save_as()
        check(len(got) == frames, "%s typed: %d samples saved, %d expected" % (typed, len(got), frames))
        common = min(len(kept), frames)
        check(got[:common] == kept[:common], "%s typed: the kept samples changed" % typed)
        check(all(v == 0 for v in got[common:]), "%s typed: the added samples are not silent" % typed)
        kept = got


def noise_in_both_channels(session, editor_path):
    """Generate > Noise on a stereo file with nothing selected: after its box, the
    saved file's two channels are the same noise over the whole length."""
    doc = Doc(session, editor_path, "sine", "300", "sine", "500", "vol", "0.5", channels=2)
    doc.menu("Generate", "Up", "Return")  # the last item
    doc.confirm_whole_file("Noise")
    doc.editor.answer_box("^Noise Generated$", "Return", "noise-generated")
    got, out = doc.save_as()
    check(session.sound_format(out) == (RATE, 2, 16), "the noise file is %s" % (session.sound_format(out),))
    left, right = got[0::2], got[1::2]
    check(len(left) == len(doc.original) // 2, "%d frames saved" % len(left))
    check(left == right, "the channels differ")
    check(left != doc.original[0::2], "the left channel is the tone still")
    quarter = len(left) // 4
    for k in range(4):
        part = left[k * quarter:(k + 1) * quarter]
        check(len(set(part)) > 100, "quarter %d of the noise holds %d values" % (k + 1, len(set(part))))


def undo_then_terminate(session, editor_path):
    """Fade Out on a file larger than the memory budget, so the result lies in block
    files of the work folder; Edit > Undo lets them go; SIGTERM then ends the editor
    by the signal with its work folder gone, block files and all."""
    session.write_ini(INI)
    # 7 minutes of 44.1 kHz stereo: 74 MB, past the largest budget (64 MiB).
    path = session.sox(os.path.join(session.root, "in", "long.wav"), "420", "sine", "440", "vol", "0.5",
                       rate=44100, channels=2)
    editor = session.start_editor(editor_path, [path])
    window = editor.main_window()
    time.sleep(1.0)
    work = session.work_folders()
    check(len(work) == 1, "one work folder while running, found %s" % work)
    folder = os.path.join(session.tmp, work[0])

    def block_files():
        return [n for n in os.listdir(folder) if n.startswith("tm") and n.endswith(".tmp")]

    editor.menu(window, "Volume", "Down", "Return")  # Maximize, then Fade Out
    editor.answer_box(r"^ Confirm Selection \[Fade Out\]$", "Return", "confirm")
    wait_until("block files of the faded file", lambda: len(block_files()) > 0, timeout=60, step=0.2)
    made = set(block_files())
    # The command done: the files stop coming.
    for _ in range(60):
        time.sleep(1.0)
        now = set(block_files())
        if now == made:
            break
        made = now
    editor.menu(window, "Edit", "Return")  # Undo, the first item
    wait_until("the undone fade's block files deleted", lambda: not (made & set(block_files())), timeout=30,
               step=0.1)
    os.kill(editor.proc.pid, signal.SIGTERM)
    code = editor.wait_exit()
    check(code == -signal.SIGTERM, "ended with %s, not by SIGTERM" % code)
    check(not os.path.lexists(folder), "the work folder %s is left: %s" % (
        work[0], os.listdir(folder) if os.path.isdir(folder) else "?"))


if __name__ == "__main__":
    main({"fade_out_whole_file": fade_out_whole_file, "eight_bits_then_undo": eight_bits_then_undo,
          "refused_volume_entry": refused_volume_entry, "change_size_by_duration": change_size_by_duration,
          "noise_in_both_channels": noise_in_both_channels,
          "undo_then_terminate": undo_then_terminate})
