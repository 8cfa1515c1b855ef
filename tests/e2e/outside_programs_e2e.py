"""End-to-end cases of the outside programs (lame, and ffmpeg under wmaenc) and
another user's folder they would work in (mode 0777, the other user's own, no
sticky bit): the encoders are given no name there another user can swap, and the
decoder reads no FIFO or device named .mp3 there; and a decoding that would take
a day, ended by the progress window's Cancel.

Usage: outside_programs_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor_e2e import wait_for_waveform  # noqa: E402
from harness import (MAIN_TITLE, OTHER_USER, as_other_user, check, child_processes, main,  # noqa: E402
                     process_gone, skip, wait_until)
from save_names_e2e import KNOWN_USER_INI, SAVE_AS_TITLE, read_bytes  # noqa: E402

EXPORT_TITLE = "^Choose a Windows media file name to export to$"
OPEN_TITLE = "^Select a Wave file to Open$"
BOX = "^" + MAIN_TITLE + "$"
PROGRESS_TITLE = "^ Progress$"
# What a decoding leaves in the work folder while it runs: the WAV lame writes and its log.
DECODING_FILES = re.compile(r"^(tm\d+\.wav|run-.*\.log)$")
RATE = 44100
SECONDS = 3
MINE = b"my own bytes, mode 0600"

# The other user's watcher: every new name of an encoder's temporary output for x.mp3
# or x.wma is renamed aside at once and a link to our file put in its place. It
# polls until the file "stop" appears, and notes each name it swapped in "swapped".
WATCHER = r"""
import os, re, sys, time
mine = sys.argv[1]
pattern = re.compile(r"^\.x\.(mp3|wma)\.")
done = set()
end = time.monotonic() + 300
while time.monotonic() < end and not os.path.exists("stop"):
    for name in os.listdir("."):
        if name in done or not pattern.match(name):
            continue
        done.add(name)
        try:
            os.rename(name, "aside-%d" % len(done))
            os.symlink(mine, name)
            with open("swapped", "a") as f:
                f.write(name + "\n")
        except OSError:
            pass
