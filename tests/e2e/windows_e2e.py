"""End-to-end cases of what the window manager shows of the editor's windows (their
icons and whole titles), and of the menu bar's keyboard mode.

Usage: windows_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from clipboard_e2e import COPIED_TITLE, copy_another_file  # noqa: E402
from harness import FILE_MENU, check, main, wait_until  # noqa: E402

# Settings of an earlier run: no colour-scheme question, no sound-system notice, no
# tips over the window.
KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=0\n"
# What the style fills an open menu's title, or the title the keys are on, with.
HIGHLIGHT = (48, 140, 198)
# The menu bar's rows at the top of the main window's inside.
MENU_BAR_HEIGHT = 24


def icon_sizes(icon):
    """[(width, height)] of the pictures in a _NET_WM_ICON value."""
    sizes = []
    at = 0
    while at + 2 <= len(icon):
        w, h = icon[at], icon[at + 1]
        check(w > 0 and h > 0 and at + 2 + w * h <= len(icon), "a malformed icon")
        sizes.append((w, h))
        at += 2 + w * h
    return sizes


def expect_program_icon(session, window, what, reference=None):
    """The window gives the window manager a 32 x 32 icon with something drawn in it,
    the same as reference when there is one. Returns the icon."""
    icon = session.wm_icon(window)
    check(icon is not None, "the %s gives the window manager no icon" % what)
    check(icon_sizes(icon) == [(32, 32)], "the %s's icon is %s" % (what, icon_sizes(icon)))
    check(sum(1 for p in icon[2:] if p >> 24) > 500, "the %s's icon is empty" % what)
    if reference is not None:
        check(icon == reference, "the %s's icon is not the main window's" % what)
    return icon


def program_icon_on_every_window(session, editor_path):
    """A first run: the colour-scheme question, the main window, a message box and the
    help window each carry the program's icon. Esc closes the help window."""
    # No volume control program on the search path: Tools > Volume Control says so.
    empty = session.mkdir("empty-path")
    editor = session.start_editor(editor_path, extra_env={"PATH": empty})

    chooser = editor.dialog("choose a color scheme")
    session.screenshot("chooser")
    chooser_icon = expect_program_icon(session, chooser, "colour scheme question")
    session.focus(chooser)
    session.keys("Return")

    window = editor.main_window()
    expect_program_icon(session, window, "main window", chooser_icon)

    editor.menu(window, "Tools", "Down", "Return")  # Play Speed / Tempo, then Volume Control
    box = editor.dialog("^Sonvera Wave Editor$")
    session.screenshot("volume-control-missing")
    expect_program_icon(session, box, "message box", chooser_icon)
    session.focus(box)
    session.keys("Return")
    wait_until("the message box to close", lambda: box not in session.windows("^Sonvera Wave Editor$"))

    editor.menu(window, "Help", "Return")  # Main Help Page
    help_window = editor.dialog("^Sonvera Wave Editor Help$")
    session.screenshot("help")
    expect_program_icon(session, help_window, "help window", chooser_icon)
    session.focus(help_window)
    session.keys("Escape")
    wait_until("Esc to close the help window", lambda: not session.windows("^Sonvera Wave Editor Help$"))

    editor.file_exit(window)
    editor.wait_exit()


def lit_titles(session, window, label):
    """(x of the highlighted pixels in the menu bar's rows, highlighted pixels below
    them inside the main window) on a screenshot."""
    shot = session.screenshot(label)
    x0, y0, w, h = session.geometry(window)
    bar, below = [], 0
    for y in range(y0, min(y0 + h, shot.height)):
        row = shot.pixels[y * shot.width * 3:(y + 1) * shot.width * 3]
        for x in range(x0, min(x0 + w, shot.width)):
            if (row[x * 3], row[x * 3 + 1], row[x * 3 + 2]) == HIGHLIGHT:
                if y < y0 + MENU_BAR_HEIGHT:
                    bar.append(x - x0)
                else:
                    below += 1
    return bar, below


def menu_bar_keyboard_highlight(session, editor_path):
    """F10 and an Alt tap highlight the File title without opening its menu; Right
    moves the highlight, Down opens the menu, Esc leaves the bar."""
    session.write_ini(KNOWN_USER_INI)
    editor = session.start_editor(editor_path)
    window = editor.main_window()
    session.focus(window)
    time.sleep(0.5)
    bar, shut = lit_titles(session, window, "before")
    check(bar == [], "a menu title is highlighted before any key")

    for key in ("F10", "alt"):
        session.keys(key)
        file_title, below = lit_titles(session, window, key + "-file")
        check(len(file_title) > 100, "%s highlights no menu title" % key)
        check(below == shut, "%s opened a menu" % key)

        session.keys("Right")
        edit_title, below = lit_titles(session, window, key + "-edit")
        check(edit_title and min(edit_title) > max(file_title), "Right did not move the highlight to Edit")
        check(below == shut, "Right opened a menu")

        session.keys("Escape")
        bar, below = lit_titles(session, window, key + "-left")
        check(bar == [] and below == shut, "Esc did not leave the menu bar")

    session.keys("F10", "Down")
    file_title, below = lit_titles(session, window, "file-menu-open")
    check(file_title and below > shut, "Down did not open the File menu")
    session.keys("Escape", "Escape")
    bar, below = lit_titles(session, window, "closed")
    check(bar == [] and below == shut, "Esc did not close the menu and leave the bar")

    editor.file_exit(window)
    editor.wait_exit()


