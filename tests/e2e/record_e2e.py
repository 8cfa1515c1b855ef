"""End-to-end cases of the recorder: the real editor under Xvfb, capturing from
SDL's disk driver, whose input is a raw file of python's making with a frame
counter in every sample (i mod 30000 + 1000), so a lost, repeated or shifted
chunk shows in what is saved.

The recording is started and stopped by the [Record] settings (a timed start
and a duration), so the test never has to hit Start or Stop at the right moment.
The recorder's bottom bar (Done, Cancel, Help at its right end) is found on a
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


class Recording:
    """A sox-made mono file opened on the command line of an editor whose capture
    device is SDL's disk driver reading the counter."""

    def __init__(self, session, editor_path):
        self.session = session
        self.input = os.path.join(session.root, "input.raw")
        samples = array.array("h", (counter(i) for i in range(INPUT_SECONDS * RATE)))
        if sys.byteorder == "big":
            samples.byteswap()
        with open(self.input, "wb") as f:
            f.write(samples.tobytes())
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
        offer when confirm), then for its bottom bar to be drawn; returns the window
        and the bar's buttons. due: the timed start, which must not have passed."""
        pid = self.editor.proc.pid

        def shown():
            self.editor.check_running()
            if confirm and self.session.windows(r"^ Confirm Selection", pid):
                self.editor.answer_box(r"^ Confirm Selection", "Return", "confirm")
            found = self.session.windows(RECORDER_TITLE, pid)
            return found[0] if found else None
        window = wait_until("the recorder's window", shown, timeout=20)
        check(seconds_since_midnight() < due - 0.3, "the recorder came too late for the timed start")
        box = self.session.geometry(window)
        seen = []

        def drawn():
            shot = self.session.screenshot("recorder")
            seen.append((bar_buttons(shot, box), shot))
            return len(seen) > 1 and seen[-1][0] is not None and seen[-1][0] == seen[-2][0]
        wait_until("the recorder's buttons", drawn, timeout=15, step=0.3)
        check(self.main_hidden(), "the main window shows beside the recorder")
        buttons, shot = seen[-1]
        return window, buttons, shot

    def wait_stopped(self, buttons, ready_shot):
        """Waits until Done is enabled, which it is only after a recording stopped."""
        done = buttons[0]

        def enabled():
            shot = self.session.screenshot("recording")
            return any(pixel(shot, x, y) != pixel(ready_shot, x, y)
                       for x in range(done[0] + 3, done[2] - 3) for y in range(done[1] + 3, done[3] - 3))
        wait_until("the recording to stop by itself", enabled, timeout=40, step=0.3)
        self.session.screenshot("stopped")

    def press(self, window, button, what):
        x0, y0, x1, y1 = button
        self.session.click((x0 + x1) // 2, (y0 + y1) // 2)
        wait_until("the recorder to close after " + what,
                   lambda: window not in self.session.windows(RECORDER_TITLE, self.editor.proc.pid), timeout=20)
        self.window = self.editor.main_window()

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

    wx, wy, ww, wh = session.geometry(rec.window)
    shot = session.screenshot("toolbar")
    # Column 334 of the strip crosses the play buttons' frame, whose rows are 0..25.
    row = wy + wh - 1
    while row > wy and pixel(shot, wx + 334, row) != TOOLBAR_FRAME:
        row -= 1
    strip_top = row - 52
    check(pixel(shot, wx + 334, strip_top + 1) == TOOLBAR_FRAME, "no play toolbar at the window's bottom")

    due = start_time(3)
    rec.record_settings("StartRecordAt=1\nStartRecAtTime=%d\nStopAfterRecfor=1\nRecordTime=2\n" % due)
    session.click(wx + RECORD_BUTTON[0], strip_top + RECORD_BUTTON[1])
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


CASES = {"record_toolbar_timed": record_toolbar_timed, "cancel_leaves_no_files": cancel_leaves_no_files}

if __name__ == "__main__":
    try:
        main(CASES)
    except Skipped as e:
        print("skipped: %s" % e)
        sys.exit(SKIP)