"""


class TheirFolder:
    """A folder of the other user's that every user may write (0777, not sticky), and
    a 0600 file of ours in a 0700 folder of ours elsewhere."""

    def __init__(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            skip("only root may act as another user")
        self.base = tempfile.mkdtemp(prefix="sv-e2e-programs-",
                                     dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        os.chmod(self.base, 0o755)
        self.folder = os.path.join(self.base, "theirs")
        os.mkdir(self.folder)
        os.chown(self.folder, 65534, 65534)
        os.chmod(self.folder, 0o777)
        private = os.path.join(self.base, "private")
        os.mkdir(private, 0o700)
        self.mine = os.path.join(private, "mine")
        with open(self.mine, "wb") as f:
            f.write(MINE)
        os.chmod(self.mine, 0o600)

    def path(self, name):
        return os.path.join(self.folder, name)

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def saved_or_refused(session, editor, target, label):
    """Waits for the save to end: a box, which is answered (True), or a file at the
    target (False)."""
    def probe():
        editor.check_running()
        for w in session.windows(BOX, editor.proc.pid):
            if session.geometry(w)[2] < 700:
                return "box"
        return "file" if os.path.lexists(target) else None
    outcome = wait_until("the save of " + os.path.basename(target), probe, timeout=60, step=0.05)
    if outcome == "file":
        # A box about it would come at once.
        time.sleep(1.5)
        if not any(session.geometry(w)[2] < 700 for w in session.windows(BOX, editor.proc.pid)):
            return False
    editor.answer_box(BOX, "Return", label)
    return True


def audio_of(path, kind):
    """(sampling rate, channels, seconds) of a saved file, read by lame and sox or by ffprobe."""
    if kind == "mp3":
        decoded = path + ".wav"
        subprocess.run(["lame", "--quiet", "--decode", path, decoded], check=True, timeout=60)
        values = [subprocess.run(["sox", "--i", "-V1", option, decoded], stdout=subprocess.PIPE, text=True,
                                 check=True, timeout=30).stdout.strip() for option in ("-r", "-c", "-D")]
        os.unlink(decoded)
        return int(values[0]), int(values[1]), float(values[2])
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,sample_rate,channels:format=duration", "-of", "default=nw=1", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    check(r.returncode == 0, "ffprobe cannot read %s: %s" % (path, r.stderr.strip()))
    info = dict(line.split("=", 1) for line in r.stdout.split())
    check(info.get("codec_name") == "wmav2", "the codec of %s is %r" % (path, info.get("codec_name")))
    return int(info["sample_rate"]), int(info["channels"]), float(info["duration"])


def encoders_write_nothing_another_user_can_swap(session, editor_path):
    """In the other user's folder, their watcher swaps each new name of an encoder's
    temporary output for a link to a 0600 file of ours. Save As x.mp3 and Export to
    Wma x.wma: our file keeps its bytes, and either x.mp3 (x.wma) is a plain file of
    the document's audio, or a box said the save failed; never is it the other
    user's link with no box."""
    theirs = TheirFolder()
    watcher = None
    try:
        session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
        song = session.sox(os.path.join(session.root, "in", "song.wav"), str(SECONDS), "sine", "440", "sine", "1250",
                           rate=RATE, channels=2)
        watcher = subprocess.Popen(OTHER_USER + ["/usr/bin/python3", "-c", WATCHER, theirs.mine], cwd=theirs.folder)
        editor = session.start_editor(editor_path, [song])
        window = editor.main_window()
        time.sleep(1.0)

        problems = []
        for kind in ("mp3", "wma"):
            target = theirs.path("x." + kind)
            if kind == "mp3":
                editor.file_command(window, "Save As")
                editor.answer_file_dialog(SAVE_AS_TITLE, target)
                editor.answer_box("Select Mp3 Compressing Parameters$", "Return", "mp3-parameters")
            else:
                editor.file_command(window, "Export to Wma")
                editor.answer_file_dialog(EXPORT_TITLE, target)
                editor.answer_box("Select Wma Compressing Parameters$", "Return", "wma-parameters")
            refused = saved_or_refused(session, editor, target, "refused-" + kind)
            if read_bytes(theirs.mine) != MINE:
                problems.append("our 0600 file was written by the %s save" % kind)
            if os.path.islink(target):
                if not refused:
                    problems.append("x.%s is the other user's link, and no box came" % kind)
            elif not refused:
                check(os.path.isfile(target), "x.%s is not a plain file" % kind)
                rate, channels, seconds = audio_of(target, kind)
                check((rate, channels) == (RATE, 2), "x.%s is %d Hz, %d channels" % (kind, rate, channels))
                check(abs(seconds - SECONDS) < 0.2, "x.%s lasts %.3f s" % (kind, seconds))
            with open(theirs.mine, "wb") as f:
                f.write(MINE)
        check(not problems, "; ".join(problems))

        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
        check(read_bytes(theirs.mine) == MINE, "our 0600 file was written at the exit")
    finally:
        if watcher:
            open(os.path.join(theirs.folder, "stop"), "w").close()
            try:
                watcher.wait(10)
            except subprocess.TimeoutExpired:
                watcher.kill()
                watcher.wait()
        swapped = os.path.join(theirs.folder, "swapped")
        if os.path.exists(swapped):
            print("the watcher swapped: " + read_bytes(swapped).decode().replace("\n", " "))
        theirs.remove()


def decoders(editor):
    """The lame processes the editor runs."""
    return [pid for pid, args in child_processes(editor.proc.pid).items() if os.path.basename(args[0]) == "lame"]


def real_mp3(session, name):
    """A 2 s MP3 file made by lame in the session's input folder."""
    wav = session.sox(os.path.join(session.root, "in", name + ".wav"), "2", "sine", "440", rate=22050)
    song = os.path.join(session.root, "in", name + ".mp3")
    subprocess.run(["lame", "--quiet", wav, song], check=True, timeout=60)
    return song


