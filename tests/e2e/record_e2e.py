"""End-to-end cases of the recorder: the real editor under Xvfb, capturing from
SDL's disk driver, whose input is a raw file of python's making with a frame
counter in every sample (i mod 30000 + 1000), so a lost, repeated or shifted
chunk shows in what is saved.

Most cases start and stop the recording by the [Record] settings (a timed start
and a duration), so they never have to hit Start or Stop at the right moment; one
clicks them as a user does. The recorder's bottom bar (Done, Cancel, Help at its
right end) and the row of Start, Pause and Stop above it are found on a
screenshot; Done turns from grey to black once a recording has stopped.

Usage: record_e2e.py EDITOR CASE ARTIFACTS
"""

import array
import datetime
import glob
import math
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, E2EFailure, check, main, pcm16, wait_until  # noqa: E402
from keyboard_e2e import Desk, same  # noqa: E402
from play_e2e import TOOLBAR_FRAME  # noqa: E402
from processing_e2e import SAVE_AS_TITLE  # noqa: E402
from selection_e2e import Document, pixel  # noqa: E402

RATE = 22050
CHUNK = RATE // 10
RECORDER_TITLE = "^" + MAIN_TITLE + " - Record Audio$"
# Record (PlayBtnPic(9)) in the bottom strip: the play buttons, 32 wide and 1 apart
# from (335, 1), are 0 and 2 to 9 (1 is hidden).
RECORD_BUTTON = (335 + 8 * 33 + 16, 1 + 12)
# Each 0.1 s chunk takes 10 ms: the input is read ten times faster than real time.
DELAY_MS = 10
INPUT_SECONDS = 150
SKIP = 77
RECORD_KEYS = ("Dx7Div", "ApiDiv", "StartRecordAt", "StartRecAtTime", "StopAfterRecfor", "StopIfSilentfor",
               "PauseIfSilentfor", "ContinWhenNotSilen", "RecordTime", "StopTime", "PauseTime", "Silenthreshold",
               "InsSilen", "InsSilenVal", "HotBkMrkB", "HotBkMrkN")


class Skipped(Exception):
    pass


def counter(i):
    return i % 30000 + 1000


def seconds_since_midnight():
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


def start_time(lead):
    """A whole second at least lead seconds from now, for StartRecAtTime; the case
    is skipped when it, its recording and a margin would pass midnight."""
    at = math.ceil(seconds_since_midnight()) + lead
    if at + 60 >= 86400:
        raise Skipped("too near midnight for a timed start")
    return at


def contiguous_run(run):
    """The input frame the run starts at when the run is a contiguous stretch of the
    input beginning on a chunk boundary, else None."""
    if not run:
        return None
    first = next((f for f in range(run[0] - 1000, INPUT_SECONDS * RATE, 30000) if f % CHUNK == 0), None)
    if first is None or run[0] < 1000:
        return None
    bad = next((j for j, v in enumerate(run) if v != counter(first + j)), None)
    if bad is not None:
        raise E2EFailure("the recording leaves the input at its sample %d: %d, not %d"
                         % (bad, run[bad], counter(first + bad)))
    return first


def write_input(session):
    """The capture device's input: the counter for INPUT_SECONDS, as raw 16-bit mono."""
    path = os.path.join(session.root, "input.raw")
    samples = array.array("h", (counter(i) for i in range(INPUT_SECONDS * RATE)))
    if sys.byteorder == "big":
        samples.byteswap()
    with open(path, "wb") as f:
        f.write(samples.tobytes())
    return path


