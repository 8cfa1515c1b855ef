"""End-to-end cases of the editor's end on a termination signal or on losing its
display, and of the work folders a killed run leaves, removed at the next start.

Usage: signals_e2e.py EDITOR CASE ARTIFACTS
"""

import fcntl
import os
import signal
import stat
import subprocess
import sys

# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import check, main, process_gone, wait_until  # noqa: E402

# Settings of an earlier run: no colour-scheme question, no sound-system notice.
KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def tree(path):
    """Every name below path with its kind and mode, links not followed."""
    out = set()
    for top, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(top, name)
            st = os.lstat(full)
            out.add((os.path.relpath(full, path), stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode)))
    return out


def socket_folders(session):
    """Folders the server's socket was made in that are still there."""
    return sorted(n for n in os.listdir(session.runtime) if n.startswith("svl-"))


def end_by_signal(session, editor, sig, work, server):
    """Sends sig and checks the editor ended by it, leaving neither its work
    folder nor its server behind."""
    os.kill(editor.proc.pid, sig)
    code = editor.wait_exit()
    check(code == -sig, "%s ended with %s, not by %s" % (editor.label, code, sig.name))
    left = [w for w in session.work_folders() if w in work]
    check(left == [], "%s left its work folder %s" % (editor.label, left))
    if server is not None:
        check(process_gone(server), "%s left its server %d running" % (editor.label, server))
    check(socket_folders(session) == [], "socket folders left: %s" % socket_folders(session))


def signal_while_running(session, editor_path):
    """Each signal while the main window waits for the user."""
    session.write_ini(KNOWN_USER_INI)
    for sig in SIGNALS:
        editor = session.start_editor(editor_path, label="running-" + sig.name)
        editor.main_window()
        server = editor.server()
        work = session.work_folders()
        check(len(work) == 1, "one work folder while running, found %s" % work)
        end_by_signal(session, editor, sig, work, server)


def signal_in_a_modal_dialog(session, editor_path):
    """Each signal while a message box runs its own event loop, and one while the
    file dialog does: the end comes from inside that loop."""
    session.write_ini(KNOWN_USER_INI)
    text = os.path.join(session.root, "notes.txt")
    with open(text, "w") as f:
        f.write("not audio\n")
    for sig in SIGNALS:
        editor = session.start_editor(editor_path, [text], label="box-" + sig.name)
        editor.dialog("^Sonvera Wave Editor$")
        session.screenshot("box-" + sig.name)
        server = editor.server()
        end_by_signal(session, editor, sig, session.work_folders(), server)

    editor = session.start_editor(editor_path, label="file-dialog")
    window = editor.main_window()
    server = editor.server()
    editor.file_open(window)
    editor.dialog("^Select a Wave file to Open$")
    session.screenshot("file-dialog")
    end_by_signal(session, editor, signal.SIGTERM, session.work_folders(), server)


def signal_before_the_main_window(session, editor_path):
    """Each signal while the first run's colour question is open: no main window
    and no server yet, but the work folder."""
    for sig in SIGNALS:
        if os.path.exists(session.ini):
            os.remove(session.ini)
        editor = session.start_editor(editor_path, label="first-run-" + sig.name)
        editor.dialog("choose a color scheme")
        check(not session.windows("^Sonvera Wave Editor$", editor.proc.pid), "the main window is already there")
        work = session.work_folders()
        check(len(work) == 1, "one work folder at the question, found %s" % work)
        end_by_signal(session, editor, sig, work, None)


def stale_folder(session, name, extra=None):
    """A work folder as a killed run leaves it: a free lock file and block files."""
    path = os.path.join(session.tmp, name)
    os.mkdir(path)
    os.chmod(path, 0o700)
    for file in (".lock", "tm1.tmp", "server1.log"):
        with open(os.path.join(path, file), "w") as f:
            f.write("x")
    if extra:
        extra(path)
    return path


def killed_runs_cleaned_at_next_start(session, editor_path):
    """Only work folders no running instance holds, holding only plain files of
    ours, are removed at a start; anything else is left exactly as it was."""
    session.write_ini(KNOWN_USER_INI)

    # Both run at once, so that the second's start finds nothing to clean.
    killed = session.start_editor(editor_path, label="killed")
    killed.main_window()
    killed_work = session.work_folders()
    running = session.start_editor(editor_path, label="running")
    running.main_window()
    running_work = [w for w in session.work_folders() if w not in killed_work]
    check(len(killed_work) == 1 and len(running_work) == 1,
          "the work folders of the two editors: %s" % session.work_folders())
    os.kill(killed.proc.pid, signal.SIGKILL)
    killed.wait_exit()
    check(session.work_folders() == sorted(killed_work + running_work),
          "a killed run keeps its work folder: %s" % session.work_folders())

    outside = session.mkdir("outside")
    target = os.path.join(outside, "target.txt")
    with open(target, "w") as f:
        f.write("kept")

    holds = []

    def held(path):
        fd = os.open(os.path.join(path, ".lock"), os.O_RDONLY)
        fcntl.flock(fd, fcntl.LOCK_EX)
        holds.append(fd)

    stale_folder(session, "svAbnd01")
    stale_folder(session, "sv101")
    stale_folder(session, "svHeld02", held)
    stale_folder(session, "svLink03", lambda p: os.symlink(target, os.path.join(p, "link")))
    stale_folder(session, "svSubf04", lambda p: os.mkdir(os.path.join(p, "inner")))
    # (folder, removed)
    table = [
        (killed_work[0], True),     # a killed run's
        (running_work[0], False),   # a running editor's
        ("svAbnd01", True),            # abandoned
        ("sv101", True),               # abandoned by an older build
        ("svHeld02", False),           # its lock held by a live process
        ("svLink03", False),           # a link inside
        ("svSubf04", False),           # a sub-folder inside
    ]
    before = {name: tree(os.path.join(session.tmp, name)) for name, _ in table}
    outside_before = tree(outside)

    nxt = session.start_editor(editor_path, label="next")
    nxt.main_window()
    mine = [w for w in session.work_folders() if w not in before]
    check(len(mine) == 1, "the new editor's work folder: %s among %s" % (mine, session.work_folders()))
    for name, removed in table:
        path = os.path.join(session.tmp, name)
        if removed:
            check(not os.path.lexists(path), "%s was not removed" % name)
        else:
            check(os.path.isdir(path) and tree(path) == before[name], "%s was changed" % name)
    check(tree(outside) == outside_before, "a file outside was touched")

    for editor in (nxt, running):
        os.kill(editor.proc.pid, signal.SIGTERM)
        editor.wait_exit()
    for fd in holds:
        os.close(fd)
    check(session.work_folders() == ["svHeld02", "svLink03", "svSubf04"], "left: %s" % session.work_folders())


