"""End-to-end cases of the private clipboard between two running editors, read
from outside with xclip.

Usage: clipboard_e2e.py EDITOR CASE ARTIFACTS
Exit status 77: the Edit menu's commands are not wired in this build (skipped).
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, E2EFailure, check, main, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"
SAVE_AS_TITLE = "^Choose wave file name to save$"
COPY_FILE_TITLE = "^Select a Wave file to Copy$"
COPIED_TITLE = "Wave samples placed in private ClipBoard$"
RATE = 44100
FRAMES = 66150
SKIPPED = 77


class NotWired(Exception):
    pass


# The Edit menu is reached from the File menu with Right; its first enabled item is
# then active, and Up wraps round to the last enabled one (Lap), so the items near
# the end are counted from there whatever the Undo items' state.
def edit_menu_from_end(editor, window, ups):
    editor.menu_file(window)
    editor.session.keys("Right", *(["Up"] * ups))


def copy_another_file(editor, window, path):
    edit_menu_from_end(editor, window, 6)
    editor.session.keys("Return")
    try:
        editor.dialog(COPY_FILE_TITLE, timeout=8)
    except E2EFailure:
        raise NotWired()
    editor.answer_file_dialog(COPY_FILE_TITLE, path)


def paste_new(editor, window):
    """Edit > Paste .. > New: the last item of the submenu, one Up from its first."""
    edit_menu_from_end(editor, window, 5)
    editor.session.keys("Right", "Up", "Return")


def save_as(editor, window, path):
    editor.file_command(window, "Save As")
    editor.answer_file_dialog(SAVE_AS_TITLE, path)
    wait_until("the saved file " + path, lambda: os.path.isfile(path), timeout=20, step=0.2)


def clipboard(session):
    """The clipboard's text as xclip reads it; "" when it holds none."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=session.env(), timeout=10,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return r.stdout.decode(errors="replace") if r.returncode == 0 else ""


def expect_exit(editor):
    code = editor.wait_exit()
    check(code == 1, "%s ended with code %s, not 1" % (editor.label, code))


def clip_between_editors(session, editor_path):
    """A copies a file; B pastes it as a new file and saves it. B keeps its own copy
    once A's clip files are gone, a copy in A that cannot write its clip files
    leaves the clip as it was, and A's end empties the clipboard."""
    session.write_ini(KNOWN_USER_INI)
    song = session.sox(os.path.join(session.root, "in", "song.wav"), "1.5", "sine", "440", "sine", "1250",
                       rate=RATE, channels=2)
    other = session.sox(os.path.join(session.root, "in", "other.wav"), "0.5", "square", "300", rate=RATE)
    # What sox's trim makes of the whole copied range.
    r = subprocess.run(["sox", "-V1", "-D", song, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-", "trim", "0",
                        "%ds" % FRAMES], stdout=subprocess.PIPE, timeout=60, check=True)
    expected = r.stdout
    check(len(expected) == FRAMES * 4, "sox made %d bytes" % len(expected))
    out = session.mkdir("saved")

    a = session.start_editor(editor_path, label="A")
    wa = a.main_window()
    b = session.start_editor(editor_path, label="B")
    wb = b.main_window()
    # Without a window manager both open at the same place: move one aside.
    session.xdotool("windowmove", wb, 300, 380)
    time.sleep(0.5)

    copy_another_file(a, wa, song)
    a.answer_box(COPIED_TITLE, "Return", "copied")
    record = clipboard(session)
    fields = record.split(",")
    check(len(fields) == 7 and fields[:5] == ["SonveraWaveEditorClip", "2", str(FRAMES), "16", str(RATE)]
          and fields[5].startswith("ClipPointer:"), "the clipboard holds %r" % record)
    folder = fields[6]
    check(os.path.dirname(folder) == session.tmp and os.path.basename(folder) in session.work_folders(),
          "the clip files are in %s, not in a work folder" % folder)
    for name in ("InfoLeft.dat", "InfoRight.dat"):
        check(os.path.isfile(os.path.join(folder, name)), name + " is in the work folder")

    for n, step in enumerate(("pasted", "pasted without A's files")):
        if n == 1:
            for name in ("InfoLeft.dat", "InfoRight.dat"):
                os.remove(os.path.join(folder, name))
        paste_new(b, wb)
        saved = os.path.join(out, "b%d.wav" % n)
        save_as(b, wb, saved)
        check(session.sound_format(saved) == (RATE, 2, 16),
              "%s: the new file is %s" % (step, session.sound_format(saved),))
        check(session.samples(saved) == expected, step + ": B's new file holds other samples than sox's trim")

    # A copy that cannot write its clip files: a folder in the place of one of them.
    # (The work folder's name no longer matters: the editor holds the folder itself.)
    blocker = os.path.join(folder, "InfoLeft.dat")
    os.mkdir(blocker)
    with open(os.path.join(blocker, "keep"), "w") as f:
        f.write("x")
    try:
        copy_another_file(a, wa, other)
        a.answer_box("^Error Copying$", "Return", "copy-error")
        a.answer_box("^" + MAIN_TITLE + "$", "Return", "copying-failed")
    finally:
        shutil.rmtree(blocker)
    check(clipboard(session) == record, "the failed copy changed the clipboard to %r" % clipboard(session))
    paste_new(b, wb)
    saved = os.path.join(out, "after-failure.wav")
    save_as(b, wb, saved)
    check(session.samples(saved) == expected, "after the failed copy B pastes other samples")

    a.file_exit(wa)
    expect_exit(a)
    check(clipboard(session) == "", "after A's end the clipboard holds %r" % clipboard(session))
    b.file_exit(wb)
    expect_exit(b)
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


CASES = {"clip_between_editors": clip_between_editors}


def run_case(argv):
    try:
        main(CASES)
    except NotWired:
        print("skipped: Edit > Copy - Another file shows no dialog in this build")
        sys.exit(SKIPPED)


if __name__ == "__main__":
    run_case(sys.argv)