class Recording:
    """A sox-made mono file opened on the command line of an editor whose capture
    device is SDL's disk driver reading the counter."""

    def __init__(self, session, editor_path):
        self.session = session
        self.input = write_input(session)
        self.doc = Document(session, editor_path, extra_env={
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILEIN": self.input,
            "SDL_DISKAUDIOFILE": os.path.join(session.root, "device-out.raw"),
            "SDL_DISKAUDIODELAY": str(DELAY_MS)})
        self.editor = self.doc.editor
        self.window = self.doc.window
        self.original = pcm16(session.samples(self.doc.path))
        self.saved = 0

    def record_settings(self, text):
        """Puts a [Record] section into the settings file in place of any there; the
        editor reads settings from the file whenever it needs them."""
        with open(self.session.ini) as f:
            lines = f.read().splitlines()
        kept, inside = [], False
        for line in lines:
            if line.strip().startswith("["):
                inside = line.strip() == "[Record]"
            if not inside:
                kept.append(line)
        with open(self.session.ini, "w") as f:
            f.write("\n".join(kept + ["[Record]"] + text.strip().splitlines()) + "\n")

    def tmp_files(self):
        return set(glob.glob(os.path.join(self.session.tmp, "**", "tm*.tmp"), recursive=True))

    def main_hidden(self):
        return not [w for w in self.session.windows("^" + MAIN_TITLE + "$", self.editor.proc.pid)
                    if self.session.geometry(w)[2] >= 700]

    def recorder(self, due, confirm=False):
        """Waits for the recorder (answering the selection step's box with its
        offer when confirm), then for its bottom bar to be drawn; returns the window,
        the bar's buttons and the screenshot they were found on. due: the timed
        start, which must not have passed."""
        window = recorder_window(self.session, self.editor, confirm)
        check(seconds_since_midnight() < due - 0.3, "the recorder came too late for the timed start")
        buttons, shot = recorder_bar(self.session, window, self.session.screenshot)
        check(self.main_hidden(), "the main window shows beside the recorder")
        return window, buttons, shot

    def wait_stopped(self, buttons, ready_shot):
        wait_done_enabled(self.session.screenshot, buttons[0], ready_shot, "the recording to stop by itself", 40)
        self.session.screenshot("stopped")

    def press(self, window, button, what):
        self.window = press(self.session, self.editor, window, button, what)

    def save_as(self):
        self.saved += 1
        out = os.path.join(self.session.mkdir("out"), "saved%d.wav" % self.saved)
        self.doc.park()
        self.editor.file_command(self.window, "Save As")
        self.editor.answer_file_dialog(SAVE_AS_TITLE, out)
        wait_until("the saved file " + out, lambda: os.path.isfile(out) and os.path.getsize(out) > 44,
                   timeout=20, step=0.2)
        time.sleep(0.5)
        check(self.session.sound_format(out) == (RATE, 1, 16), "saved as %s" % (self.session.sound_format(out),))
        return pcm16(self.session.samples(out))


def recorder_window(session, editor, confirm):
    """The recorder's window once shown, the selection step's box answered with its
    offer when confirm."""
    pid = editor.proc.pid

    def shown():
        editor.check_running()
        if confirm and session.windows(r"^ Confirm Selection", pid):
            editor.answer_box(r"^ Confirm Selection", "Return", "confirm")
        found = session.windows(RECORDER_TITLE, pid)
        return found[0] if found else None
    return wait_until("the recorder's window", shown, timeout=20)


def recorder_bar(session, window, screenshot):
    """The bottom bar's buttons once drawn the same on two screenshots in a row, and
    the last of them. screenshot(label) takes one."""
    box = session.geometry(window)
    seen = []

    def drawn():
        shot = screenshot("recorder")
        seen.append((bar_buttons(shot, box), shot))
        return len(seen) > 1 and seen[-1][0] is not None and seen[-1][0] == seen[-2][0]
    wait_until("the recorder's buttons", drawn, timeout=15, step=0.3)
    return seen[-1]


def wait_done_enabled(screenshot, done, ready_shot, what, timeout):
    """Waits until Done is enabled, which it is only after a recording stopped."""
    def enabled():
        shot = screenshot("recording")
        return any(pixel(shot, x, y) != pixel(ready_shot, x, y)
                   for x in range(done[0] + 3, done[2] - 3) for y in range(done[1] + 3, done[3] - 3))
    wait_until(what, enabled, timeout=timeout, step=0.3)


def centre(button):
    x0, y0, x1, y1 = button
    return (x0 + x1) // 2, (y0 + y1) // 2


def press(session, editor, window, button, what):
    """Clicks a button of the recorder's bottom bar; returns the main window once the
    recorder has closed."""
    session.click(*centre(button))
    wait_until("the recorder to close after " + what,
               lambda: window not in session.windows(RECORDER_TITLE, editor.proc.pid), timeout=20)
    return editor.main_window()


def bar_buttons(shot, box):
    """[Done, Cancel, Help] as (left, top, right, bottom) screen boxes: the last
    three runs of drawn pixels across the row through the middle of Help, which
    ends a few pixels from the window's right edge; None when not drawn yet."""
    x, y, w, h = box
    background = pixel(shot, x + w - 1, y + h - 1)
    column = x + w - 8
    row = y + h - 1
    while row > y + h - 60 and pixel(shot, column, row) == background:
        row -= 1
    if row <= y + h - 60:
        return None
    runs = []
    for c in range(x, x + w):
        if pixel(shot, c, row - 3) != background:
            if runs and c - runs[-1][1] <= 2:
                runs[-1][1] = c
            else:
                runs.append([c, c])
    if len(runs) < 3:
        return None
    out = []
    for left, right in runs[-3:]:
        # The button's left edge is a line from its top to its bottom.
        top = bottom = row - 3
        while pixel(shot, left, top - 1) != background:
            top -= 1
        while pixel(shot, left, bottom + 1) != background:
            bottom += 1
        out.append((left, top, right, bottom))
    sizes = {(b[2] - b[0], b[3] - b[1]) for b in out}
    return out if len(sizes) == 1 and 40 < out[0][2] - out[0][0] < 200 and 15 < out[0][3] - out[0][1] < 50 else None


