#!/usr/bin/env python3
"""No text the user reads keeps a misspelling or a word that means nothing on this
system: the program's sources (its strings) and its help pages are scanned.

Usage: old_wording_test.py SOURCE_ROOT
"""
import os
import re
import sys
import tempfile

# (what is wrong, pattern, a line that shows it)
OLD = [
    ("misspelt 'lose'", re.compile(r"\bloose quality", re.I), "Click 'Yes' - save space & loose quality"),
    ("misspelt 'than'", re.compile(r"\b(less|more) then\b", re.I), "Less then this will be considered as silence"),
    ("misspelt 'than' after a comparative",
     re.compile(r"\b(smaller|larger|greater|bigger|longer|shorter|higher|lower|fewer|wider|narrower|rather) then\b",
                re.I),
     "Available duration after the selection is smaller then this selection"),
    ("names an encoder this build does not have", re.compile(r"wma ?8", re.I), "using wma8 utility"),
    ("capture paths named by number, not by what they record", re.compile(r"\b(first|second) path\"", re.I),
     'QStringLiteral("Use SDL2 Capture - First Path")'),
    ("speaks to readers of another program", re.compile(r"no longer beside the program", re.I),
     "Settings are kept in the settings folder of your desktop, no longer beside the program"),
]
TEXT_FILES = (".cpp", ".h", ".html", ".qrc", ".desktop", ".txt", ".ini")


def scan(root):
    """[(path, line number, what)] of every old text under root/src and root/resources."""
    found = []
    for top in ("src", "resources"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith(TEXT_FILES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for what, pattern, _ in OLD:
                            if pattern.search(line):
                                found.append((os.path.relpath(path, root), number, what))
    return found


def main():
    root = sys.argv[1]
    failures = ["%s:%d: %s" % hit for hit in scan(root)]
    # Each old text planted, in a string and in a help page, is found.
    for what, _, example in OLD:
        for place, text in (("src/x/Planted.cpp", "MsgBox(QStringLiteral(\"%s\"));\n" % example.replace('"', "")),
                            ("resources/help/planted.html", "<p>%s</p>\n" % example)):
            with tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, place)
                os.makedirs(os.path.dirname(path))
                with open(path, "w") as f:
                    f.write(text if "path" not in what else "opn = new QRadioButton(%s);\n" % example)
                if not any(hit[2] == what for hit in scan(d)):
                    failures.append("the scan misses %r planted in %s" % (example, place))
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