def display_lost(session, editor_path):
    """The X server goes away twice: once while the main window waits, once while
    a message box runs its own loop. Each time the editor ends with the clean-up a
    signal runs, so no work folder piles up."""
    session.write_ini(KNOWN_USER_INI)
    text = os.path.join(session.root, "notes.txt")
    with open(text, "w") as f:
        f.write("not audio\n")
    for label, args in (("main-window", []), ("message-box", [text])):
        if label != "main-window":
            session.start_display()
        editor = session.start_editor(editor_path, args, label=label)
        if args:
            editor.dialog("^Sonvera Wave Editor$")
        else:
            editor.main_window()
        server = editor.server()
        work = session.work_folders()
        check(len(work) == 1, "one work folder while running, found %s" % work)
        session.xvfb.kill()
        session.xvfb.wait()
        code = editor.wait_exit()
        check(code == 1, "%s ended with %s after losing its display" % (label, code))
        check(session.work_folders() == [], "%s left its work folder %s" % (label, session.work_folders()))
        check(process_gone(server), "%s left its server %d running" % (label, server))
        check(socket_folders(session) == [], "socket folders left: %s" % socket_folders(session))


def no_display(session, editor_path):
    """Started with no display at all: one line saying so, status 1, nothing left."""
    env = session.env()
    del env["DISPLAY"]
    r = subprocess.run([os.path.abspath(editor_path)], env=env, cwd=session.home, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    out = r.stdout.decode(errors="replace")
    with open(os.path.join(session.artifacts, "no-display.log"), "w") as f:
        f.write(out)
    check(r.returncode == 1, "ended with %s, not 1: %r" % (r.returncode, out))
    lines = out.strip().splitlines()
    check(len(lines) == 1 and "display" in lines[0].lower(), "not one line about the display: %r" % out)
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def temporary_roots(session, editor_path):
    """A relative TmpDir0 is read from the home folder (not the folder the editor was
    started in): the editor starts with its work folder there. A TmpDir0 that others
    may write to without the sticky bit gives way to the system folder with a box,
    and nothing is made in it."""
    started_in = session.mkdir("elsewhere")
    os.mkdir(os.path.join(started_in, "reltmp"))
    home_root = os.path.join(session.home, "reltmp")
    os.mkdir(home_root)
    session.write_ini(KNOWN_USER_INI + "TmpDir0=reltmp\n")
    env = session.env()
    proc = subprocess.Popen([os.path.abspath(editor_path)], env=env, cwd=started_in, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def started():
            check(proc.poll() is None, "the editor ended with %s" % proc.returncode)
            return session.work_folders(home_root) or None
        mine = wait_until("a work folder under the home folder's reltmp", started, 20)
        check(len(mine) == 1, "work folders under %s: %s" % (home_root, mine))
        check(os.listdir(os.path.join(started_in, "reltmp")) == [], "the start folder's reltmp was used")
    finally:
        proc.terminate()
        proc.wait(20)
    check(session.work_folders(home_root) == [], "left: %s" % session.work_folders(home_root))

    open_root = session.mkdir("open")
    os.chmod(open_root, 0o777)
    session.write_ini(KNOWN_USER_INI + "TmpDir0=%s\n" % open_root)
    editor = session.start_editor(editor_path, label="open-root")
    editor.dialog("^Sonvera Wave Editor$")
    session.screenshot("open-root")
    check(os.listdir(open_root) == [], "made in the open root: %s" % os.listdir(open_root))
    os.kill(editor.proc.pid, signal.SIGTERM)
    check(editor.wait_exit() == -signal.SIGTERM, "open-root did not end by its signal")
    check(session.work_folders() == [], "left: %s" % session.work_folders())


CASES = {
    "temporary_roots": temporary_roots,
    "display_lost": display_lost,
    "no_display": no_display,
    "signal_while_running": signal_while_running,
    "signal_in_a_modal_dialog": signal_in_a_modal_dialog,
    "signal_before_the_main_window": signal_before_the_main_window,
    "killed_runs_cleaned_at_next_start": killed_runs_cleaned_at_next_start,
}

if __name__ == "__main__":
    main(CASES)