def record_button(session, window):
    """The screen point of the play toolbar's Record button in the main window."""
    wx, wy, ww, wh = session.geometry(window)
    shot = session.screenshot("toolbar")
    # Column 334 of the strip crosses the play buttons' frame, whose rows are 0..25.
    row = wy + wh - 1
    while row > wy and pixel(shot, wx + 334, row) != TOOLBAR_FRAME:
        row -= 1
    strip_top = row - 52
    check(pixel(shot, wx + 334, strip_top + 1) == TOOLBAR_FRAME, "no play toolbar at the window's bottom")
    return wx + RECORD_BUTTON[0], strip_top + RECORD_BUTTON[1]


def record_toolbar_timed(session, editor_path):
    """A click puts the insert point; the toolbar's Record button opens the recorder,
    which starts by itself at the time the settings give and stops after 2 s; Done
    brings the main window back, and the saved file is the original with exactly
    20 chunks of the input, one contiguous run, at the insert point."""
    rec = Recording(session, editor_path)
    p = rec.doc.picture
    x = p.x(0.4)
    rec.doc.click(x, p.y(0.5))
    insert = p.sample_at(x)

    record = record_button(session, rec.window)
    due = start_time(3)
    rec.record_settings("StartRecordAt=1\nStartRecAtTime=%d\nStopAfterRecfor=1\nRecordTime=2\n" % due)
    session.click(*record)
    rec.doc.park()
    window, buttons, ready = rec.recorder(due, confirm=True)
    rec.wait_stopped(buttons, ready)
    rec.press(window, buttons[0], "Done")

    got = rec.save_as()
    n, k, length = len(rec.original), insert - 1, 20 * CHUNK
    check(len(got) == n + length, "%d samples saved: %d more than opened, not %d" % (len(got), len(got) - n, length))
    same = next((i for i in range(n) if got[i] != rec.original[i]), n)
    check(got[:k] == rec.original[:k], "the document changed before the insert point %d (at %d)" % (insert, same + 1))
    check(got[k + length:] == rec.original[k:], "the document after the recording is not the rest of the original")
    first = contiguous_run(list(got[k:k + length]))
    check(first is not None, "the recording at sample %d does not start on a chunk of the input (%d)"
          % (insert, got[k]))


def cancel_leaves_no_files(session, editor_path):
    """Tools > Record with no insert point put, a recording made by the settings,
    then Cancel: its temporary files are gone, the main window is back, the document
    is as it was and the sixteen [Record] keys are written back, limited and in
    their own notation."""
    rec = Recording(session, editor_path)
    before = rec.tmp_files()
    due = start_time(5)
    # 8 s: more than a carrier keeps in memory, so its file fills.
    rec.record_settings("StartRecordAt=1\nStartRecAtTime=%d\nStopAfterRecfor=1\nRecordTime=8.0\n"
                        "Silenthreshold=0.1\nPauseTime=nan\nInsSilen=1,1\nInsSilenVal=0,500\n" % due)
    rec.editor.menu_file(rec.window)
    # Left of File wraps past Help to Tools, open on Play Speed / Tempo; then
    # Volume Control and Record.
    session.keys("Left", "Left", "Down", "Down", "Return")
    rec.doc.park()
    window, buttons, ready = rec.recorder(due, confirm=True)
    rec.wait_stopped(buttons, ready)
    check(rec.tmp_files() - before, "the 8 s recording has no temporary files in %s" % session.tmp)
    rec.press(window, buttons[1], "Cancel")

    wait_until("the recording's temporary files to go", lambda: rec.tmp_files() <= before, timeout=10)
    check(rec.tmp_files() == before, "temporary files of before are gone: %s" % sorted(before - rec.tmp_files()))
    got = rec.save_as()
    check(got == rec.original, "Cancel changed the document")

    values = session.read_ini().get("Record", {})
    check(sorted(values) == sorted(RECORD_KEYS), "the [Record] keys are %s" % sorted(values))
    want = {"StartRecordAt": "1", "StartRecAtTime": str(due), "StopAfterRecfor": "1", "StopIfSilentfor": "0",
            "PauseIfSilentfor": "0", "ContinWhenNotSilen": "0", "RecordTime": "8", "StopTime": "30",
            "PauseTime": "30", "Silenthreshold": ".1", "InsSilen": "1,1,0,0,0",
            "InsSilenVal": "0.10,100.00,3.00,4.00,10.00", "HotBkMrkB": "0", "HotBkMrkN": "0"}
    wrong = {key: values[key] for key in want if values[key] != want[key]}
    check(not wrong, "[Record] keys written back as %s, not %s" % (wrong, {key: want[key] for key in wrong}))
    check(values["Dx7Div"].isdigit() and values["ApiDiv"].isdigit(),
          "device keys %s, %s" % (values["Dx7Div"], values["ApiDiv"]))


