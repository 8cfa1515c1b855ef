"""End-to-end cases of the small windows over the documents: the guide window
and the tempo window stay above a document window that is clicked or maximised,
drawn whole with their whole captions; the guide keeps the keyboard where it is,
goes with the main window, and leaves nothing behind when its tip hides.

The guide window is found on a screenshot by its pale yellow tip panel, 312 x 155
pixels below its 16-pixel title bar; the tempo window as the box that appears when
it opens.

Usage: tool_windows_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import check, main, wait_until  # noqa: E402
from play_e2e import TEMPO_CLIENT, TEMPO_FRAME, TEMPO_WIDER, changed_box  # noqa: E402
from selection_e2e import PARKED, pixel  # noqa: E402

PANEL = (255, 255, 225)
GUIDE_WIDTH, GUIDE_TITLE, PANEL_HEIGHT = 312, 16, 155
# The tip of the first start, marked known, so that the guide first shows on a click.
FIRST_TIP_KEY = "Move the mouse pointer over any button to read a s"
# The tip of a click into a range selection.
CLICK_TIP_KEY = "If you use left mouse when the selection is alread"
# The guide at the document area's top left, over the document window there; the
# tempo window over the same document, right of the guide and below the document's
# title bar (pixels x 15 twips). No frequency strip, whose levels come in while the
# screen is compared.
TEMPO_AT = (420, 40)
INI = ("[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\nShowNewUserGuide=1\nFrqScaleVisible=0\n"
       "[GuideWindow]\nPosition=0,0\n[TempoWindow]\nPosition=%d,%d\n"
       % (TEMPO_AT[0] * 15, TEMPO_AT[1] * 15))


def panel_box(shot):
    """(left, top, right, bottom) of the guide's tip panel, or None: the rows holding
    a long stretch of its colour."""
    width3 = shot.width * 3
    colour = bytes(PANEL)
    rows = []
    for y in range(shot.height):
        row = shot.pixels[y * width3:(y + 1) * width3]
        first = row.find(colour)
        while first >= 0 and first % 3:
            first = row.find(colour, first + 1)
        if first < 0:
            continue
        last = row.rfind(colour)
        while last % 3:
            last = row.rfind(colour, 0, last)
        if last - first >= 150 * 3:
            rows.append((y, first // 3, last // 3))
    if not rows:
        return None
    return min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0]


def region(shot, box):
    left, top, right, bottom = box
    width3 = shot.width * 3
    return [shot.pixels[y * width3 + left * 3:y * width3 + (right + 1) * 3] for y in range(top, bottom + 1)]


def differing(a, b, box):
    """The share of pixels of box that differ between two screenshots."""
    ra, rb = region(a, box), region(b, box)
    total = changed = 0
    for la, lb in zip(ra, rb):
        for i in range(0, len(la), 3):
            total += 1
            changed += la[i:i + 3] != lb[i:i + 3]
    return changed / max(total, 1)


def share_of(shot, box, colour):
    """The share of box's pixels of one colour."""
    lines = region(shot, box)
    wanted = bytes(colour)
    hits = sum(1 for line in lines for i in range(0, len(line), 3) if line[i:i + 3] == wanted)
    return hits / max(sum(len(line) // 3 for line in lines), 1)


def commonest_share(shot, box):
    """The share of box's pixels held by its commonest colour."""
    counts = {}
    for line in region(shot, box):
        for i in range(0, len(line), 3):
            c = line[i:i + 3]
            counts[c] = counts.get(c, 0) + 1
    return max(counts.values()) / sum(counts.values())


def far(a, b):
    return max(abs(x - y) for x, y in zip(a, b)) > 80


def caption_ink(shot, left, right, rows):
    """[(x, y)] of the pixels in columns left..right of rows unlike their row's
    commonest colour: a title bar's caption."""
    ink = []
    for y in rows:
        counts = {}
        for x in range(left, right + 1):
            c = pixel(shot, x, y)
            counts[c] = counts.get(c, 0) + 1
        ground = max(counts, key=counts.get)
        ink += [(x, y) for x in range(left, right + 1) if far(pixel(shot, x, y), ground)]
    return ink


class Guide:
    """The guide window's place on the screen, from its tip panel."""

    def __init__(self, panel):
        self.left, self.panel_top, self.right, self.bottom = panel
        self.top = self.panel_top - GUIDE_TITLE
        check((self.right - self.left + 1, self.bottom - self.panel_top + 1) == (GUIDE_WIDTH, PANEL_HEIGHT),
              "the guide's tip panel is %d x %d, not %d x %d (covered in part?)"
              % (self.right - self.left + 1, self.bottom - self.panel_top + 1, GUIDE_WIDTH, PANEL_HEIGHT))

    @property
    def box(self):
        return self.left, self.top, self.right, self.bottom

    def check_whole(self, shot, what):
        """The tip panel is the guide's colour all over but for its text and tick boxes,
        and the title bar runs its whole width with the whole caption " Guide" at its
        left end."""
        panel = (self.left, self.panel_top, self.right, self.bottom)
        share = share_of(shot, panel, PANEL)
        check(share > 0.75, "%s: only %.0f%% of the guide's tip panel shows" % (what, share * 100))
        bar = (self.left, self.top, self.right, self.panel_top - 1)
        check(commonest_share(shot, bar) > 0.75, "%s: the guide's title bar is not whole" % what)
        ground = pixel(shot, self.left + GUIDE_WIDTH // 2, self.top + 1)
        for x in (self.left + 1, self.right - 20):
            check(pixel(shot, x, self.top + 1) == ground, "%s: the guide's title bar does not reach column %d"
                  % (what, x))
        ink = caption_ink(shot, self.left + 1, self.left + 80, range(self.top + 2, self.panel_top - 2))
        check(ink, "%s: no caption on the guide's title bar" % what)
        first = min(x for x, _ in ink) - self.left
        width = max(x for x, _ in ink) - min(x for x, _ in ink) + 1
        check(first < 12 and width >= 25, "%s: the guide's caption starts %d pixels in and is %d wide"
              % (what, first, width))


class Tempo:
    """The tempo window's box on the screen: a frame, a title bar and the client area."""

    def __init__(self, box):
        self.left, self.top, self.right, self.bottom = box
        width, height = self.right - self.left + 1, self.bottom - self.top + 1
        check(TEMPO_CLIENT[0] <= width <= TEMPO_CLIENT[0] + TEMPO_WIDER and TEMPO_CLIENT[1] < height
              <= TEMPO_CLIENT[1] + 50, "the tempo window is %d x %d" % (width, height))
        self.client = (self.left + TEMPO_FRAME, self.bottom - TEMPO_FRAME - TEMPO_CLIENT[1] + 1,
                       self.right - TEMPO_FRAME, self.bottom - TEMPO_FRAME)

    @property
    def box(self):
        """The box inside the title bar's rounded corners, where what lies below shows."""
        return self.left + 3, self.top + 3, self.right - 3, self.bottom - 3

    def check_caption(self, shot, what):
        """The caption " Play Speed / Tempo" between the icon and the close box, whole:
        its last letter stands as tall as a small letter, not as the dots of an
        ellipsis."""
        ink = caption_ink(shot, self.left + 28, self.right - 28, range(self.top + 3, self.client[1] - 2))
        check(ink, "%s: no caption on the tempo window's title bar" % what)
        last = max(x for x, _ in ink)
        first = min(x for x, _ in ink)
        rows = [y for x, y in ink if x >= last - 3]
        tall = max(rows) - min(rows) + 1
        check(last - first >= 60 and tall >= 5,
              "%s: the tempo window's caption is cut: %d pixels wide, its last letter %d tall"
              % (what, last - first + 1, tall))


def park(session):
    session.xdotool("mousemove", *PARKED)
    time.sleep(0.2)


def focused(session):
    out = session.xdotool("getwindowfocus", check_rc=False).strip()
    return int(out) if out.isdigit() else None


def guide_and_tempo_over_a_clicked_document(session, editor_path):
    """The tempo window opened over a document window, and a tip shown by a click
    on the document (a click into a range selection): the guide window, over the
    document's top left, and the tempo window stay above the document whole when it
    is clicked and when it is maximised; the tip and a click on the guide's tick
    box leave the keyboard with the main window; the guide goes with the main
    window when it moves; once the tip hides, the document shows where the guide
    was and the ticked tip is marked known."""
    session.write_ini(INI)
    with open(os.path.join(os.path.dirname(session.ini), "UserGuide.ini"), "w") as f:
        f.write("[I Know]\n%s=Yes\n" % FIRST_TIP_KEY)
    path = session.sox(os.path.join(session.root, "in", "tone.wav"), "2", "sine", "440", rate=22050)
    editor = session.start_editor(editor_path, [path])
    window = editor.main_window()
    park(session)
    time.sleep(1.5)
    # The loading's progress window is gone: none left on the screen.
    check(not session.windows("Progress", editor.proc.pid), "the progress window stays on the screen")
    session.focus(window)
    park(session)
    start = session.screenshot("started")
    check(panel_box(start) is None, "a tip shows at the start")
    check(focused(session) == window, "the main window does not have the keyboard at the start")

    # Tools is second from the right end of the menu bar; it opens on Play Speed / Tempo.
    editor.menu_file(window)
    session.keys("Left", "Left", "Return")
    park(session)
    x, y, _, h = session.geometry(window)

    def tempo_box():
        box = changed_box(start, session.screenshot("tempo"), range(y + 40, y + h - 40), TEMPO_CLIENT[0] + TEMPO_WIDER)
        return box if box and box[3] - box[1] > TEMPO_CLIENT[1] else None
    tempo = Tempo(wait_until("the tempo window", tempo_box, timeout=15, step=0.3))
    # The document area's top left, where the guide shows.
    area = (tempo.left - TEMPO_AT[0], tempo.top - TEMPO_AT[1])

    # Two clicks on the document select a range; a click into it shows a tip.
    for dx in (340, 390, 365):
        session.click(area[0] + dx, area[1] + 150)
        time.sleep(0.3)
    park(session)
    wait_until("the guide's tip", lambda: panel_box(session.screenshot("tip")), timeout=15, step=0.3)
    time.sleep(0.5)
    shown = session.screenshot("tip-shown")
    guide = Guide(panel_box(shown))
    check(guide.box[:2] == area, "the guide is at %d,%d, not at the document area's top left %d,%d"
          % (guide.left, guide.top, *area))
    check(focused(session) == window, "the guide took the keyboard when its tip showed")
    check(commonest_share(start, guide.box) < 0.5, "an empty box stood where the guide shows before its tip")
    guide.check_whole(shown, "tip shown")
    tempo.check_caption(shown, "tip shown")

    # Another click on the document, outside both.
    session.click(area[0] + 380, area[1] + 220)
    park(session)
    clicked = session.screenshot("document-clicked")
    check(differing(shown, clicked, guide.box) == 0, "the guide changed when the document was clicked")
    share = differing(shown, clicked, tempo.box)
    check(share == 0, "%.1f%% of the tempo window changed when the document was clicked" % (share * 100))
    check(focused(session) == window, "the main window does not have the keyboard after the click")

    # A click on the guide's tick "I know this, ...", which marks the tip known when
    # it hides.
    tick = (guide.left + 8, guide.panel_top + 115, guide.left + 30, guide.panel_top + 132)
    session.click(guide.left + 15, guide.panel_top + 124)
    park(session)
    on_guide = session.screenshot("guide-clicked")
    check(focused(session) == window, "a click on the guide took the keyboard from the main window")
    check(differing(clicked, on_guide, tick) > 0.02, "the guide's tick box did not take the click")
    guide.check_whole(on_guide, "guide clicked")

    # The document maximised by a double click on its title bar, between the two.
    session.xdotool("mousemove", guide.right + 50, area[1] + 10)
    time.sleep(0.1)
    session.xdotool("click", "--repeat", 2, "--delay", 80, 1)
    park(session)
    between = (guide.right + 1, area[1] + 30, tempo.left - 1, area[1] + 40)
    wait_until("the document to fill its area",
               lambda: differing(on_guide, session.screenshot("maximised"), between) > 0.5, timeout=10, step=0.3)
    time.sleep(0.5)
    maximised = session.screenshot("maximised")
    check(differing(on_guide, maximised, guide.box) == 0, "the guide changed when the document was maximised")
    share = differing(on_guide, maximised, tempo.box)
    check(share == 0, "%.1f%% of the tempo window changed when the document was maximised" % (share * 100))
    tempo.check_caption(maximised, "document maximised")

    # The main window moved: the guide keeps its place in the document area.
    session.xdotool("windowmove", window, x + 60, y + 40)
    wait_until("the guide to move", lambda: (lambda b: b and b[:2] != (guide.left, guide.panel_top))(
        panel_box(session.screenshot("moving"))), timeout=10, step=0.3)
    time.sleep(0.5)
    moved = session.screenshot("moved")
    nx, ny, _, _ = session.geometry(window)
    moved_guide = Guide(panel_box(moved))
    check((moved_guide.left - guide.left, moved_guide.top - guide.top) == (nx - x, ny - y),
          "the guide moved by %d,%d with the main window moved by %d,%d"
          % (moved_guide.left - guide.left, moved_guide.top - guide.top, nx - x, ny - y))
    guide = moved_guide
    guide.check_whole(moved, "main window moved")

    # The tip hides after 20 seconds: the maximised document shows where the guide was,
    # and the tip is marked known.
    wait_until("the tip to hide", lambda: panel_box(session.screenshot("tip-hiding")) is None, timeout=40, step=1)
    time.sleep(0.5)
    hidden = session.screenshot("tip-hidden")
    share = commonest_share(hidden, guide.box)
    check(share < 0.5, "an empty box stays where the guide was: one colour fills %.0f%% of it" % (share * 100))
    check(pixel(hidden, guide.left + 150, guide.top + 8) != pixel(moved, guide.left + 150, guide.top + 8),
          "the guide's title bar stays")
    check(focused(session) == window, "the main window does not have the keyboard at the end")
    with open(os.path.join(os.path.dirname(session.ini), "UserGuide.ini")) as f:
        marks = f.read()
    check("%s=Yes" % CLICK_TIP_KEY in marks, "the ticked tip is not marked known: %r" % marks)


CASES = {
    "guide_and_tempo_over_a_clicked_document": guide_and_tempo_over_a_clicked_document,
}

if __name__ == "__main__":
    main(CASES)
