"""End-to-end cases of the names a save writes to, in a folder every user may write
(mode 1777, as /tmp): another user's links there, at the name or at a folder on
the way to it, are never followed and their files never replaced or removed; and a
Save As onto a file another document window has open saves nothing.

Usage: save_names_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bookmark_keys_e2e import Reference  # noqa: E402
from harness import MAIN_TITLE, E2EFailure, as_other_user, check, main, skip, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=0\n"
SAVE_AS_TITLE = "^Choose wave file name to save$"
SAVE_SELECTED_TITLE = "^Select file name to to save selected$"
MINE = b"my own bytes, mode 0600"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Shared:
    """A sticky folder every user may write, the other user's empty 0600 file
    `theirs` in it, and a 0600 file of ours in a folder of ours elsewhere."""

    def __init__(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            skip("only root may act as another user")
        self.base = tempfile.mkdtemp(prefix="sv-e2e-names-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        os.chmod(self.base, 0o755)
        self.folder = os.path.join(self.base, "shared")
        os.mkdir(self.folder)
        os.chmod(self.folder, 0o1777)
        private = os.path.join(self.base, "private")
        os.mkdir(private, 0o711)
        self.mine = os.path.join(private, "mine.wav")
        with open(self.mine, "wb") as f:
            f.write(MINE)
        os.chmod(self.mine, 0o600)
        self.theirs = os.path.join(self.folder, "theirs")
        as_other_user(self.folder, "import os; os.close(os.open('theirs', os.O_CREAT | os.O_WRONLY, 0o600))")

    def path(self, name):
        return os.path.join(self.folder, name)

    def plant_links(self, links):
        """links: {name: 'mine' or 'theirs'}, made by the other user."""
        as_other_user(self.folder, "import os, sys\n"
                                   "for name, target in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                   "    os.symlink(target, name)\n",
                      *[x for name, to in links.items() for x in (name, self.mine if to == "mine" else "theirs")])

    def check_targets(self, after):
        check(read_bytes(self.mine) == MINE, "our own 0600 file was written after " + after)
        check(read_bytes(self.theirs) == b"", "the other user's file was written after " + after)
        st = os.stat(self.theirs)
        check(st.st_uid == 65534, "the other user's file changed owner after " + after)

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def save_as(editor, window, path):
    editor.file_command(window, "Save As")
    editor.answer_file_dialog(SAVE_AS_TITLE, path)


def name_typed_into(session, editor, title, path):
    """Types path into the file dialog and accepts it. The dialog may stand in the
    folder another user's link leads to, whose listing can still be loading while
    the name's completion pops up and takes the first Return: a dialog still open
    with no other window of the editor come is given a second one."""
    dialog = editor.dialog(title)
    session.focus(dialog)
    session.keys("ctrl+a")
    session.type_text(path)
    time.sleep(0.3)
    session.keys("Return")
    try:
        wait_until("the file dialog %r to close" % title, lambda: dialog not in session.windows(title, editor.proc.pid),
                   timeout=4)
    except E2EFailure:
        boxes = [w for w in session.windows("^" + MAIN_TITLE + "$", editor.proc.pid) if session.geometry(w)[2] < 700]
        check(not boxes, "a box came over the file dialog")
        session.focus(dialog)
        session.keys("Return")
        wait_until("the file dialog %r to close" % title, lambda: dialog not in session.windows(title, editor.proc.pid))


def dialog_again_cancelled(session, editor, label, title=SAVE_AS_TITLE):
    dialog = editor.dialog(title)
    session.screenshot(label)
    session.focus(dialog)
    session.keys("Escape")
    wait_until("the file dialog to close", lambda: not session.windows(title, editor.proc.pid))


def save_as_through_another_users_links(session, editor_path):
    """A document with bookmarks, saved as WAV and as MP3 under names that are the
    other user's links to a 0600 file of ours and to an empty file of theirs: a box
    each time, the dialog comes again, nothing is written. Saved under new names
    whose side files are such links: the audio is saved, a box says the bookmark
    file was not written, and both targets keep their bytes."""
    shared = Shared()
    try:
        song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
        reference = Reference(session.mkdir("reference"))
        reference.write([dict(name="secret name", remark="secret remark", color=0x3366CC, height=70, floating=0,
                              type=2, **{"from": 100, "to": 2000})], os.path.splitext(song)[0] + ".SvBok")
        session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
        links = {"out.wav": "mine", "out2.wav": "theirs", "out.mp3": "mine", "out2.mp3": "theirs",
                 "take.SvBok": "mine", "take2.SvBok": "theirs"}
        shared.plant_links(links)
        editor = session.start_editor(editor_path, [song])
        window = editor.main_window()
        time.sleep(1.0)

        for name in ("out.wav", "out2.wav", "out.mp3", "out2.mp3"):
            save_as(editor, window, shared.path(name))
            editor.answer_box("^" + MAIN_TITLE + "$", "Return", "refused-" + name)
            dialog_again_cancelled(session, editor, "again-" + name)
            shared.check_targets("Save As " + name)
            check(os.path.islink(shared.path(name)), name + " is no longer the other user's link")

        want = session.samples(song)
        for name in ("take.wav", "take2.wav"):
            saved = shared.path(name)
            save_as(editor, window, saved)
            editor.answer_box("^Error Saving Bookmark File$", "Return", "side-file-" + name)
            check(os.path.isfile(saved) and not os.path.islink(saved), name + " was not saved")
            check(session.samples(saved) == want, name + " holds other samples")
            shared.check_targets("Save As " + name)

        for name in links:
            check(os.path.islink(shared.path(name)), name + " is no longer the other user's link")
        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
        shared.check_targets("the exit")
    finally:
        shared.remove()


def save_leaves_another_users_side_files(session, editor_path):
    """The other user's report.SvBok and report.bok in the shared folder stay as they
    are when we save a document without bookmarks as report.wav there."""
    shared = Shared()
    try:
        song = session.sox(os.path.join(session.root, "in", "plain.wav"), "1", "sine", "440", rate=22050)
        as_other_user(shared.folder, "for n in ('report.SvBok', 'report.bok'): open(n, 'wb').write(b'theirs: ' + n.encode())")
        session.write_ini(KNOWN_USER_INI)
        editor = session.start_editor(editor_path, [song])
        window = editor.main_window()
        time.sleep(1.0)
        saved = shared.path("report.wav")
        save_as(editor, window, saved)
        wait_until("the saved file", lambda: os.path.isfile(saved), timeout=20, step=0.2)
        time.sleep(1.0)
        check(session.samples(saved) == session.samples(song), "report.wav holds other samples")
        for n in ("report.SvBok", "report.bok"):
            path = shared.path(n)
            check(os.path.isfile(path) and read_bytes(path) == b"theirs: " + n.encode(),
                  "the other user's %s was removed or changed" % n)
        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
    finally:
        shared.remove()


def save_as_onto_an_open_document(session, editor_path):
    """Two documents open; Save As in the second onto the first's file is refused with
    a box, and the first's file is byte for byte as it was."""
    session.write_ini(KNOWN_USER_INI)
    first = session.sox(os.path.join(session.root, "in", "first.wav"), "1", "sine", "440", rate=22050)
    second = session.sox(os.path.join(session.root, "in", "second.wav"), "2", "sine", "880", rate=8000)
    before = read_bytes(first)
    editor = session.start_editor(editor_path, [first])
    window = editor.main_window()
    time.sleep(1.0)
    editor.file_open(window)
    editor.answer_file_dialog("^Select a Wave file to Open$", second)
    time.sleep(1.5)
    save_as(editor, window, first)
    editor.answer_box("^" + MAIN_TITLE + "$", "Return", "already-open")
    time.sleep(1.0)
    check(not session.windows(SAVE_AS_TITLE, editor.proc.pid), "the file dialog came again")
    check(read_bytes(first) == before, "the first document's file was written")
    editor.file_exit(window)
    check(editor.wait_exit() == 1, "the editor did not end normally")
    check(read_bytes(first) == before, "the first document's file was written at the exit")


