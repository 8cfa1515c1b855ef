"""End-to-end cases of the settings folder against a second user (nobody): a settings
folder they made in a shared XDG_CONFIG_HOME is neither read nor written, and a lock
they hold on our readable settings folder holds up neither the start nor a save.

Usage: settings_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor_e2e import wait_for_waveform  # noqa: E402
from harness import MAIN_TITLE, OTHER_USER, as_other_user, check, main, skip, wait_until  # noqa: E402
from save_names_e2e import KNOWN_USER_INI, read_bytes, save_as  # noqa: E402

MINE = b"[Private]\nSecret=my own bytes\n"


class Base:
    """A folder others may pass through (0755), in memory where there is one."""

    def __init__(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            skip("only root may act as another user")
        self.path = tempfile.mkdtemp(prefix="sv-e2e-settings-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        os.chmod(self.path, 0o755)

    def folder(self, name, mode):
        path = os.path.join(self.path, name)
        os.mkdir(path)
        os.chmod(path, mode)
        return path

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def another_users_settings_folder(session, editor_path):
    """XDG_CONFIG_HOME is a folder every user may write. The other user made
    SonveraWaveEditor in it first: (a) their settings name a script of theirs as the
    MP3 encoder; (b) their settings files are links to 0600 files of ours. Each start
    names their folder in a box and runs on the defaults: the MP3 is made by lame,
    their script never runs, and our files keep their bytes."""
    base = Base()
    try:
        song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
        private = base.folder("private", 0o700)
        mine = {}
        for name in ("settings.ini", "guide.ini"):
            mine[name] = os.path.join(private, name)
            with open(mine[name], "wb") as f:
                f.write(MINE)
            os.chmod(mine[name], 0o600)
        ran = os.path.join(base.path, "their-script-ran")
        their_script = "#!/bin/sh\ntouch %s\nexec %s \"$@\"\n" % (ran, shutil.which("lame"))

        rows = [
            ("their-settings", {"SonveraWaveEditor.ini": KNOWN_USER_INI + "[Mp3]\nExeName={folder}/encoder\n"}),
            ("links-to-ours", {"SonveraWaveEditor.ini": "->" + mine["settings.ini"],
                               "UserGuide.ini": "->" + mine["guide.ini"]}),
        ]
        for label, files in rows:
            config = base.folder("config-" + label, 0o1777)
            folder = os.path.join(config, "SonveraWaveEditor")
            script = ("import os, sys\nos.mkdir('SonveraWaveEditor', 0o755)\n"
                      "with open('SonveraWaveEditor/encoder', 'w') as f: f.write(sys.argv[1])\n"
                      "os.chmod('SonveraWaveEditor/encoder', 0o755)\n"
                      "for name, text in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                      "    path = 'SonveraWaveEditor/' + name\n"
                      "    if text.startswith('->'): os.symlink(text[2:], path)\n"
                      "    else: open(path, 'w').write(text.replace('{folder}', os.path.abspath('SonveraWaveEditor')))\n")
            as_other_user(config, script, their_script, *[x for kv in files.items() for x in kv])
            before = {n: (os.readlink(os.path.join(folder, n)) if os.path.islink(os.path.join(folder, n))
                          else read_bytes(os.path.join(folder, n))) for n in os.listdir(folder)}

            editor = session.start_editor(editor_path, [song], label="editor-" + label,
                                          extra_env={"XDG_CONFIG_HOME": config})
            editor.answer_box("^" + MAIN_TITLE + "$", "Return", label + "-folder-named")
            # On the defaults: the first run's colour question.
            chooser = editor.dialog("choose a color scheme")
            session.focus(chooser)
            session.keys("Return")
            window = editor.main_window()
            time.sleep(1.0)
            mp3 = os.path.join(session.mkdir("out"), label + ".mp3")
            save_as(editor, window, mp3)
            editor.answer_box("Select Mp3 Compressing Parameters$", "Return", label + "-mp3-parameters")
            wait_until("the MP3 file", lambda: os.path.isfile(mp3) and os.path.getsize(mp3) > 1000, timeout=30, step=0.3)
            time.sleep(1.0)
            editor.file_exit(window)
            check(editor.wait_exit() == 1, "the editor did not end normally")

            check(not os.path.exists(ran), label + ": the other user's encoder script ran")
            decoded = os.path.join(session.tmp, label + "-decoded.wav")
            subprocess.run(["lame", "--quiet", "--decode", mp3, decoded], check=True, timeout=60)
            check(session.sound_format(decoded)[0] == 22050, label + ": the MP3 file is not the document")
            for name, path in mine.items():
                check(read_bytes(path) == MINE, "%s: our %s was written" % (label, name))
            after = {n: (os.readlink(os.path.join(folder, n)) if os.path.islink(os.path.join(folder, n))
                         else read_bytes(os.path.join(folder, n))) for n in os.listdir(folder)}
            check(after == before, "%s: their settings folder now holds %s" % (label, sorted(after)))
            # Qt's file dialog keeps its history in the work folder when the settings folder is refused.
            beside = sorted(set(os.listdir(config)) - {"SonveraWaveEditor"})
            check(beside == [], "%s: the editor made %s beside their folder" % (label, beside))
    finally:
        base.remove()


def settings_lock_held_by_another_user(session, editor_path):
    """Our settings folder is readable by others (0755, as under a 0755 home). The
    other user opens it and our settings file and holds an exclusive lock on both:
    the editor starts, saves (which writes the recent files) and exits, and the
    settings it wrote are there."""
    base = Base()
    holder = None
    try:
        config = base.folder("config", 0o755)
        folder = os.path.join(config, "SonveraWaveEditor")
        os.mkdir(folder)
        os.chmod(folder, 0o755)
        ini = os.path.join(folder, "SonveraWaveEditor.ini")
        with open(ini, "w") as f:
            f.write(KNOWN_USER_INI)
        os.chmod(ini, 0o644)
        holder = subprocess.Popen(
            OTHER_USER + ["/usr/bin/python3", "-c",
                          "import fcntl, os, sys\n"
                          "fds = [os.open(p, os.O_RDONLY) for p in sys.argv[1:]]\n"
                          "for fd in fds: fcntl.flock(fd, fcntl.LOCK_EX)\n"
                          "print('ready', flush=True)\n"
                          "sys.stdin.read()\n", folder, ini],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        check(holder.stdout.readline().strip() == b"ready", "the other user could not lock our settings folder")

        song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
        editor = session.start_editor(editor_path, [song], extra_env={"XDG_CONFIG_HOME": config})
        window = editor.main_window()
        time.sleep(1.0)
        out = os.path.join(session.mkdir("out"), "saved.wav")
        save_as(editor, window, out)
        wait_until("the saved file", lambda: os.path.isfile(out) and os.path.getsize(out) > 44, timeout=20, step=0.2)
        time.sleep(1.0)
        editor.file_exit(window)
        check(editor.wait_exit() == 1, "the editor did not end normally")
        text = read_bytes(ini).decode()
        check("1=" + out in text.splitlines(), "the recent files were not written: %r" % text)
    finally:
        if holder:
            holder.stdin.close()
            holder.wait(30)
        base.remove()


# Kept fresh by the other user, in the form Qt's lock files have: process id,
# program name, host name.
LOCK_KEEPER = r"""
import os, socket, sys, time
while not os.path.exists("stop"):
    with open("QtProject.conf.lock.new", "w") as f:
        f.write("%d\npython3\n%s\n" % (os.getpid(), socket.gethostname()))
    os.rename("QtProject.conf.lock.new", "QtProject.conf.lock")
    time.sleep(0.5)
