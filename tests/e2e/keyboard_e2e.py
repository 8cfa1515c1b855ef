"""End-to-end case of the document window's keys after every kind of command: the
real editor and its playback server, two documents side by side, driven with
xdotool as a user would (menus and boxes by mouse and keys, no focus requests of
the test's own), on a bare X server and under a window manager.

After a play, a command with a progress window, a dialog answered OK or Cancel
and a message box, the document that had the keys keeps them: F3 zooms its
picture, the grave key plays (SDL's disk driver writes the sound to a file) and
Space stops it, Ctrl+Z undoes, and no progress window is left on the screen. A
click on the other document's title bar then gives that one the keys, and a click
on the first one's title bar takes them back.

Usage: keyboard_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, E2EFailure, check, main, pcm16, wait_until  # noqa: E402
from selection_e2e import CENTRE, INI, PEN, RULER, SLOTS, find_colour, pixel  # noqa: E402

RATE = 22050
# The wave's colours: the pen, and the colour the settings give the wave itself.
WAVE = {PEN, SLOTS[2]}
OPEN_TITLE = "^Select a Wave file to Open$"
# A main window wide enough for the two documents side by side (twips), and the
# echo the effect row runs.
SETTINGS = INI + "[MainWindow]\nWindow Size=0,0,0,19050,12000\n[Effects]\nEcho=0.05,0.05,3,80,0,100\n"


class Doc:
    """One document window on the screen: its picture (found by its centre line)
    and its title bar."""

    def __init__(self, name, shot, columns):
        line = [(x, y) for x, y in find_colour(shot, CENTRE) if x in columns]
        check(line, "no centre line of %s on the screen" % name)
        rows = {}
        for x, y in line:
            rows.setdefault(y, []).append(x)
        self.name = name
        self.centre = max(rows, key=lambda y: len(rows[y]))
        # The longest unbroken stretch: side by side, the other document's centre line
        # may lie in the same row, a frame's width apart.
        runs = []
        for x in sorted(rows[self.centre]):
            if runs and x == runs[-1][1] + 1:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        self.left, self.right = max(runs, key=lambda r: r[1] - r[0])
        column = (self.left + self.right) // 2
        y = self.centre
        while pixel(shot, column, y - 1) != RULER:
            y -= 1
            check(y > 0, "no ruler above the picture of " + name)
        self.top = y
        while pixel(shot, column, y - 1) == RULER:
            y -= 1
        # The title bar lies right above the ruler.
        self.title = (column, y - 10)
        self.bottom = self.centre + (self.centre - self.top)

    def picture(self, shot):
        """The wave on a screenshot: the top and bottom row of its colour in each
        column. Lines drawn over it (the pointer's column, the play cursor) hide a
        column or two; see same()."""
        out = []
        for x in range(self.left, self.right + 1):
            rows = [y for y in range(self.top, self.bottom + 1) if pixel(shot, x, y) in WAVE]
            out.append((min(rows), max(rows)) if rows else None)
        return out


def same(a, b):
    """The same wave, but for a few columns that a line over it hides."""
    return len(a) == len(b) and sum(1 for p, q in zip(a, b) if p != q) <= 3


class Desk:
    """The editor with two sox-made sweeps open side by side; its device is SDL's
    disk driver. extra_env: more of the editor's environment (a capture input)."""

    def __init__(self, session, editor_path, extra_env=None):
        session.write_ini(SETTINGS)
        self.session = session
        # Swelling and lifted off the centre, so that reversing, inverting, a volume
        # change and an echo each change the picture plainly.
        first = session.sox(os.path.join(session.root, "in", "rising.wav"), "4", "sine", "200-3000", "vol", "0.4",
                            "fade", "t", "3", "dcshift", "0.3", rate=RATE)
        second = session.sox(os.path.join(session.root, "in", "falling.wav"), "3", "sine", "3000-300", "vol", "0.4",
                             "fade", "t", "2", "dcshift", "-0.3", rate=RATE)
        self.device = os.path.join(session.root, "device.raw")
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.device, "SDL_DISKAUDIODELAY": "4"}
        env.update(extra_env or {})
        self.editor = session.start_editor(editor_path, [first], extra_env=env)
        self.window = self.editor.main_window()
        self.editor.server()
        time.sleep(1.0)
        self.editor.file_open(self.window)
        self.editor.answer_file_dialog(OPEN_TITLE, second)
        x, y, w, h = session.geometry(self.window)
        middle = x + w // 2
        # The pointer waits over the empty part of the main window: on a bare X server
        # the keys follow it.
        self.parked = (middle, y + h - 120)

        def both():
            shot = self.shot("opened")
            try:
                return (Doc("rising.wav", shot, range(x, middle)), Doc("falling.wav", shot, range(middle, x + w)))
            except E2EFailure:
                return None
        self.docs = wait_until("both documents' pictures", both, timeout=20, step=0.5)
        self.full_play = None

    def shot(self, label):
        self.session.xdotool("mousemove", *self.parked)
        time.sleep(0.2)
        return self.session.screenshot(label)

    def picture(self, doc, label):
        return doc.picture(self.shot(label))

    def click(self, at, repeat=1):
        self.session.xdotool("mousemove", *at)
        time.sleep(0.1)
        self.session.xdotool("click", "--repeat", repeat, "--delay", 80, 1)
        time.sleep(0.4)

    def menu(self, caption, *keys):
        self.editor.menu(self.window, caption, *keys)

    def box(self, title, key, label):
        """A box or dialog of the editor that the window system gave the keys to by
        itself: answered with key, no click or focus request of the test's."""
        box = self.editor.dialog(title)
        self.session.screenshot(label)
        time.sleep(0.3)
        self.session.keys(key)
        wait_until("the window %r to close" % title, lambda: box not in self.session.windows(title, self.editor.proc.pid))
        time.sleep(0.5)

    def device_size(self):
        return os.path.getsize(self.device) if os.path.exists(self.device) else 0

    def sounding(self, since):
        """Samples of sound the device has written past byte since (its silence left out)."""
        if not os.path.exists(self.device):
            return 0
        with open(self.device, "rb") as f:
            f.seek(since)
            data = f.read()
        samples = pcm16(data[:len(data) // 2 * 2])
        return len(samples) - samples.count(0)

    def wait_quiet(self, what, since, timeout=15):
        """Waits until the device's sound past byte since stops growing; returns how
        much there is."""
        last = [self.sounding(since), time.monotonic()]

        def quiet():
            now = self.sounding(since)
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
                return None
            return (now,) if time.monotonic() - last[1] > 0.8 else None
        return wait_until(what, quiet, timeout=timeout, step=0.2)[0]

    # ------------------------------------------------------------ the checks

    def zooms(self, doc, after):
        """F3 changes the picture; F5 brings the whole file back."""
        before = self.picture(doc, "before-F3")
        self.session.keys("F3")
        try:
            wait_until("F3", lambda: not same(self.picture(doc, "after-F3"), before), timeout=4, step=0.3)
        except E2EFailure:
            raise E2EFailure("after %s, F3 does not zoom %s" % (after, doc.name))
        self.session.keys("F5")
        wait_until("F5 after " + after, lambda: same(self.picture(doc, "after-F5"), before), timeout=4, step=0.3)

    def plays_and_stops(self, after):
        """The grave key plays; Space stops the play before its end."""
        self.wait_quiet("the device to be quiet after " + after, self.device_size())
        start = self.device_size()
        self.session.keys("grave")
        try:
            wait_until("sound", lambda: self.sounding(start) > 2000, timeout=5, step=0.05)
        except E2EFailure:
            raise E2EFailure("after %s, the grave key does not play" % after)
        self.session.keys("space")
        played = self.wait_quiet("the play to stop after " + after, start)
        check(played < self.full_play * 0.7,
              "after %s, Space does not stop the play: %d of %d samples played" % (after, played, self.full_play))

    def undoes(self, doc, unchanged, after):
        self.session.keys("ctrl+z")
        try:
            wait_until("Ctrl+Z", lambda: same(self.picture(doc, "after-undo"), unchanged), timeout=6, step=0.4)
        except E2EFailure:
            raise E2EFailure("after %s, Ctrl+Z does not undo in %s" % (after, doc.name))


def keys_after_each_command(session, editor_path):
    desk = Desk(session, editor_path)
    rising, falling = desk.docs
    # A double click selects the whole file, so that no command asks for a range.
    desk.click(rising.title)
    desk.click(((rising.left + rising.right) // 2, rising.centre + 20), repeat=2)
    start = desk.device_size()
    desk.session.keys("grave")
    desk.full_play = desk.wait_quiet("the first play to end", start, timeout=20)
    check(desk.full_play > RATE * 3, "the whole file played as %d samples" % desk.full_play)

    def invert():
        desk.menu("Transform", "Down", "Return")

    def reverse():
        desk.menu("Transform", "Return")

    def change_volume(answer):
        # Maximize, Fade Out, Fade In, Change .. whose submenu opens on Enter %.
        desk.menu("Volume", "Down", "Down", "Down", "Right", "Return")
        entry = desk.editor.dialog("^" + MAIN_TITLE + "$")
        desk.session.screenshot("volume-entry")
        if answer == "OK":
            desk.session.keys("ctrl+a")
            desk.session.type_text("50")
            desk.session.keys("Return")
        else:
            desk.session.keys("Escape")
        wait_until("the entry to close", lambda: entry not in desk.session.windows("^" + MAIN_TITLE + "$"))
        time.sleep(0.5)

    def echo():
        # Equalizer, Band Pass/Stop Filter, Noise Reduction, then Echo.
        desk.menu("Effects", "Down", "Down", "Down", "Return")
        desk.box("^Enter Echo Parameters:$", "Return", "echo")

    def play():
        start = desk.device_size()
        desk.session.keys("grave")
        wait_until("the play to start", lambda: desk.sounding(start) > 0, timeout=5, step=0.05)
        desk.wait_quiet("the play to end", start, timeout=20)

    def message_box():
        # The play-time bookmark keys say they work only while playing.
        desk.session.keys("minus")
        desk.box("^" + MAIN_TITLE + "$", "Return", "box")

    # (what, the action, whether it changes the samples itself)
    table = (
        ("a play", play, False),
        ("Transform > Reverse", reverse, True),
        ("Volume > Change answered OK", lambda: change_volume("OK"), True),
        ("Volume > Change answered Cancel", lambda: change_volume("Cancel"), False),
        ("Effects > Echo", echo, True),
        ("a message box", message_box, False),
    )
    for what, action, edits in table:
        unchanged = desk.picture(rising, "unchanged")
        if not edits:
            # Something for Ctrl+Z to undo afterwards.
            invert()
            wait_until("Invert", lambda: not same(desk.picture(rising, "inverted"), unchanged), timeout=6, step=0.4)
            desk.click(rising.title)
        action()
        desk.zooms(rising, what)
        check(not session.windows("Progress", desk.editor.proc.pid),
              "after %s, the progress window stays on the screen" % what)
        desk.plays_and_stops(what)
        desk.undoes(rising, unchanged, what)
        # A click on the other document's title bar gives it the keys, and back.
        desk.click(falling.title)
        desk.zooms(falling, what + " and a click on the other document")
        desk.click(rising.title)
        desk.zooms(rising, what + " and a click back")

    desk.editor.file_exit(desk.window)
    # Undo does not mark the document unchanged: Exit asks; No.
    desk.box("^" + MAIN_TITLE + "$", "n", "save-question")
    code = desk.editor.wait_exit()
    check(code == 1, "the editor ended with code %s, not 1" % code)


CASES = {
    "keys_after_each_command": keys_after_each_command,
}

if __name__ == "__main__":
    main(CASES)