def save_through_another_users_folder_link(session, editor_path):
    """The other user's link d in the shared folder leads to a private folder of
    ours that holds x.wav: Save As d/x.wav and d/new.wav, and Save Selected Part
    d/part.wav, each get a box naming their link, then the dialog again; the private
    folder holds what it held, byte for byte."""
    shared = Shared()
    try:
        song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
        private = os.path.dirname(shared.mine)
        session.sox(os.path.join(private, "x.wav"), "0.5", "sine", "880", rate=8000)
        os.chmod(private, 0o700)
        before = {n: read_bytes(os.path.join(private, n)) for n in os.listdir(private)}
        as_other_user(shared.folder, "import os, sys; os.symlink(sys.argv[1], 'd')", private)
        session.write_ini(KNOWN_USER_INI)
        editor = session.start_editor(editor_path, [song])
        window = editor.main_window()
        time.sleep(1.0)

        for name in ("x.wav", "new.wav"):
            editor.file_command(window, "Save As")
            name_typed_into(session, editor, SAVE_AS_TITLE, shared.path("d/" + name))
            editor.answer_box("^" + MAIN_TITLE + "$", "Return", "refused-" + name)
            dialog_again_cancelled(session, editor, "again-" + name)
        editor.file_command(window, "Save Selected Part")
        editor.answer_box(r"^ Confirm Selection \[Save Selected\]$", "Return", "whole-file")
        name_typed_into(session, editor, SAVE_SELECTED_TITLE, shared.path("d/part.wav"))
        editor.answer_box("^" + MAIN_TITLE + "$", "Return", "refused-part.wav")
        dialog_again_cancelled(session, editor, "again-part.wav", SAVE_SELECTED_TITLE)

        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
        after = {n: read_bytes(os.path.join(private, n)) for n in os.listdir(private)}
        check(sorted(after) == sorted(before), "the private folder now holds %s" % sorted(after))
        check(after == before, "a file of the private folder was written")
        check(os.path.islink(shared.path("d")), "the other user's link d is gone")
    finally:
        shared.remove()


CASES = {
    "save_as_through_another_users_links": save_as_through_another_users_links,
    "save_leaves_another_users_side_files": save_leaves_another_users_side_files,
    "save_through_another_users_folder_link": save_through_another_users_folder_link,
    "save_as_onto_an_open_document": save_as_onto_an_open_document,
}

if __name__ == "__main__":
    main(CASES)
