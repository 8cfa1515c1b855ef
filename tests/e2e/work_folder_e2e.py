"""End-to-end cases of the work folder: held by the editor from the moment it is
made, so that another user who swaps it changes nothing the editor reads, writes
or deletes; and the temporary folders the editor gives way to.

Usage: work_folder_e2e.py EDITOR CASE ARTIFACTS
"""

import fcntl
import hashlib
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, as_other_user, check, main, pcm16, skip, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=0\n"
SAVE_AS_TITLE = "^Choose wave file name to save$"
RATE = 44100
# Long enough that Maximize's result passes the memory budget by a dozen blocks:
# block files beyond the eight the store keeps open.
SECONDS = 1800


def tree(folder):
    """{relative path: sha1 of its bytes} of every file under folder, links as their target."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                out[rel] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    out[rel] = hashlib.sha1(f.read()).hexdigest()
    return out


def block_files(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("tm") and n.endswith(".tmp"))


def another_user_swaps_the_work_folder(session, editor_path):
    """TmpDir0 is a folder of ours (0700) inside one of another user. After Volume >
    Maximize on a long file, with a dozen blocks in files, the other user renames
    our root away and puts theirs in its place, with a work folder of the same name
    and block files of the same names and sizes, every sample 1234. Save As writes
    sox's result of the same command on the source; at exit our block files are
    deleted where our folder went, and every file of theirs is still there."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        skip("only root may act as another user")
    base = tempfile.mkdtemp(prefix="sv-e2e-swap-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        os.chmod(base, 0o755)
        parent = os.path.join(base, "theirs")
        os.mkdir(parent)
        os.chown(parent, 65534, 65534)
        os.chmod(parent, 0o755)
        root = os.path.join(parent, "root")
        os.mkdir(root, 0o700)

        source = session.sox(os.path.join(session.root, "in", "long.wav"), str(SECONDS), "sine", "440", "vol",
                             "0.4", rate=RATE)
        reference = os.path.join(session.mkdir("sox"), "maximized.wav")
        subprocess.run(["sox", "-D", source, reference, "gain", "-n"], check=True, timeout=120)
        session.write_ini(KNOWN_USER_INI + "TmpDir0=%s\n" % root)
        editor = session.start_editor(editor_path, [source])
        window = editor.main_window()
        time.sleep(1.0)
        work = session.work_folders(root)
        check(len(work) == 1, "one work folder in the root, found %s" % work)
        ours = os.path.join(root, work[0])

        editor.menu(window, "Volume", "Return")  # Maximize, the first item
        editor.answer_box(r"^ Confirm Selection \[Maximize\]$", "Return", "confirm")
        seen = [None]

        def written():
            # Done once the block files stop changing.
            now = [(n, os.path.getsize(os.path.join(ours, n))) for n in block_files(ours)]
            settled = now == seen[0]
            seen[0] = now
            return len(now) > 8 and settled
        wait_until("Maximize's block files", written, timeout=120, step=1.5)
        session.screenshot("maximized")
        sizes = [str(s) for _, s in seen[0]]

        as_other_user(parent, "import os, sys\n"
                              "work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]\n"
                              "os.rename('root', 'root.moved')\n"
                              "os.mkdir('root', 0o755); os.mkdir(os.path.join('root', work), 0o755)\n"
                              "for n in range(1, 60):\n"
                              "    size = sizes[n - 1] if n <= len(sizes) else 6710886\n"
                              "    with open(os.path.join('root', work, 'tm%d.tmp' % n), 'wb') as f:\n"
                              "        f.write(b'\\xd2\\x04' * (size // 2))\n",
                      work[0], *sizes)
        moved = os.path.join(parent, "root.moved", work[0])
        theirs = tree(os.path.join(parent, "root"))
        check(len(theirs) == 59, "the other user's folder holds %d entries" % len(theirs))

        saved = os.path.join(session.mkdir("out"), "saved.wav")
        editor.file_command(window, "Save As")
        editor.answer_file_dialog(SAVE_AS_TITLE, saved)
        wait_until("the saved file", lambda: os.path.isfile(saved) and os.path.getsize(saved) >= os.path.getsize(source),
                   timeout=120, step=0.5)
        time.sleep(1.0)
        session.screenshot("saved")
        got = pcm16(session.samples(saved))
        want = pcm16(session.samples(reference))
        check(len(got) == len(want), "%d samples saved, sox made %d" % (len(got), len(want)))
        planted = got.count(1234)
        check(planted < 1000, "%d saved samples are the other user's 1234" % planted)
        worst = max(range(0, len(got), 97), key=lambda i: abs(int(got[i]) - int(want[i])))
        check(abs(int(got[worst]) - int(want[worst])) <= 1,
              "sample %d is %d, sox's %d" % (worst + 1, got[worst], want[worst]))

        editor.file_exit(window)
        code = editor.wait_exit(60)
        check(code == 1, "the editor ended with %s" % code)
        check(tree(os.path.join(parent, "root")) == theirs, "the other user's files were changed or deleted")
        check(os.listdir(moved) == [], "our work files were left where the folder went: %s" % os.listdir(moved))
    finally:
        shutil.rmtree(base, ignore_errors=True)


def open_files(pid):
    """The paths the process holds open."""
    out = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            out.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass
    return out


def unsafe_tmpdir_gives_way_to_tmp(session, editor_path):
    """No TmpDir0, no private runtime folder, and TMPDIR names a folder others may
    write to without the sticky bit (0777, 0703), or one of another user (nobody,
    0755): a box names it, and the editor runs with its work folder and its instance
    lock in /tmp; nothing of the editor's is made in TMPDIR, and the work folder is
    not left in /tmp at exit."""
    rows = [(0o777, None), (0o703, None)]
    if os.geteuid() == 0:
        rows.append((0o755, 65534))
    else:
        print("another user's TMPDIR left out: only root may make one")
    lock = "/tmp/SonveraWaveEditor-%d.lock" % os.geteuid()
    # Qt's own stand-in for a missing runtime folder, which it makes in TMPDIR.
    qt_runtime = "runtime-" + pwd.getpwuid(os.geteuid()).pw_name
    for mode, owner in rows:
        with open("/tmp/sv-e2e-instance-lock-%d" % os.geteuid(), "w") as turn:
            # The lock is this user's one for every editor: the runs of this case
            # beside it wait for their turn.
            fcntl.flock(turn, fcntl.LOCK_EX)
            unsafe_tmpdir_row(session, editor_path, mode, owner, lock, qt_runtime)


def unsafe_tmpdir_row(session, editor_path, mode, owner, lock, qt_runtime):
    """One row of unsafe_tmpdir_gives_way_to_tmp: TMPDIR of mode, made by owner (None: us)."""
    name = "%s%o" % ("unsafe" if owner is None else "theirs", mode)
    unsafe = session.mkdir(name)
    if owner is not None:
        os.chown(unsafe, owner, owner)
    os.chmod(unsafe, mode)
    session.write_ini(KNOWN_USER_INI)
    # No runtime folder: the lock goes with the work folder.
    editor = session.start_editor(editor_path, label="tmpdir-" + name,
                                  extra_env={"TMPDIR": unsafe, "XDG_RUNTIME_DIR": ""})
    editor.answer_box("^" + MAIN_TITLE + "$", "Return", name)
    window = editor.main_window()

    def held():
        for target in open_files(editor.proc.pid):
            if os.path.dirname(target) == "/tmp" and os.path.basename(target).startswith("sv"):
                return target
        return None
    folder = wait_until("the editor's work folder in /tmp", held)
    check(os.path.isdir(folder) and os.stat(folder).st_mode & 0o777 == 0o700, "%s is no private folder" % folder)
    st = os.lstat(lock) if os.path.lexists(lock) else None
    check(st is not None and stat.S_ISREG(st.st_mode) and st.st_uid == os.geteuid(), "no lock file " + lock)
    check(lock in open_files(editor.proc.pid), "the editor does not hold " + lock)
    fd = os.open(lock, os.O_RDONLY | os.O_NOFOLLOW)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        free = True
    except BlockingIOError:
        free = False
    os.close(fd)
    check(not free, "the editor has no lock on " + lock)
    made = [n for n in os.listdir(unsafe) if n != qt_runtime]
    check(made == [], "made in the refused TMPDIR: %s" % made)
    editor.file_exit(window)
    check(editor.wait_exit() == 1, "the editor did not end normally")
    check(not os.path.exists(folder), "the work folder %s was left" % folder)


def no_usable_temporary_folder(session, editor_path):
    """TMPDIR and /tmp both open to others without the sticky bit (/tmp replaced in a
    mount namespace of the editor's own): one box names every folder tried, and the
    editor ends with status 2, having made nothing."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        skip("a mount namespace of its own needs root")
    # Everything else the editor reads lies outside /tmp, which the namespace hides.
    base = tempfile.mkdtemp(prefix="sv-e2e-tmp-", dir="/dev/shm" if os.path.isdir("/dev/shm") else "/var/tmp")
    try:
        unsafe_tmpdir = os.path.join(base, "tmpdir")
        unsafe_tmp = os.path.join(base, "tmp")
        for d in (unsafe_tmpdir, unsafe_tmp):
            os.mkdir(d)
            os.chmod(d, 0o777)
        config = os.path.join(base, "config", "SonveraWaveEditor")
        os.makedirs(config)
        with open(os.path.join(config, "SonveraWaveEditor.ini"), "w") as f:
            f.write(KNOWN_USER_INI)
        env = {"XDG_CONFIG_HOME": os.path.join(base, "config"), "XDG_DATA_HOME": os.path.join(base, "data"),
               "TMPDIR": unsafe_tmpdir, "HOME": os.path.join(base, "home"),
               "XDG_RUNTIME_DIR": os.path.join(base, "runtime")}
        os.makedirs(env["HOME"])
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        wrapper = os.path.join(base, "in-namespace.sh")
        # The editor runs from its own folder, entered before the mount: a checkout
        # under /tmp is hidden by it.
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ncd "${2%/*}" || exit 9\nmount --bind "$1" /tmp || exit 9\nexec "./${2##*/}"\n')
        os.chmod(wrapper, 0o755)
        editor = session.start_editor("/usr/bin/unshare", ["-m", "--propagation", "private", wrapper, unsafe_tmp,
                                                           os.path.abspath(editor_path)],
                                      label="no-folder", extra_env=env)
        editor.answer_box("^" + MAIN_TITLE + "$", "Return", "no-folder")
        code = editor.wait_exit()
        check(code == 2, "the editor ended with %s, not 2" % code)
        made = os.listdir(unsafe_tmpdir) + os.listdir(unsafe_tmp)
        check(made == [], "made in the unsafe folders: %s" % made)
    finally:
        shutil.rmtree(base, ignore_errors=True)


CASES = {
    "another_user_swaps_the_work_folder": another_user_swaps_the_work_folder,
    "unsafe_tmpdir_gives_way_to_tmp": unsafe_tmpdir_gives_way_to_tmp,
    "no_usable_temporary_folder": no_usable_temporary_folder,
}

if __name__ == "__main__":
    main(CASES)