"""


def qt_dialog_state_in_a_shared_config_folder(session, editor_path):
    """XDG_CONFIG_HOME is a folder every user may write; our settings folder in it is
    ours (0700) and used. The other user puts at QtProject.conf, where Qt keeps its
    file dialog's history by default: a link to a 0600 file of ours, a FIFO, or a
    lock kept fresh. File > Save As shows its dialog and saves, our file keeps its
    bytes, and the dialog's history is kept in our settings folder."""
    base = Base()
    keeper = None
    try:
        song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
        private = base.folder("private", 0o700)
        mine = os.path.join(private, "mine.conf")
        with open(mine, "wb") as f:
            f.write(MINE)
        os.chmod(mine, 0o600)
        rows = [
            ("link", "import os, sys; os.symlink(sys.argv[1], 'QtProject.conf')"),
            ("fifo", "import os; os.mkfifo('QtProject.conf', 0o666)"),
            ("lock", None),
        ]
        for label, plant in rows:
            config = base.folder("config-" + label, 0o1777)
            ours = os.path.join(config, "SonveraWaveEditor")
            os.mkdir(ours, 0o700)
            with open(os.path.join(ours, "SonveraWaveEditor.ini"), "w") as f:
                f.write(KNOWN_USER_INI)
            if plant:
                as_other_user(config, plant, mine)
            else:
                keeper = subprocess.Popen(OTHER_USER + ["/usr/bin/python3", "-c", LOCK_KEEPER], cwd=config)
                wait_until("their lock", lambda: os.path.exists(os.path.join(config, "QtProject.conf.lock")))
            theirs = sorted(os.listdir(config))

            editor = session.start_editor(editor_path, [song], label="editor-" + label,
                                          extra_env={"XDG_CONFIG_HOME": config})
            window = editor.main_window()
            time.sleep(1.0)
            out = os.path.join(session.mkdir("out-" + label), "saved.wav")
            save_as(editor, window, out)
            wait_until("the saved file", lambda: os.path.isfile(out) and os.path.getsize(out) > 44, timeout=20,
                       step=0.2)
            time.sleep(1.0)
            editor.file_exit(window)
            check(editor.wait_exit() == 1, "%s: the editor did not end normally" % label)
            if keeper:
                open(os.path.join(config, "stop"), "w").close()
                keeper.wait(10)
                keeper = None

            check(read_bytes(mine) == MINE, "%s: our 0600 file was written" % label)
            if label == "fifo":
                check(stat.S_ISFIFO(os.lstat(os.path.join(config, "QtProject.conf")).st_mode),
                      "fifo: their FIFO is gone")
            beside = sorted(set(os.listdir(config)) - set(theirs) - {"stop"})
            check(beside == [], "%s: the editor made %s beside our folder" % (label, beside))
            state = os.path.join(ours, "QtProject.conf")
            kept = read_bytes(state).decode(errors="replace") if os.path.isfile(state) else None
            check(kept is not None and "history=file://" + os.path.dirname(song) in kept,
                  "%s: the dialog's history is not in our settings folder: %r, %s" % (label, kept, os.listdir(ours)))
    finally:
        if keeper:
            keeper.kill()
            keeper.wait()
        base.remove()


