"""End-to-end case of a source file's identity: a WAV read in place that its owner,
another user, rewrites with its old modification time set back is still noticed.

Usage: source_identity_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import shutil
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import as_other_user, check, main, pcm16, skip, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=0\n"
SAVE_AS_TITLE = "^Choose wave file name to save$"
CHANGED_TITLE = "^File Changed on Disk$"
NOBODY = 65534
PLANTED = 1234

# Run as the file's owner: every sample of the data chunk rewritten through a shared
# mapping, which raises no write event, then the times set back to what they were.
FORGE = """
import mmap, os, sys
path, start, length, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
was = os.stat(path)
with open(path, 'r+b') as f:
    m = mmap.mmap(f.fileno(), 0, flags=mmap.MAP_SHARED, prot=mmap.PROT_READ | mmap.PROT_WRITE)
    m[start:start + length] = value.to_bytes(2, 'little', signed=True) * (length // 2)
    m.flush()
    m.close()
os.utime(path, ns=(was.st_atime_ns, was.st_mtime_ns))
"""


def data_chunk(path):
    """(0-based offset, length) of a WAV file's sample bytes."""
    with open(path, "rb") as f:
        b = f.read()
    check(b[:4] == b"RIFF" and b[8:12] == b"WAVE", "%s is no WAV file" % path)
    at = 12
    while at + 8 <= len(b):
        kind, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        if kind == b"data":
            return at + 8, min(size, len(b) - at - 8)
        at += 8 + size + (size & 1)
    check(False, "no data chunk in %s" % path)


def forged_source_is_told_before_save_as(session, editor_path):
    """A sox-made WAV owned by nobody in a sticky folder of mode 1777, opened by the
    editor (root). Nobody rewrites every sample through a shared mapping and sets the
    old times back: size and modification time are as they were, only the change
    time moved. The box that tells of a source changed on disk shows once, before
    File > Save As asks for a name: from the file-system watch, which sees the times
    being set, or else from the command's own look. The saved file then holds what
    that box says the document now plays: the file's samples as they are now."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        skip("only root may act as another user")
    base = tempfile.mkdtemp(prefix="sv-e2e-identity-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        os.chmod(base, 0o1777)
        source = session.sox(os.path.join(base, "theirs.wav"), "2", "sine", "440", "vol", "0.5")
        os.chown(source, NOBODY, NOBODY)
        os.chmod(source, 0o644)
        start, length = data_chunk(source)
        opened = pcm16(session.samples(source))
        check(PLANTED not in opened, "sox's samples hold %d already" % PLANTED)

        session.write_ini(KNOWN_USER_INI)
        editor = session.start_editor(editor_path, [source])
        window = editor.main_window()
        time.sleep(1.0)
        pid = editor.proc.pid
        check(not session.windows(CHANGED_TITLE, pid), "a change was told before the file changed")

        was = os.stat(source)
        time.sleep(0.05)  # the clock that stamps the change time moves on
        as_other_user(base, FORGE, source, str(start), str(length), str(PLANTED))
        now = os.stat(source)
        check((now.st_size, now.st_mtime_ns, now.st_ino) == (was.st_size, was.st_mtime_ns, was.st_ino),
              "the forgery left another size, modification time or inode")
        check(now.st_ctime_ns != was.st_ctime_ns, "the forgery left the change time as it was")
        planted = pcm16(session.samples(source))
        check(list(planted) == [PLANTED] * len(opened), "the other user's samples are not in the file")

        # Setting the times is an attribute change the file-system watch may see: the
        # box may come from it before the command does, never after the save.
        time.sleep(1.0)
        told_by_watch = bool(session.windows(CHANGED_TITLE, pid))
        if told_by_watch:
            editor.answer_box(CHANGED_TITLE, "Return", "changed-by-watch")
        saved = os.path.join(session.mkdir("out"), "saved.wav")
        editor.file_command(window, "Save As")
        if not told_by_watch:
            editor.answer_box(CHANGED_TITLE, "Return", "changed-at-save-as")
        editor.answer_file_dialog(SAVE_AS_TITLE, saved)
        wait_until("the saved file", lambda: os.path.isfile(saved) and os.path.getsize(saved) >= length,
                   timeout=30, step=0.2)
        time.sleep(1.0)
        session.screenshot("saved")
        check(not session.windows(CHANGED_TITLE, pid), "the change was told twice")
        got = pcm16(session.samples(saved))
        check(list(got) == list(planted), "the saved file holds %d samples of which %d are the file's now"
              % (len(got), sum(1 for a, b in zip(got, planted) if a == b)))

        editor.file_exit(window)
        code = editor.wait_exit(60)
        check(code == 1, "the editor ended with %s" % code)
        check(os.stat(source).st_uid == NOBODY, "the other user's file changed hands")
    finally:
        shutil.rmtree(base, ignore_errors=True)


CASES = {
    "forged_source_is_told_before_save_as": forged_source_is_told_before_save_as,
}

if __name__ == "__main__":
    main(CASES)
