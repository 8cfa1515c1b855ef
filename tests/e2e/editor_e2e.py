"""End-to-end cases of the editor's start, file opening and end.

Usage: editor_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import stat
import sys
import time

# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import E2EFailure, check, run, wait_until  # noqa: E402

# Colours of the waveform in the default colours: lines and bars.
WAVE_COLOURS = [(255, 255, 0), (255, 255, 127)]
# A sine over the whole document window lights many thousands of these; a flat
# line of silence a few hundred.
WAVEFORM_PIXELS = 3000

# Settings of an earlier run: no colour-scheme question, no sound-system notice.
KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"


def wave_pixels(session, label):
    return session.screenshot(label).count(WAVE_COLOURS)


def wait_for_waveform(session, label, before=0):
    """Waits until a waveform shows, and the screen's waveform pixels have changed
    from before (another document's waveform may already be on the screen)."""
    def probe():
        n = wave_pixels(session, label)
        return n >= WAVEFORM_PIXELS and abs(n - before) >= WAVEFORM_PIXELS // 4
    wait_until("a waveform on the screen", probe, timeout=15, step=0.5)


def expect_exit(editor):
    code = editor.wait_exit()
    check(code == 1, "%s ended with code %s, not 1" % (editor.label, code))


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def start_with_file_and_exit(session, editor_path):
    """A first run with a file named on the command line, then File > Exit."""
    folder = os.path.join(session.root, "my music")
    song = session.sox(os.path.join(folder, "tone one.wav"), "3", "sine", "440")
    editor = session.start_editor(editor_path, [song])

    # The first run asks for a colour scheme; Enter takes the one offered.
    chooser = editor.dialog("choose a color scheme")
    session.focus(chooser)
    session.keys("Return")

    window = editor.main_window()
    wait_for_waveform(session, "file-shown")
    work = session.work_folders()
    check(len(work) == 1, "one work folder while running, found %s" % work)
    check(mode_of(os.path.join(session.tmp, work[0])) == 0o700, "the work folder is private")

    editor.file_exit(window)
    expect_exit(editor)

    ini = session.read_ini()
    check(ini["LastFiles"]["1"] == song, "recent file 1 is %r" % ini["LastFiles"].get("1"))
    check(ini["Path"]["Last Wave Dir"] == folder, "Last Wave Dir is %r" % ini["Path"].get("Last Wave Dir"))
    check(ini["Color"]["WaveFormDrawStyle"] == "3", "the colour choice was kept")
    check(ini["Setting"]["TempoFor"] == "1.000", "the tempo was written at exit")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def open_through_the_dialog(session, editor_path):
    """File > Open twice with a typed path: names differing in case open side by side."""
    session.write_ini(KNOWN_USER_INI)
    lower = session.sox(os.path.join(session.root, "songs", "tone.wav"), "2", "sine", "300")
    upper = session.sox(os.path.join(session.root, "songs", "Tone.wav"), "2", "square", "200", channels=2)
    editor = session.start_editor(editor_path)
    window = editor.main_window()

    for path, label in ((lower, "lower"), (upper, "upper")):
        before = wave_pixels(session, "before-" + label)
        editor.file_open(window)
        dialog = editor.dialog("^Select a Wave file to Open$")
        session.focus(dialog)
        session.type_text(path)
        session.keys("Return")
        wait_until("the file dialog to close", lambda: not session.windows("^Select a Wave file to Open$"))
        wait_for_waveform(session, "opened-" + label, before)

    editor.file_exit(window)
    expect_exit(editor)
    ini = session.read_ini()
    check(ini["LastFiles"]["1"] == upper and ini["LastFiles"]["2"] == lower,
          "recent files are %r" % ini["LastFiles"])
    check(ini["Path"]["Last Wave Dir"] == os.path.dirname(lower), "Last Wave Dir follows the opened file")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def two_instances(session, editor_path):
    """Two editors at once: a private work folder each, each removing only its own."""
    session.write_ini(KNOWN_USER_INI)
    first = session.start_editor(editor_path, label="first")
    second = session.start_editor(editor_path, label="second")
    w1 = first.main_window()
    w2 = second.main_window()
    # Without a window manager both open at the same place: move one aside.
    session.xdotool("windowmove", w2, 300, 380)
    time.sleep(0.5)

    work = session.work_folders()
    check(len(work) == 2, "two work folders while both run, found %s" % work)
    for name in work:
        check(mode_of(os.path.join(session.tmp, name)) == 0o700, name + " is private")

    first.file_exit(w1)
    expect_exit(first)
    left = session.work_folders()
    check(len(left) == 1 and left[0] in work, "the second instance keeps its folder: %s" % left)
    check(second.proc.poll() is None, "the second instance still runs")

    second.file_exit(w2)
    expect_exit(second)
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def unusable_temporary_root(session, editor_path):
    """A TmpDir0 that cannot take a work folder: the editor still starts, in TMPDIR."""
    plain = os.path.join(session.root, "plain-file")
    with open(plain, "w") as f:
        f.write("x")
    if os.geteuid() == 0:
        # Root may write into any folder: /proc takes no new folder from anyone.
        unwritable = "/proc"
    else:
        unwritable = session.mkdir("read-only")
        os.chmod(unwritable, 0o555)

    for root, told in ((unwritable, True), (os.path.join(plain, "below"), False)):
        session.write_ini(KNOWN_USER_INI + "TmpDir0=%s\n" % root)
        editor = session.start_editor(editor_path, label="root-" + os.path.basename(root))
        if told:
            # The message comes before the main window exists.
            box = editor.dialog("^Sonvera Wave Editor$")
            session.screenshot("told-" + os.path.basename(root))
            session.focus(box)
            session.keys("Return")
        window = editor.main_window()
        work = session.work_folders()
        check(len(work) == 1, "one work folder in TMPDIR for %s, found %s" % (root, work))
        editor.file_exit(window)
        expect_exit(editor)
        check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


CASES = {
    "start_with_file_and_exit": start_with_file_and_exit,
    "open_through_the_dialog": open_through_the_dialog,
    "two_instances": two_instances,
    "unusable_temporary_root": unusable_temporary_root,
}

if __name__ == "__main__":
    try:
        sys.exit(run(CASES, sys.argv))
    except E2EFailure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