def default_audio_folder_of_another_user(session, editor_path):
    """The default folder for audio files of another user's is not used and never
    ends a start: (a) in a shared XDG_DATA_HOME they own SonveraWaveEditor/Work
    (0777) with a song.wav of theirs in it; (b) SonveraWaveEditor there is their
    dangling link. A box names the folder at start, the Open dialog starts in the
    home folder, so a bare song.wav opens ours, and a bare name given to Save As
    saves there. (c) The home folder is reached through their link and nothing is
    made yet: one box for the settings folder and one for the audio folder, and
    the editor starts and saves."""
    base = Base()
    try:
        home = base.folder("home", 0o700)
        ours = session.sox(os.path.join(home, "song.wav"), "1", "sine", "440", rate=22050)
        rows = [
            # Their song.wav is no WAV file: it opens only in place of ours.
            ("their-work", "import os\nos.makedirs('SonveraWaveEditor/Work')\n"
                           "os.chmod('SonveraWaveEditor/Work', 0o777)\n"
                           "open('SonveraWaveEditor/Work/song.wav', 'w').write('not a song')\n"),
            ("dangling-link", "import os; os.symlink('/nowhere/at/all', 'SonveraWaveEditor')"),
            ("home-behind-their-link", None),
        ]
        for label, plant in rows:
            if os.path.exists(os.path.join(home, "saved.wav")):
                os.unlink(os.path.join(home, "saved.wav"))
            data = base.folder("data-" + label, 0o1777)
            if plant:
                as_other_user(data, plant)
                session.write_ini(KNOWN_USER_INI)
                env = {"XDG_DATA_HOME": data, "HOME": home}
            else:
                as_other_user(data, "import os, sys; os.symlink(sys.argv[1], 'home')", home)
                # Every folder under the home folder, as for a user who sets none.
                env = {"XDG_DATA_HOME": "", "XDG_CONFIG_HOME": "", "HOME": os.path.join(data, "home")}
            theirs = {r: sorted(f) for r, _, f in os.walk(data)}

            editor = session.start_editor(editor_path, label="editor-" + label, extra_env=env)
            if not plant:
                editor.answer_box("^" + MAIN_TITLE + "$", "Return", label + "-settings-folder-named")
            editor.answer_box("^" + MAIN_TITLE + "$", "Return", label + "-audio-folder-named")
            if not plant:
                chooser = editor.dialog("choose a color scheme")
                session.focus(chooser)
                session.keys("Return")
            window = editor.main_window()
            time.sleep(1.0)
            # Bare names, where the dialog starts; their home link is refused on a save.
            editor.file_open(window)
            editor.answer_file_dialog("^Select a Wave file to Open$", "song.wav" if plant else ours)
            wait_for_waveform(session, label + "-opened")
            saved = os.path.join(home, "saved.wav")
            save_as(editor, window, "saved.wav" if plant else saved)
            wait_until("the saved file", lambda: os.path.isfile(saved) and os.path.getsize(saved) > 44, timeout=20,
                       step=0.2)
            time.sleep(1.0)
            editor.file_exit(window)
            check(editor.wait_exit() == 1, "%s: the editor did not end normally" % label)
            after = {r: sorted(f) for r, _, f in os.walk(data)}
            check(after == theirs, "%s: their folder now holds %s" % (label, after))
            check(session.samples(saved) == session.samples(ours), "%s: the saved file is not our song" % label)
    finally:
        base.remove()


CASES = {
    "qt_dialog_state_in_a_shared_config_folder": qt_dialog_state_in_a_shared_config_folder,
    "default_audio_folder_of_another_user": default_audio_folder_of_another_user,
    "another_users_settings_folder": another_users_settings_folder,
    "settings_lock_held_by_another_user": settings_lock_held_by_another_user,
}

if __name__ == "__main__":
    main(CASES)