def capture_buttons(shot, box, bar):
    """[Start, Pause, Stop] as screen boxes: the row of three buttons of about one
    size nearest above the bottom bar (bar: Done, Cancel, Help). They stand in the
    capture frame, whose inside is drawn in a colour of its own; Help's right edge
    lines up with the frame's."""
    x, y, w, h = box
    window = pixel(shot, x + w - 1, y + h - 1)
    for row in range(bar[0][1] - 3, max(y, bar[0][1] - 80), -1):
        background = {window, pixel(shot, bar[2][2] - 5, row)}
        runs = []
        for c in range(x, x + w):
            if pixel(shot, c, row) not in background:
                if runs and c - runs[-1][1] <= 2:
                    runs[-1][1] = c
                else:
                    runs.append([c, c])
        runs = [r for r in runs if 60 < r[1] - r[0] < 300]
        widths = [r[1] - r[0] for r in runs]
        if len(runs) == 3 and max(widths) - min(widths) <= 3:
            out = []
            for left, right in runs:
                top = bottom = row
                while pixel(shot, left, top - 1) not in background:
                    top -= 1
                while pixel(shot, left, bottom + 1) not in background:
                    bottom += 1
                out.append((left, top, right, bottom))
            return out
    raise E2EFailure("no Start, Pause and Stop above the recorder's bottom bar")


def middle(picture):
    """A side-by-side document's picture but for its ends, which the other document's
    window covers while that one is on top."""
    return picture[40:-40]


def record_into_the_clicked_document(session, editor_path):
    """Two documents side by side; for each in turn a click on its title bar, the
    toolbar's Record, Start, Stop after 2 s and Done: the recording is in that
    document alone, and the keys are with it afterwards: Space plays it, recording
    and all, and Ctrl+Z takes the recording out of it again. (Under openbox the main
    window, hidden for the recorder, was handed the keyboard when the box asking for
    the insert point closed, and the keys moved on into the other document.)"""
    desk = Desk(session, editor_path, extra_env={"SDL_DISKAUDIOFILEIN": write_input(session)})
    rising, falling = desk.docs
    # The document opened last is active: Space plays the whole of it, a measure
    # for the plays below.
    start = desk.device_size()
    session.keys("space")
    full = desk.wait_quiet("the first play of " + falling.name, start, timeout=20)
    check(full > RATE * 2, "Space played %d samples of %s" % (full, falling.name))
    record = record_button(session, desk.window)

    for doc, other in ((rising, falling), (falling, rising)):
        desk.click(doc.title)
        before = desk.picture(doc, "before")
        other_before = desk.picture(other, "other")
        session.click(*record)
        window = recorder_window(session, desk.editor, confirm=True)
        bar, ready = recorder_bar(session, window, desk.shot)
        start_button, _, stop_button = capture_buttons(ready, session.geometry(window), bar)
        session.click(*centre(start_button))
        time.sleep(2)
        session.click(*centre(stop_button))
        wait_done_enabled(desk.shot, bar[0], ready, "Done to be enabled after Stop", 10)
        desk.window = press(session, desk.editor, window, bar[0], "Done")
        wait_until("the recording in " + doc.name, lambda: not same(desk.picture(doc, "recorded"), before),
                   timeout=10, step=0.4)
        check(same(middle(desk.picture(other, "other-after")), middle(other_before)),
              "recording into %s changed %s" % (doc.name, other.name))

        # Each document is at most 4/3 of the measure; the recording alone is longer.
        start = desk.device_size()
        session.keys("space")
        played = desk.wait_quiet("the play of Space after recording into " + doc.name, start, timeout=40)
        check(played > full * 2, "after recording into %s, Space played %d samples, not the recording (%s whole: %d)"
              % (doc.name, played, falling.name, full))
        session.keys("ctrl+z")
        try:
            wait_until("Ctrl+Z", lambda: same(desk.picture(doc, "undone"), before), timeout=8, step=0.4)
        except E2EFailure:
            raise E2EFailure("after recording into %s, Ctrl+Z does not take the recording out of it" % doc.name)
        check(same(middle(desk.picture(other, "other-undone")), middle(other_before)), "Ctrl+Z changed " + other.name)


CASES = {"record_toolbar_timed": record_toolbar_timed, "cancel_leaves_no_files": cancel_leaves_no_files,
         "record_into_the_clicked_document": record_into_the_clicked_document}

if __name__ == "__main__":
    try:
        main(CASES)
    except Skipped as e:
        print("skipped: %s" % e)
        sys.exit(SKIP)
