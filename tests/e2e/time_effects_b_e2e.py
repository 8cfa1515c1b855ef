"""End-to-end cases of Echo and Reverb through the Effects menu: Echo on a whole
file grows it by the echo tail; an impulse through Reverb gives one echo in each
slot of the taps; each saved and read back by sox, the [Effects] key written
from the dialog's texts after OK. Echo on a file another program has cut short:
one box tells of the change and one of the failed command, and pointer moves over
the waveform afterwards read the part cut as silence.

Usage: time_effects_b_e2e.py EDITOR CASE ARTIFACTS
"""

import array
import os
import struct
import sys
import time
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import E2EFailure, check, main, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"
OPEN_TITLE = "^Select a Wave file to Open$"
SAVE_AS_TITLE = "^Choose wave file name to save$"
EFFECTS_MENU = 7  # places right of File


def int16s(data):
    a = array.array("h")
    a.frombytes(data)
    if sys.byteorder != "little":
        a.byteswap()
    return a


def effects_item(editor, window, name):
    """Effects > name: the items above it that are enabled depend on the commands
    built, so the steps down are searched until the selection step names it."""
    for downs in range(8):
        editor.menu_file(window)
        editor.session.keys(*(["Right"] * EFFECTS_MENU + ["Down"] * downs + ["Return"]))
        try:
            editor.dialog(r"^ Confirm Selection \[%s\]$" % name, timeout=4)
        except E2EFailure:
            editor.session.keys("Escape", "Escape", "Escape")
            time.sleep(0.3)
            continue
        editor.answer_box(r"^ Confirm Selection \[%s\]$" % name, "Return", "confirm-" + name)
        return
    raise E2EFailure("Effects > %s was not found" % name)


def save_as(editor, window, path):
    editor.file_command(window, "Save As")
    editor.answer_file_dialog(SAVE_AS_TITLE, path)
    wait_until("the saved file " + path, lambda: os.path.isfile(path) and os.path.getsize(path) > 44,
               timeout=20, step=0.2)
    time.sleep(0.5)


def echo_at_the_end_grows_the_file(session, editor_path):
    session.write_ini(KNOWN_USER_INI + "[Effects]\nEcho=0.05,0.05,3,80,0,100\n")
    song = session.sox(os.path.join(session.mkdir("in"), "song.wav"), "0.5", "sine", "440", "vol", "0.5")
    before = int16s(session.samples(song))
    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    time.sleep(1.0)
    effects_item(editor, window, "Echo")
    editor.dialog("^Enter Echo Parameters:$")
    session.keys("Return")
    time.sleep(1.0)
    out = os.path.join(session.mkdir("out"), "echo.wav")
    save_as(editor, window, out)
    got = int16s(session.samples(out))
    # Three echoes, the last 0.15 s late: 3308 samples at 22.05 kHz.
    check(len(got) == len(before) + 3308, "%d samples saved, %d expected" % (len(got), len(before) + 3308))
    check(any(got[len(before):]), "the tail is silent")
    first = round(0.05 * 22050)
    check(list(got[:first]) == list(before[:first]), "the audio before the first echo changed")
    check(session.read_ini().get("Effects", {}).get("Echo") == ".05,.05,3,80,0,100",
          "the Echo key is %r" % session.read_ini().get("Effects", {}).get("Echo"))


def reverb_impulse_fills_each_slot(session, editor_path):
    session.write_ini(KNOWN_USER_INI + "[Effects]\nReverb=0.3,30\n")
    path = os.path.join(session.mkdir("in"), "impulse.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(struct.pack("<h", 32767) + b"\0\0" * 19999)
    editor = session.start_editor(editor_path, [path])
    window = editor.main_window()
    time.sleep(1.0)
    effects_item(editor, window, "Reverb")
    editor.dialog("^Enter Reverb Parameters:$")
    session.keys("Return")
    time.sleep(1.0)
    out = os.path.join(session.mkdir("out"), "reverb.wav")
    save_as(editor, window, out)
    got = int16s(session.samples(out))
    check(len(got) == 20000 and got[0] == 32767, "the impulse itself changed")
    # 735-sample slots: tap k lies round(r x 735) + k x 735 - 1 samples late, r in
    # [0, 1), so from k x 735 - 1 to (k + 1) x 735 - 1, the last shared with the next
    # tap's first; the 18th has gain 0.
    taps = [i for i in range(1, len(got)) if got[i]]
    check(len(taps) == 17 and all(735 * k - 1 <= d <= 735 * (k + 1) - 1 for k, d in enumerate(taps, 1)),
          "taps at %s" % taps)
    check(session.read_ini().get("Effects", {}).get("Reverb") == ".3,30",
          "the Reverb key is %r" % session.read_ini().get("Effects", {}).get("Reverb"))


def echo_on_a_source_cut_short(session, editor_path):
    session.write_ini(KNOWN_USER_INI + "[Effects]\nEcho=0.05,0.05,3,80,0,100\n")
    song = session.sox(os.path.join(session.mkdir("in"), "long.wav"), "600", "sine", "440", "vol", "0.5")
    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    time.sleep(1.0)
    pid = editor.proc.pid
    boxes = ("^File Changed on Disk$", "^Echo Error$", "^Read Error$")

    def pointer_moves(label):
        """Over the document window, mostly past where the file now ends; then no box."""
        x, y, w, h = session.geometry(window)
        for row in (0.35, 0.5, 0.65):
            for step in range(5, 66, 3):
                session.xdotool("mousemove", x + w * step // 100, y + int(h * row))
                time.sleep(0.03)
        time.sleep(1.5)
        session.screenshot(label)
        for title in boxes:
            check(not session.windows(title, pid), "a box %r came with the pointer moves %s" % (title, label))

    # 1 MiB keeps the first 24 s of the 600. The file-system watch tells of it.
    os.truncate(song, 1 << 20)
    editor.answer_box(boxes[0], "Return", "changed")
    # Before the Echo too: its menu steps move the pointer over the waveform, and a
    # box coming then would be closed by them unseen.
    pointer_moves("before-echo")
    effects_item(editor, window, "Echo")
    editor.dialog("^Enter Echo Parameters:$")
    session.keys("Return")
    editor.answer_box(boxes[1], "Return", "echo-failed")
    pointer_moves("after-echo")
    editor.check_running()


if __name__ == "__main__":
    main({"echo_at_the_end_grows_the_file": echo_at_the_end_grows_the_file,
          "reverb_impulse_fills_each_slot": reverb_impulse_fills_each_slot,
          "echo_on_a_source_cut_short": echo_on_a_source_cut_short})
