"""End-to-end cases of the outside programs (lame, and ffmpeg under wmaenc) and
another user's folder they would work in (mode 0777, the other user's own, no
sticky bit): the encoders are given no name there another user can swap, and the
decoder reads no FIFO or device named .mp3 there.

Usage: outside_programs_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor_e2e import wait_for_waveform  # noqa: E402
from harness import MAIN_TITLE, OTHER_USER, as_other_user, check, child_processes, main, skip, wait_until  # noqa: E402
from save_names_e2e import KNOWN_USER_INI, SAVE_AS_TITLE, read_bytes  # noqa: E402

EXPORT_TITLE = "^Choose a Windows media file name to export to$"
OPEN_TITLE = "^Select a Wave file to Open$"
BOX = "^" + MAIN_TITLE + "$"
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


def fifo_and_device_named_mp3_refused(session, editor_path):
    """The other user's FIFO evil.mp3 and link zero.mp3 to /dev/zero, chosen in
    File > Open: each gives the MP3 reader's failure box at once, no decoder runs,
    and the editor then opens a real MP3 file."""
    theirs = TheirFolder()
    try:
        session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
        as_other_user(theirs.folder, "import os\nos.mkfifo('evil.mp3', 0o666)\nos.symlink('/dev/zero', 'zero.mp3')\n")
        wav = session.sox(os.path.join(session.root, "in", "song.wav"), "2", "sine", "440", rate=22050)
        song = os.path.join(session.root, "in", "song.mp3")
        subprocess.run(["lame", "--quiet", wav, song], check=True, timeout=60)
        editor = session.start_editor(editor_path)
        window = editor.main_window()
        time.sleep(1.0)

        for name in ("evil.mp3", "zero.mp3"):
            editor.file_open(window)
            editor.answer_file_dialog(OPEN_TITLE, theirs.path(name))
            editor.dialog(BOX, timeout=10)
            decoders = [pid for pid, args in child_processes(editor.proc.pid).items()
                        if os.path.basename(args[0]) == "lame"]
            check(decoders == [], "a decoder runs for " + name)
            editor.answer_box(BOX, "Return", "refused-" + name)

        editor.file_open(window)
        editor.answer_file_dialog(OPEN_TITLE, song)
        wait_for_waveform(session, "opened")
        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
    finally:
        theirs.remove()


CASES = {
    "encoders_write_nothing_another_user_can_swap": encoders_write_nothing_another_user_can_swap,
    "fifo_and_device_named_mp3_refused": fifo_and_device_named_mp3_refused,
}

if __name__ == "__main__":
    main(CASES)
