"""End-to-end case of Edit > Lap: the real editor under Xvfb, driven with xdotool,
on a selection typed through the status labels; the file saved afterwards equals
the python reference of Lap's formulas on the samples sox reads.

Usage: lap_e2e.py EDITOR CASE ARTIFACTS
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness import check, main, wait_until  # noqa: E402
from selection_e2e import Document  # noqa: E402

REFERENCE = os.path.join(HERE, "..", "editing", "lap_reference.py")
LAP_TITLE = "^ Lap \\(Cut and overlap\\)$"
SAVE_AS_TITLE = "^Choose wave file name to save$"


def lap_through_the_edit_menu(session, editor_path):
    """A selection of 20000 samples typed as To and From, Edit > Lap with the
    dialog's choices as the settings leave them (both parts, smooth), OK, then
    File > Save As: the saved file is the reference's document, 10000 samples
    shorter."""
    doc = Document(session, editor_path)
    p = doc.picture
    labels = doc.labels.select
    doc.click(p.x(0.1), p.y(0.5))
    doc.click(p.x(0.2), p.y(0.5))
    doc.park()
    first, last = 10001, 30000
    doc.type_label(labels, 2, last, "Change Selection \\(To\\)$")
    doc.type_label(labels, 1, first, "Change Selection \\(From\\)$")
    doc.expect_selection(first, last, "typed")

    # Edit is one right of File; Up from its first item wraps round to Lap, the last.
    doc.editor.menu_file(doc.window)
    session.keys("Right", "Up", "Return")
    dialog = doc.editor.dialog(LAP_TITLE)
    session.screenshot("lap-dialog")
    session.focus(dialog)
    session.keys("Return")
    wait_until("the Lap dialog to close", lambda: not session.windows(LAP_TITLE, doc.editor.proc.pid))

    out = os.path.join(session.mkdir("saved"), "lapped.wav")
    doc.editor.file_command(doc.window, "Save As")
    doc.editor.answer_file_dialog(SAVE_AS_TITLE, out)
    wait_until("the saved file " + out, lambda: os.path.isfile(out) and os.path.getsize(out) > 44,
               timeout=20, step=0.2)

    raw = os.path.join(session.root, "in", "tone.raw")
    with open(raw, "wb") as f:
        f.write(session.samples(doc.path))
    want_path = os.path.join(session.root, "in", "want.raw")
    r = subprocess.run([sys.executable, "-B", REFERENCE, "0", "0", "16", str(first), str(last), "1", raw, "1",
                        want_path], stdout=subprocess.PIPE, check=True, timeout=60)
    check(r.stdout.strip() == b"", "the reference refused the parts: %r" % r.stdout)
    with open(want_path, "rb") as f:
        want = f.read()
    got = session.samples(out)
    check(len(got) == len(want), "the saved file has %d samples, the reference %d" % (len(got) // 2, len(want) // 2))
    differ = sum(1 for i in range(0, len(got), 2) if got[i:i + 2] != want[i:i + 2])
    check(differ == 0, "%d saved samples differ from the reference" % differ)
    doc.close()


CASES = {
    "lap_through_the_edit_menu": lap_through_the_edit_menu,
}

if __name__ == "__main__":
    main(CASES)
