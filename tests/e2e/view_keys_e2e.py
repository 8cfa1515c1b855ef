"""End-to-end case of the view keys in a document window: the real editor under
Xvfb, driven with xdotool. Keys zoom and move the view; two clicks on the
picture's first and last columns then select what the picture shows, and File >
Save Selected Part writes exactly those samples, as sox cuts them from the file.

The picture spans samples ViewFrom to ViewFrom + ViewLen (the last column is one
past the view labels' To), limited to the document. The view each key leaves is
worked out here from the zoom and move rules, so a wrong step shows as a saved
part that sox does not match.

Usage: view_keys_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import check, main  # noqa: E402
from selection_e2e import Document  # noqa: E402

# A rising sweep: no stretch of it repeats, so a part off by any number of
# samples differs from sox's cut.
SWEEP = ("sine", "200-3000", "vol", "0.5")


class View:
    """The view of a document of n samples as the editor keeps it."""

    def __init__(self, n):
        self.n = n
        self.first = 1
        self.len = n
        self.sel = None  # (from, to) of the selection, or None

    def clamp(self):
        # What every redraw does to the view.
        if self.len < self.n:
            self.len = max(self.len, 10)
        else:
            self.first, self.len = 1, self.n
        if self.first + self.len > self.n:
            self.first = self.n - self.len + 1
        self.first = max(self.first, 1)

    def zoom(self, zoom_in):
        f, l, n = self.first, self.len, self.n
        if zoom_in:
            if l <= 20:
                return
            f, l = round(f + 0.2 * l), round(0.6 * l)
        else:
            if l >= n:
                return
            f, l = round(f - l / 3), round(l / 0.6)
        f = max(f, 1)
        if f + l > n:
            if f == 1:
                l = n
            else:
                f = n - l
                if f < 1:
                    f, l = 1, n
        self.first, self.len = f, l
        self.clamp()

    def move_to(self, f):
        self.first = int(min(max(f, 1), max(self.n, 1)))
        self.clamp()

    def key(self, name):
        if name == "F3":
            self.zoom(True)
        elif name == "F2":
            self.zoom(False)
        elif name == "Right":
            self.move_to(round(self.len / 10 + self.first))
        elif name == "Left":
            self.move_to(round(self.first - self.len / 10))
        elif name in ("Home", "End"):
            check(self.sel, name + " needs a selection here")
            self.move_to(round(self.sel[0 if name == "Home" else 1] - self.len / 2))
        elif name == "ctrl+Home":
            self.move_to(1)
        elif name == "ctrl+End":
            self.move_to(self.n - self.len + 1)
        else:
            raise ValueError(name)

    def shown(self):
        """(first, last) sample of the picture's first and last columns."""
        return self.first, min(self.first + self.len, self.n)


def view_keys_then_clicks(session, editor_path):
    """Zoom and move keys change the view; clicks on the picture's end columns
    select it, checked against sox's cut of the same samples."""
    doc = Document(session, editor_path, synth=SWEEP)
    p = doc.picture
    view = View(doc.length)
    y = p.y(0.5)
    # A click gives the picture the keyboard; Esc takes away the point it made.
    doc.click(p.x(0.5), y)
    session.keys("Escape")
    steps = (
        ("zoomed in twice and moved", ("F3", "F3", "Right", "Right", "Left")),
        ("zoomed out, centred on the selection's end", ("F2", "End")),
        ("zoomed in, centred on the selection's start", ("F3", "Home")),
        ("at the end of the file", ("ctrl+End",)),
        ("back at the start", ("F2", "ctrl+Home")),
    )
    for what, keys in steps:
        session.focus(doc.window)
        doc.park()
        for k in keys:
            session.keys(k)
            view.key(k)
        # Esc: the old selection goes, so the first click makes a new point.
        session.keys("Escape")
        session.screenshot("view-" + what.replace(" ", "-").replace(",", "").replace("'", ""))
        first, last = view.shown()
        check(last - first + 1 < doc.length, "%s: the view is the whole file" % what)
        p.view_from, p.view_len = view.first, view.len
        left, right = p.left, p.left + p.width - 1
        check((p.sample_at(left), p.sample_at(right)) == (first, last), "the geometry disagrees with the view")
        doc.click(left, y)
        doc.click(right, y)
        doc.expect_selection(first, last, "%s (view %d + %d)" % (what, view.first, view.len))
        view.sel = (first, last)
    doc.close()


CASES = {
    "view_keys_then_clicks": view_keys_then_clicks,
}

if __name__ == "__main__":
    main(CASES)
