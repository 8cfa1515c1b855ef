"""End-to-end cases of playing: the real editor and its playback server under Xvfb,
SDL's disk driver writing what the device consumed to a file of the test's own,
compared frame for frame with what sox makes of the same sox-made file.

The play toolbar stands in the bottom strip of the main window, right of the
view buttons: its first button (Play (main selection)) at (335, 1) of the strip
and Loop (On/Off) at (533, 1), each 32 x 24.

Usage: play_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import E2EFailure, check, main, pcm16, wait_until  # noqa: E402
from selection_e2e import INI, PARKED, RULER, find_colour, nearest, pixel  # noqa: E402

RATE = 44100
SECONDS = "1.5"
TOOLBAR_FRAME = (72, 72, 76)
PLAY_BUTTON = (335 + 16, 1 + 12)
LOOP_BUTTON = (533 + 16, 1 + 12)


class Ruler:
    """The time ruler of the document window on the screen, the whole file in view;
    it spans the channel pictures' columns, so a pointer column maps to a sample as
    in selection_e2e."""

    def __init__(self, shot, length):
        rows = {}
        for x, y in find_colour(shot, RULER):
            rows.setdefault(y, []).append(x)
        check(rows, "no time ruler on the screen")
        self.y = max(rows, key=lambda y: len(rows[y]))
        xs = rows[self.y]
        self.left = min(xs)
        self.width = max(xs) - self.left + 1
        check(self.width > 200, "the ruler is %d pixels wide" % self.width)
        self.length = length

    def x_scale(self):
        return (self.width - 1) / self.length

    def sample_at(self, x):
        return min(max(nearest((x - self.left) / self.x_scale() + 1), 1), self.length)

    def x(self, fraction):
        return self.left + nearest(fraction * (self.width - 1))


def frames_of(data):
    """[(left, right)] of 16-bit stereo bytes, frames of two zeros left out: the
    device's silence before, between and after plays."""
    s = pcm16(data[:len(data) // 4 * 4])
    return [(s[i], s[i + 1]) for i in range(0, len(s), 2) if s[i] or s[i + 1]]


class Player:
    """A stereo file of two sweeps made by sox, opened on the command line of an editor whose
    device is SDL's disk driver."""

    def __init__(self, session, editor_path, ini_extra=""):
        session.write_ini(INI + ini_extra)
        self.session = session
        self.path = session.sox(os.path.join(session.root, "in", "tone.wav"), SECONDS, "sine", "300-2000", "sine", "500-900",
                                "vol", "0.8", "dcshift", "0.05", rate=RATE, channels=2)
        self.source = frames_of(session.samples(self.path))
        self.device = os.path.join(session.root, "device.raw")
        self.editor = session.start_editor(editor_path, [self.path], extra_env={
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.device, "SDL_DISKAUDIODELAY": "4"})
        self.window = self.editor.main_window()
        self.editor.server()
        self.park()
        self.ruler = wait_until("the document's time ruler", self.find_ruler, timeout=20, step=0.3)
        self.strip = self.find_strip()

    def park(self):
        self.session.xdotool("mousemove", *PARKED)
        time.sleep(0.1)

    def find_ruler(self):
        shot = self.session.screenshot("opened")
        try:
            return Ruler(shot, len(self.source))
        except E2EFailure:
            return None

    def find_strip(self):
        """The screen point of the bottom strip's top left corner."""
        x, y, w, h = self.session.geometry(self.window)
        shot = self.session.screenshot("toolbar")
        # Column 334 of the strip crosses the play buttons' frame (rows 0..25) and
        # the gears' frame below it (rows 27..52).
        row = y + h - 1
        while row > y and pixel(shot, x + 334, row) != TOOLBAR_FRAME:
            row -= 1
        top = row - 52
        check(pixel(shot, x + 334, top + 1) == TOOLBAR_FRAME and pixel(shot, x + 334, top + 26) != TOOLBAR_FRAME,
              "no play toolbar at (%d, %d) of the screen" % (x + 334, top + 1))
        return x, top

    def click_button(self, at):
        self.session.xdotool("mousemove", self.strip[0] + at[0], self.strip[1] + at[1])
        time.sleep(0.2)
        self.session.xdotool("click", 1)
        time.sleep(0.3)
        self.park()

    def played_since(self, offset, frames):
        """The device's frames past byte offset once frames of them are there and
        the device has written on for a while after."""
        def done():
            data = open(self.device, "rb").read() if os.path.exists(self.device) else b""
            return data if len(frames_of(data[offset:])) >= frames else None
        wait_until("%d frames at the device" % frames, done, timeout=30, step=0.2)
        time.sleep(0.5)
        return frames_of(open(self.device, "rb").read()[offset:])

    def device_size(self):
        return os.path.getsize(self.device) if os.path.exists(self.device) else 0

    def exit(self):
        self.park()
        self.editor.file_exit(self.window)
        code = self.editor.wait_exit()
        check(code == 1, "the editor ended with code %s, not 1" % code)


def play_whole_and_ruler_drag(session, editor_path):
    """The first play button plays the whole file as sox reads it; a right-to-left
    drag on the time ruler then plays the dragged excerpt reversed."""
    p = Player(session, editor_path, "[Setting]\nQuickPlay=1\n")
    start = p.device_size()
    p.click_button(PLAY_BUTTON)
    got = p.played_since(start, len(p.source))
    check(got == p.source, "the whole file played as %d frames, not the file's %d (first differing at %s)"
          % (len(got), len(p.source), next((i for i, (a, b) in enumerate(zip(got, p.source)) if a != b), None)))

    pic = p.ruler
    x0, x1 = pic.x(0.7), pic.x(0.3)
    y = pic.y
    start = p.device_size()
    p.session.xdotool("mousemove", x0, y)
    time.sleep(0.2)
    p.session.xdotool("mousedown", 1)
    time.sleep(0.8)  # moves in the wait after the press are dropped
    for x in (x0 - 5, (x0 + x1) // 2, x1 + 1, x1):
        p.session.xdotool("mousemove", x, y)
        time.sleep(0.1)
    p.session.xdotool("mouseup", 1)
    first, last = pic.sample_at(x1), pic.sample_at(x0)
    slack = int(2 / pic.x_scale()) + 1  # two columns either way
    got = p.played_since(start, last - first + 1 - 2 * slack)
    check(got, "the drag played nothing")
    forward = got[::-1]
    n = len(forward)
    at = [i for i in range(len(p.source) - n + 1) if p.source[i] == forward[0] and p.source[i:i + n] == forward]
    check(at, "the %d frames played are not a reversed excerpt of the file" % n)
    # Sweeps on both channels: no excerpt of the file repeats elsewhere in it.
    check(len(at) == 1, "the excerpt is found %d times in the file" % len(at))
    played_first, played_last = at[0] + 1, at[0] + n
    check(abs(played_first - first) <= slack and abs(played_last - last) <= slack,
          "the drag over samples %d..%d played %d..%d reversed" % (first, last, played_first, played_last))
    p.exit()


def settings_on_exit(session, editor_path):
    """Loop switched on through its button and a tempo from the settings file are
    in the settings file after exit."""
    p = Player(session, editor_path, "[Setting]\nLoopOn=0\nTempoFor=1.5\n")
    p.click_button(LOOP_BUTTON)
    p.exit()
    values = session.read_ini().get("Setting", {})
    check(values.get("LoopOn") == "1", "LoopOn is %r after exit" % values.get("LoopOn"))
    check(float(values.get("TempoFor", "0")) == 1.5, "TempoFor is %r after exit" % values.get("TempoFor"))


def changed_box(before, after, rows, widest):
    """(left, top, right, bottom) of a window that appeared between two screenshots:
    the longest run of rows (within rows, a range) whose widest stretch of changed
    pixels is 20 to widest columns wide, or None. Wider changes, such as a title
    bar going inactive, and thin ones, such as a cursor line, are left out."""
    width3 = before.width * 3
    runs, run = [], []
    for y in rows:
        a = before.pixels[y * width3:(y + 1) * width3]
        b = after.pixels[y * width3:(y + 1) * width3]
        cols = [i // 3 for i in range(0, width3, 3) if a[i:i + 3] != b[i:i + 3]] if a != b else []
        # Stretches of changed columns, gaps of a few equal pixels bridged.
        stretches = []
        for x in cols:
            if stretches and x - stretches[-1][1] <= 10:
                stretches[-1][1] = x
            else:
                stretches.append([x, x])
        left, right = max(stretches, key=lambda st: st[1] - st[0]) if stretches else (0, -1)
        if 20 <= right - left + 1 <= widest:
            run.append((y, left, right))
            continue
        runs.append(run)
        run = []
    runs.append(run)
    best = max(runs, key=len)
    if not best:
        return None
    return min(c[1] for c in best), best[0][0], max(c[2] for c in best), best[-1][0]


# The tempo window's design client area in pixels at 96 dots per inch (15 twips a
# pixel), and its forward speed box within it. The window is made wider when its
# caption needs the room, with the controls centred; its frame is 4 pixels a side.
TEMPO_CLIENT = (143, 196)
TEMPO_TEXT = (8 + 24, 164 + 9)
TEMPO_WIDER = 80
TEMPO_FRAME = 4
TWIPS_PER_PIXEL = 15


def tempo_window_on_exit(session, editor_path):
    """Tools > Play Speed / Tempo opens the tempo window where the settings put it;
    dragged by its title bar and given a typed speed, it leaves its new place and
    that speed in the settings file at exit."""
    p = Player(session, editor_path, "[Setting]\nTempoFor=1\n[TempoWindow]\nPosition=300,450\n")
    wx, wy, ww, wh = session.geometry(p.window)
    # Between the menu bar and the bottom strip: the document window's area.
    rows = range(wy + 30, p.strip[1])
    before = session.screenshot("before-tempo")
    p.editor.menu_file(p.window)
    # Tools is second from the right end: going left wraps past Help to it, so no
    # menu on the way can swallow a key by opening one of its submenus. It opens on
    # its first item, Play Speed / Tempo.
    session.keys("Left", "Left", "Return")
    p.park()

    def tempo_box(label):
        box = changed_box(before, session.screenshot(label), rows, TEMPO_CLIENT[0] + TEMPO_WIDER)
        if not box:
            return None
        w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
        # The client area, a frame and a title bar.
        return box if TEMPO_CLIENT[0] <= w <= TEMPO_CLIENT[0] + TEMPO_WIDER and TEMPO_CLIENT[1] < h <= TEMPO_CLIENT[1] + 50 \
            else None
    box = wait_until("the tempo window", lambda: tempo_box("tempo-opened"), timeout=15, step=0.3)

    # Its caption, between the icon and the close box, dragged in small steps.
    dx, dy = 150, 90
    gx, gy = box[0] + 70, box[1] + 8
    session.xdotool("mousemove", gx, gy)
    time.sleep(0.2)
    session.xdotool("mousedown", 1)
    time.sleep(0.3)
    for i in range(1, 11):
        session.xdotool("mousemove", gx + dx * i // 10, gy + dy * i // 10)
        time.sleep(0.05)
    time.sleep(0.2)
    session.xdotool("mouseup", 1)
    p.park()
    moved = wait_until("the tempo window to move",
                       lambda: (lambda b: b if b and b[:2] != box[:2] else None)(tempo_box("tempo-moved")),
                       timeout=15, step=0.3)
    mx, my = moved[0] - box[0], moved[1] - box[1]
    check((mx, my) == (dx, dy), "the tempo window moved by (%d, %d), not (%d, %d)" % (mx, my, dx, dy))

    # The forward speed box, above the window's bottom frame, in the centred design area.
    client_left = moved[0] + (moved[2] - moved[0] + 1 - TEMPO_CLIENT[0]) // 2
    client_top = moved[3] - TEMPO_FRAME - TEMPO_CLIENT[1] + 1
    session.click(client_left + TEMPO_TEXT[0], client_top + TEMPO_TEXT[1])
    session.keys("ctrl+a")
    session.type_text("150")
    session.keys("Return")
    session.screenshot("tempo-typed")
    p.exit()

    values = session.read_ini()
    position = values.get("TempoWindow", {}).get("Position", "")
    want = (300 + mx * TWIPS_PER_PIXEL, 450 + my * TWIPS_PER_PIXEL)
    got = tuple(int(v) for v in position.split(",")) if position.count(",") == 1 else None
    check(got is not None and all(abs(g - w) < TWIPS_PER_PIXEL for g, w in zip(got, want)),
          "TempoWindow Position is %r after exit, not about %d,%d" % (position, *want))
    tempo = values.get("Setting", {}).get("TempoFor")
    check(tempo is not None and abs(float(tempo) - 1.5) < 1e-6, "TempoFor is %r after exit" % tempo)


CASES = {
    "play_whole_and_ruler_drag": play_whole_and_ruler_drag,
    "settings_on_exit": settings_on_exit,
    "tempo_window_on_exit": tempo_window_on_exit,
}

if __name__ == "__main__":
    main(CASES)
