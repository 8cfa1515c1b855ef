"""End-to-end cases of selecting with the mouse, typing ranges and drawing in a
document window: the real editor under Xvfb, driven with xdotool, and what it
saves compared sample for sample with what sox cuts from the same file.

The channel picture is found on a screenshot by its centre line, which the
settings give a colour of its own; a pointer column maps to a sample as the
window's geometry says: XScale = (WavePicWidth - 1) / ViewLen and the sample
under column X is X / XScale + ViewFrom, rounded half to even, limited to
1..length.

Usage: selection_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import re
import subprocess
import sys
import time

# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import E2EFailure, check, main, pcm16, wait_until  # noqa: E402

RATE = 22050
FRAMES = 44100  # two seconds

# Colours the cases look for on the screen, each found nowhere else where it is
# looked for: the pen, the selected background (behind the selection labels), the
# normal background (behind the view labels), the centre line, and the ruler's and
# the overview bar's backgrounds above and below the picture.
PEN = (200, 30, 230)
SELECTED = (100, 150, 125)
NORMAL = (80, 100, 120)
CENTRE = (37, 211, 173)
RULER = (12, 34, 56)
OVERVIEW = (90, 60, 30)
SLOTS = {
    1: (255, 255, 0), 2: (255, 0, 128), 3: PEN, 4: NORMAL, 5: SELECTED, 6: CENTRE,
    7: (255, 255, 255), 8: (0, 255, 0), 9: (255, 255, 0), 10: (255, 0, 255),
    11: (255, 255, 255), 12: (0, 0, 0), 13: (0, 0, 128), 14: RULER, 15: OVERVIEW,
}


def colour_list():
    """[Color] ColorList: the slots' colours as numbers with red in the low byte."""
    return ",".join(str(r | g << 8 | b << 16) for r, g, b in (SLOTS[n] for n in range(1, 16)))


# An earlier run's settings: no colour-scheme question, no sound-system notice, no
# tips over the window. Bars only, so that nothing is drawn over the centre line;
# no bookmark band or frequency strip, so that the wave band is the whole picture.
INI = ("[Color]\nWaveFormDrawStyle=2\nColorList=%s\n"
       "[General]\nDx7Msg=1\nShowNewUserGuide=0\nBmVisible=0\nFrqScaleVisible=0\n" % colour_list())

SAVE_SELECTED_TITLE = "^Select file name to to save selected$"
# Where the pointer waits while a screenshot is taken: off the main window.
PARKED = (1270, 890)


def nearest(x):
    """Rounded half to even, as the editor rounds (Python's round does the same)."""
    return int(round(x))


# ---------------------------------------------------------------- screen