def frame_extents(session, window):
    """(left, right, top, bottom) of the frame the window manager put round the window
    (_NET_FRAME_EXTENTS), or None."""
    r = subprocess.run(["xprop", "-id", str(window), "-notype", "_NET_FRAME_EXTENTS"], env=session.env(),
                       timeout=10, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _, found, values = r.stdout.partition("=")
    if r.returncode != 0 or not found:
        return None
    return tuple(int(v) for v in values.split(","))


def pixel(shot, x, y):
    i = (y * shot.width + x) * 3
    return tuple(shot.pixels[i:i + 3])


def check_whole_title(session, window, title, label):
    """The window is wide enough for its title, at 6 pixels a letter at the least and
    100 for a window manager's buttons; under a manager, the caption it draws on the
    frame ends in a letter as tall as a small one, not in the dots of an ellipsis."""
    session.focus(window)
    time.sleep(0.3)
    x, y, w, h = session.geometry(window)
    check(w >= len(title) * 6 + 100, "the window %r is %d pixels wide" % (title, w))
    if not session.wm:
        return
    extents = frame_extents(session, window)
    check(extents and extents[2] >= 12, "%s gives %r no title bar: %r" % (session.wm_name, title, extents))
    left, right, top, _ = extents
    shot = session.screenshot(label)
    x0, x1 = max(x - left + 2, 0), min(x + w + right - 3, shot.width - 1)
    ink = {}
    for row in range(max(y - top + 2, 0), y - 2):
        counts = {}
        for col in range(x0, x1 + 1):
            c = pixel(shot, col, row)
            counts[c] = counts.get(c, 0) + 1
        ground = max(counts, key=counts.get)
        for col in range(x0, x1 + 1):
            if max(abs(a - b) for a, b in zip(pixel(shot, col, row), ground)) > 80:
                ink.setdefault(col, []).append(row)
    check(ink, "no caption on the title bar of %r" % title)
    # Runs of inked columns: the caption, words and all, and each button on its own.
    runs = []
    for col in sorted(ink):
        if runs and col - runs[-1][-1] <= 8:
            runs[-1].append(col)
        else:
            runs.append([col])
    at = max(range(len(runs)), key=lambda i: runs[i][-1] - runs[i][0])
    caption = runs[at]
    tail = [row for col in caption[-3:] for row in ink[col]]
    tall = max(tail) - min(tail) + 1
    # A manager clips a long caption at the end of the room it gives it, just before
    # its buttons, or ends it in an ellipsis.
    room = (runs[at + 1][0] if at + 1 < len(runs) else x1) - caption[-1] - 1
    check(caption[-1] - caption[0] >= len(title) * 4 and tall >= 5 and room >= 16,
          "%s cuts the title %r: its caption is %d pixels wide, its last letter %d tall, %d pixels before "
          "the buttons" % (session.wm_name, title, caption[-1] - caption[0] + 1, tall, room))


def whole_titles_of_two_boxes(session, editor_path):
    """The box of File > Format > 11025 Hz and the note after Edit > Copy - Another
    file show their titles whole: their windows are wide enough, and under a window
    manager the caption it draws is not cut."""
    session.write_ini(KNOWN_USER_INI)
    song = session.sox(os.path.join(session.root, "in", "song.wav"), "1", "sine", "440", rate=22050)
    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    time.sleep(1.0)

    # The Format submenu opens on Mono: Stereo, 8 Bit, 16 Bit, then the first rate.
    editor.menu(window, "File", *(["Down"] * (FILE_MENU.index("Format") + 1) + ["Right"] + ["Down"] * 4
                                  + ["Return"]))
    title = "Changing Sampling rate (Frequency format)"
    box = editor.dialog("^" + re.escape(title) + "$")
    check_whole_title(session, box, title, "rate-box")
    session.keys("n")
    wait_until("the box to close", lambda: box not in session.windows(re.escape(title)))

    copy_another_file(editor, window, song)
    title = " Wave samples placed in private ClipBoard"
    note = editor.dialog(COPIED_TITLE)
    check_whole_title(session, note, title, "copied-note")
    session.keys("Return")
    wait_until("the note to close", lambda: note not in session.windows(COPIED_TITLE))

    editor.file_exit(window)
    editor.wait_exit()


CASES = {
    "program_icon_on_every_window": program_icon_on_every_window,
    "menu_bar_keyboard_highlight": menu_bar_keyboard_highlight,
    "whole_titles_of_two_boxes": whole_titles_of_two_boxes,
}

if __name__ == "__main__":
    main(CASES)