def fifo_and_device_named_mp3_refused(session, editor_path):
    """The other user's FIFO evil.mp3 and link zero.mp3 to /dev/zero, chosen in
    File > Open: each gives the MP3 reader's failure box at once, no decoder runs,
    and the editor then opens a real MP3 file."""
    theirs = TheirFolder()
    try:
        session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
        as_other_user(theirs.folder, "import os\nos.mkfifo('evil.mp3', 0o666)\nos.symlink('/dev/zero', 'zero.mp3')\n")
        song = real_mp3(session, "song")
        editor = session.start_editor(editor_path)
        window = editor.main_window()
        time.sleep(1.0)

        for name in ("evil.mp3", "zero.mp3"):
            editor.file_open(window)
            editor.answer_file_dialog(OPEN_TITLE, theirs.path(name))
            editor.dialog(BOX, timeout=10)
            check(decoders(editor) == [], "a decoder runs for " + name)
            editor.answer_box(BOX, "Return", "refused-" + name)

        editor.file_open(window)
        editor.answer_file_dialog(OPEN_TITLE, song)
        wait_for_waveform(session, "opened")
        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
    finally:
        theirs.remove()


def decoding_cancelled(session, editor_path):
    """A sparse song.mp3 of 4 TiB (64 GiB where the file system takes no such file),
    as any user may make one with truncate, opened through File > Open with the real
    lame, which would read it for a day: while lame runs, the progress window offers
    a Cancel. Escape ends the first decoding and a click on Cancel the second; each
    time lame is gone at once, no box shows and the work folder keeps nothing of the
    decoding. The editor then opens a real MP3 file and exits normally."""
    session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
    huge = os.path.join(session.mkdir("in"), "huge", "song.mp3")
    os.makedirs(os.path.dirname(huge))
    if subprocess.run(["truncate", "-s", "4T", huge]).returncode != 0:
        subprocess.run(["truncate", "-s", "64G", huge], check=True)
    size = os.path.getsize(huge)
    song = real_mp3(session, "real")
    editor = session.start_editor(editor_path)
    window = editor.main_window()
    time.sleep(1.0)
    folders = session.work_folders()
    check(len(folders) == 1, "work folders: %s" % folders)
    work = os.path.join(session.tmp, folders[0])

    def escape(progress):
        session.focus(progress)
        session.keys("Escape")

    def click_cancel(progress):
        # The Cancel button sits at the window's bottom right (80 x 24, 8 from the edges).
        x, y, w, h = session.geometry(progress)
        session.click(x + w - 8 - 40, y + h - 8 - 12)

    for how, press in (("escape", escape), ("cancel", click_cancel)):
        editor.file_open(window)
        editor.answer_file_dialog(OPEN_TITLE, huge)

        def decoding():
            editor.check_running()
            running = decoders(editor)
            shown = [w for w in session.windows(PROGRESS_TITLE, editor.proc.pid) if session.geometry(w)[3] > 50]
            return (running, shown[0]) if running and shown else None
        running, progress = wait_until("lame decoding under the progress window with its Cancel", decoding,
                                       timeout=30)
        check(len(running) == 1, "lame runs %d times" % len(running))
        left = [n for n in os.listdir(work) if DECODING_FILES.match(n)]
        check(len(left) == 2, "while lame runs the work folder holds %s" % left)
        session.screenshot("decoding-" + how)
        press(progress)

        wait_until("lame to end", lambda: process_gone(running[0]), timeout=10)
        wait_until("the progress window to close", lambda: not session.windows(PROGRESS_TITLE, editor.proc.pid))
        # A box about it would come at once.
        time.sleep(1.5)
        editor.check_running()
        boxes = [w for w in session.windows(BOX, editor.proc.pid) if session.geometry(w)[2] < 700]
        session.screenshot("cancelled-" + how)
        check(not boxes, "a box showed after the %s: %s" % (how, [session.window_name(w) for w in boxes]))
        check(decoders(editor) == [], "lame runs after the " + how)
        left = [n for n in os.listdir(work) if DECODING_FILES.match(n)]
        check(not left, "after the %s the work folder holds %s" % (how, left))
        check(os.path.getsize(huge) == size, "the file opened changed")

    editor.file_open(window)
    editor.answer_file_dialog(OPEN_TITLE, song)
    wait_for_waveform(session, "opened")
    editor.file_exit(window)
    check(editor.wait_exit() == 1, "the editor did not end normally")


CASES = {
    "encoders_write_nothing_another_user_can_swap": encoders_write_nothing_another_user_can_swap,
    "fifo_and_device_named_mp3_refused": fifo_and_device_named_mp3_refused,
    "decoding_cancelled": decoding_cancelled,
}

if __name__ == "__main__":
    main(CASES)