def find_colour(shot, colour, rows=None):
    """[(x, y)] of the pixels of one colour, optionally only in rows (a range)."""
    pattern = re.escape(bytes(colour))
    width3 = shot.width * 3
    start, end = (0, len(shot.pixels)) if rows is None else (rows.start * width3, rows.stop * width3)
    out = []
    for m in re.finditer(pattern, shot.pixels[start:end]):
        at = start + m.start()
        if at % 3 == 0:
            out.append(((at // 3) % shot.width, (at // 3) // shot.width))
    return out


def pixel(shot, x, y):
    i = (y * shot.width + x) * 3
    return tuple(shot.pixels[i:i + 3])


class Picture:
    """The channel picture of a mono document on the screen, and the view it shows."""

    def __init__(self, shot, length):
        line = find_colour(shot, CENTRE)
        check(line, "no centre line on the screen")
        rows = {}
        for x, y in line:
            rows.setdefault(y, []).append(x)
        self.centre_row = max(rows, key=lambda y: len(rows[y]))
        xs = rows[self.centre_row]
        self.left = min(xs)
        self.width = max(xs) - self.left + 1
        check(len(xs) == self.width, "the centre line has gaps: %d of %d pixels" % (len(xs), self.width))
        # The picture lies between the ruler and the overview bar, whose top row is
        # its background or the view box drawn in the normal background.
        column = self.left + self.width // 2
        y = self.centre_row
        while pixel(shot, column, y - 1) != RULER:
            y -= 1
            check(y > 0, "no ruler above the picture")
        self.top = y
        y = self.centre_row
        while pixel(shot, column, y + 1) not in (OVERVIEW, NORMAL):
            y += 1
            check(y < shot.height - 1, "no overview bar below the picture")
        self.height = y - self.top + 1
        # The bar shows the whole file now: its view box or background all down.
        y += 1
        while y + 1 < shot.height and pixel(shot, column, y + 1) in (OVERVIEW, NORMAL):
            y += 1
        self.bar_end = y + 1
        self.length = length
        self.view_from = 1
        self.view_len = length
        check(self.centre_row - self.top == nearest(self.center_y()),
              "the centre line is at row %d of a picture %d high" % (self.centre_row - self.top, self.height))

    def place(self):
        return self.left, self.width, self.top, self.height

    def center_y(self):
        return (self.height - 1) / 2

    def y_scale(self):
        return max((self.height - 1) / 65536, 1e-6)

    def x_scale(self):
        return (self.width - 1) / self.view_len

    def sample_at(self, x):
        """The sample under screen column x."""
        c = nearest((x - self.left) / self.x_scale() + self.view_from)
        return min(max(c, 1), self.length)

    def column_of(self, s):
        """The screen column of sample s."""
        return self.left + nearest((s - self.view_from) * self.x_scale())

    def value_at(self, y):
        """The sample value at screen row y, unrounded."""
        return (self.center_y() - (y - self.top)) / self.y_scale()

    def x(self, fraction):
        return self.left + nearest(fraction * (self.width - 1))

    def y(self, fraction):
        return self.top + nearest(fraction * (self.height - 1))


class Labels:
    """The selection and view value labels of the status panel: index 0 Total,
    1 From, 2 To, each a screen point inside it."""

    def __init__(self, shot, picture):
        below = range(picture.bar_end, min(picture.top + picture.height + 80, shot.height))
        right = picture.left + picture.width
        self.select = self.row(find_colour(shot, SELECTED, below), picture.left, right, "selection")
        self.view = self.row(find_colour(shot, NORMAL, below), picture.left, right, "view")

    @staticmethod
    def row(pixels, left, right, what):
        pixels = [(x, y) for x, y in pixels if left <= x < right]
        check(pixels, "no %s labels below the picture" % what)
        ys = [y for _, y in pixels]
        columns = sorted({x for x, _ in pixels})
        runs = []
        for x in columns:
            if runs and x == runs[-1][1] + 1:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        # The heading, From, To and Total side by side; Total may be cut by the window's edge.
        check(len(runs) == 4, "%d %s labels found, not 4: %s" % (len(runs), what, runs))
        y = (min(ys) + max(ys)) // 2
        centre = [((a + b) // 2, y) for a, b in runs]
        return {0: centre[3], 1: centre[1], 2: centre[2]}


# ---------------------------------------------------------------- one document window

class Document:
    """Two seconds made by sox (a sine unless synth says otherwise), opened on the
    command line: the editor, its main window, and the document's picture and
    status labels as the screen shows them right after opening, with the whole
    file in view."""

    def __init__(self, session, editor_path, synth=("sine", "300", "vol", "0.5"), extra_env=None):
        session.write_ini(INI)
        self.session = session
        self.path = session.sox(os.path.join(session.root, "in", "tone.wav"), "2", *synth, rate=RATE)
        self.length = len(session.samples(self.path)) // 2
        check(self.length == FRAMES, "sox made %d samples" % self.length)
        self.editor = session.start_editor(editor_path, [self.path], extra_env=extra_env)
        self.window = self.editor.main_window()
        self.saved = 0
        self.park()
        seen, problems = [], []

        def settled():
            # The same picture on two screenshots in a row: the window's layout is done.
            shot = self.session.screenshot("opened")
            if not find_colour(shot, CENTRE):
                return None
            try:
                seen.append((Picture(shot, self.length), shot))
            except E2EFailure as e:
                # A window still being laid out; the last reason is told if it stays so.
                problems.append(str(e))
                return None
            return len(seen) > 1 and seen[-1][0].place() == seen[-2][0].place()
        try:
            wait_until("the document's picture", settled, timeout=20, step=0.3)
        except E2EFailure:
            raise E2EFailure("no settled document picture: %s" % (problems[-1] if problems else "it kept changing"))
        self.picture, shot = seen[-1]
        self.labels = Labels(shot, self.picture)

    def park(self):
        self.session.xdotool("mousemove", *PARKED)
        time.sleep(0.1)

    def move(self, x, y):
        self.session.xdotool("mousemove", x, y)
        time.sleep(0.1)

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self.session.xdotool("click", "--repeat", repeat, "--delay", 60, button)
        time.sleep(0.3)

    def drag(self, x0, x1, y):
        """A left-button drag from x0 to x1: held until the window shows the dragged
        columns inverted, so the move cannot fall in the wait after the press."""
        p = self.picture
        self.move(x0, y)
        self.session.xdotool("mousedown", 1)
        pointer = p.column_of(p.sample_at(x1))
        a, b = sorted((p.column_of(p.sample_at(x0)), pointer))
        inverted = tuple(255 - c for c in CENTRE)

        def shown():
            # Moves in the wait after the press are dropped; the last one, to x1,
            # decides the drag. The cursor line stands in the pointer's column.
            for x in (x1 + 1, x1):
                self.session.xdotool("mousemove", x, y)
            shot = self.session.screenshot("dragging")
            return all(pixel(shot, x, p.centre_row) == inverted for x in range(a, b) if x != pointer)
        wait_until("the drag to show", shown, timeout=15, step=0.3)
        self.session.xdotool("mouseup", 1)
        time.sleep(0.3)

    def file_menu(self, caption):
        self.editor.file_command(self.window, caption)

    def menu_bar(self, rights, downs):
        """The item downs steps down in the menu rights places right of File."""
        self.editor.menu_file(self.window)
        self.session.keys(*(["Right"] * rights + ["Down"] * downs + ["Return"]))

    def expect_selection(self, first, last, what):
        """Save Selected Part, then the saved file holds samples first..last of the
        file, as sox cuts them."""
        self.saved += 1
        out = os.path.join(self.session.root, "parts", "part%d.wav" % self.saved)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        self.file_menu("Save Selected Part")
        self.editor.answer_file_dialog(SAVE_SELECTED_TITLE, out)
        wait_until("the selected part at " + out, lambda: os.path.isfile(out), timeout=20, step=0.2)
        cut = os.path.join(self.session.root, "parts", "sox%d.wav" % self.saved)
        subprocess.run(["sox", "-D", self.path, cut, "trim", "%ds" % (first - 1), "%ds" % (last - first + 1)],
                       check=True, timeout=60)
        got = self.session.samples(out)
        want = self.session.samples(cut)
        check(got == want, "%s: the saved part (%d samples) is not samples %d..%d of the file"
              % (what, len(got) // 2, first, last))
        self.park()

    def enter_value(self, value, title):
        """Answers the duration dialog a status label opened with a sample count."""
        dialog = self.editor.dialog(title)
        self.session.focus(dialog)
        # The duration box has the focus; the sample count is what the caller reads.
        self.session.keys("Tab", "ctrl+a")
        self.session.type_text(str(value))
        self.session.keys("Return")
        wait_until("the dialog %r to close" % title, lambda: not self.session.windows(title, self.editor.proc.pid))
        self.park()

    def type_label(self, labels, index, value, title):
        """A left click on a value label, then the value typed."""
        self.click(*labels[index])
        self.enter_value(value, title)

    def type_by_menu(self, labels, index, value, title):
        """A right press on a value label, its pop-up's Enter Value, then the value typed."""
        self.click(*labels[index], button=3)
        # Samples, hh:mm:ss.ss, then Enter Value below the separator.
        self.session.keys("Down", "Down", "Down", "Return")
        self.enter_value(value, title)

    def close(self):
        self.park()
        self.editor.file_exit(self.window)
        # No changes were made, or they were saved: Exit asks nothing.
        code = self.editor.wait_exit()
        check(code == 1, "the editor ended with code %s, not 1" % code)


# ---------------------------------------------------------------- cases

def select_by_drag(session, editor_path):
    """Left-button drags, to the right and then to the left over the first range:
    each selects from the pressed sample to the released one, in order."""
    doc = Document(session, editor_path)
    p = doc.picture
    y = p.y(0.3)
    for what, x0, x1 in (("rightwards", p.x(0.21), p.x(0.67)), ("leftwards", p.x(0.83), p.x(0.35))):
        doc.drag(x0, x1, y)
        first, last = sorted((p.sample_at(x0), p.sample_at(x1)))
        doc.expect_selection(first, last, what)
    doc.close()


def select_by_clicks(session, editor_path):
    """Two left clicks select the range between them, whichever comes first."""
    doc = Document(session, editor_path)
    p = doc.picture
    y = p.y(0.7)
    for what, xa, xb in (("left first", p.x(0.12), p.x(0.58)), ("right first", p.x(0.9), p.x(0.41))):
        doc.click(xa, y)
        doc.click(xb, y)
        first, last = sorted((p.sample_at(xa), p.sample_at(xb)))
        doc.expect_selection(first, last, what)
    doc.close()


def select_by_right_click(session, editor_path):
    """The right button: with no selection it selects from sample 1; on a range it
    moves the nearer end; after one left click it makes the range to the point."""
    doc = Document(session, editor_path)
    p = doc.picture
    y = p.y(0.4)
    s = p.sample_at

    doc.click(p.x(0.3), y, button=3)
    first, last = 1, s(p.x(0.3))
    doc.expect_selection(first, last, "no selection")

    # Nearer the end than the start: the end moves out.
    doc.click(p.x(0.5), y, button=3)
    last = s(p.x(0.5))
    doc.expect_selection(first, last, "end moved")

    # Nearer the start: the start moves in.
    doc.click(p.x(0.2), y, button=3)
    first = s(p.x(0.2))
    doc.expect_selection(first, last, "start moved")

    # One left click makes a point; the right click left of it moves an end there,
    # and the two are put in order.
    doc.click(p.x(0.75), y)
    doc.click(p.x(0.6), y, button=3)
    doc.expect_selection(s(p.x(0.6)), s(p.x(0.75)), "after one left click")
    doc.close()


def select_all_by_double_click(session, editor_path):
    """A double click selects the whole file, over a range made before."""
    doc = Document(session, editor_path)
    p = doc.picture
    y = p.y(0.6)
    doc.click(p.x(0.1), y)
    doc.click(p.x(0.3), y)
    doc.click(p.x(0.55), y, repeat=2)
    doc.expect_selection(1, doc.length, "double click")
    doc.close()


def typed_selection_values(session, editor_path):
    """Values typed as sample counts through the selection labels: a left click on
    a label opens the duration dialog, and so does Enter Value of the label's
    pop-up menu."""
    doc = Document(session, editor_path)
    p = doc.picture
    labels = doc.labels.select
    y = p.y(0.5)
    doc.click(p.x(0.1), y)
    doc.click(p.x(0.2), y)
    doc.park()
    first, last = sorted((p.sample_at(p.x(0.1)), p.sample_at(p.x(0.2))))
    doc.expect_selection(first, last, "clicked")

    doc.type_label(labels, 2, 30001, "Change Selection \\(To\\)$")
    doc.expect_selection(first, 30001, "typed To")

    doc.type_label(labels, 1, 12345, "Change Selection \\(From\\)$")
    doc.expect_selection(12345, 30001, "typed From")

    doc.type_label(labels, 0, 1000, "Change Selection \\(Total\\)$")
    doc.expect_selection(12345, 13344, "typed Total")

    # A From past the To: the two change places.
    doc.type_by_menu(labels, 1, 20000, "Change Selection \\(From\\)$")
    doc.expect_selection(13344, 20000, "From past To, by the pop-up menu")

    doc.type_by_menu(labels, 2, 44100, "Change Selection \\(To\\)$")
    doc.expect_selection(13344, 44100, "To at the end, by the pop-up menu")
    doc.close()


def expected_stroke(picture, x0, y_start, x1, y1):
    """{sample: value} a stroke from (x0, y_start) to (x1, y1) leaves: the run
    between its end values, each sample's value rounded half to even."""
    c0, c1 = picture.sample_at(x0), picture.sample_at(x1)
    v0, v1 = nearest(picture.value_at(y_start)), nearest(picture.value_at(y1))
    dx, dy = c1 - c0, v1 - v0
    check(dx != 0, "the stroke covers one sample")
    step = 1 if dx > 0 else -1
    return {xi: max(-32767, min(32767, nearest((xi - c0) / dx * dy + v0))) for xi in range(c0, c1 + step, step)}


def draw_stroke(session, editor_path):
    """Generate > Draw on a view under a second, then strokes to the right and to
    the left; File > Save writes each stroke's span as the straight run between
    its ends and leaves every other sample as it was."""
    doc = Document(session, editor_path)
    p = doc.picture
    original = pcm16(session.samples(doc.path))

    # A view of 300 samples from 20001, typed through the view labels.
    doc.type_label(doc.labels.view, 0, 300, "Change View \\(Total\\)$")
    doc.type_label(doc.labels.view, 1, 20001, "Change View \\(From\\)$")
    p.view_from, p.view_len = 20001, 300

    # Generate is six menus right of File; a menu reached with Right opens on its
    # first item, Draw (with mouse).
    doc.menu_bar(6, 0)

    want = {}
    strokes = (("rightwards", p.x(0.15), p.y(0.25), p.x(0.45), p.y(0.8)),
               ("leftwards", p.x(0.9), p.y(0.9), p.x(0.6), p.y(0.1)))
    for what, x0, y0, x1, y1 in strokes:
        doc.move(x0, y0)
        session.xdotool("mousedown", 1)
        # Moves within the pressed sample until the window draws one: the wait after
        # the press is over, and the stroke starts from that point's value.
        column = p.column_of(p.sample_at(x0))
        rows = [y0 - 3, y0 + 3]
        last = []

        def drawn():
            check(not session.windows("^Draw with mouse failed$", doc.editor.proc.pid), "drawing was refused")
            row = rows[len(last) % 2]
            last.append(row)
            session.xdotool("mousemove", x0, row)
            return pixel(session.screenshot("pressed-" + what), column, row) == PEN
        wait_until("the pressed point to be drawn", drawn, timeout=15, step=0.2)
        doc.move(x1, y1)
        end = p.column_of(p.sample_at(x1))
        wait_until("the stroke to be drawn",
                   lambda: pixel(session.screenshot("stroke-" + what), end, y1) == PEN, timeout=15, step=0.3)
        session.xdotool("mouseup", 1)
        time.sleep(0.3)
        want.update(expected_stroke(p, x0, last[-1], x1, y1))

    before = os.stat(doc.path).st_ino
    doc.file_menu("Save")
    wait_until("Save to write the file", lambda: os.stat(doc.path).st_ino != before, timeout=20, step=0.2)
    saved = pcm16(session.samples(doc.path))
    check(len(saved) == len(original), "the saved file has %d samples, not %d" % (len(saved), len(original)))
    changed = [i + 1 for i in range(len(saved)) if saved[i] != original[i] and i + 1 not in want]
    check(changed == [], "samples outside the strokes changed: %s" % changed[:20])
    wrong = [(s, saved[s - 1], v) for s, v in sorted(want.items()) if saved[s - 1] != v]
    check(wrong == [], "drawn samples differ (sample, saved, expected): %s" % wrong[:20])
    doc.close()


CASES = {
    "select_by_drag": select_by_drag,
    "select_by_clicks": select_by_clicks,
    "select_by_right_click": select_by_right_click,
    "select_all_by_double_click": select_all_by_double_click,
    "typed_selection_values": typed_selection_values,
    "draw_stroke": draw_stroke,
}

if __name__ == "__main__":
    main(CASES)
