#!/usr/bin/env python3
"""The layer check passes on the real tree and fails on planted upward includes."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check_layers.py")


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def tree(files):
    d = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(d, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return d


def main():
    failures = []
    real = run(ROOT)
    if real.returncode != 0:
        failures.append("real tree: " + real.stderr)
    base = {"storage/A.h": '#include "platform/Dialogs.h"\n', "platform/Dialogs.h": "", "shell/M.h": "",
            "program/P.cpp": '#include "shell/M.h"\n', "playback_server/S.cpp": "", "document/D.h": ""}
    cases = [
        ("downward includes only", {}, 0, None),
        ("storage includes shell", {"storage/B.cpp": '#include "shell/M.h"\n'}, 1, "storage/ includes shell/"),
        ("document includes program", {"document/D.h": '  #  include "program/P.h"\n'}, 1, "document/ includes program/"),
        ("server includes document", {"playback_server/S.cpp": '#include "document/D.h"\n'}, 1,
         "playback_server/ includes document/"),
        ("unknown folder", {"misc/X.h": ""}, 1, "misc/: not a known layer"),
    ]
    for name, extra, code, text in cases:
        files = dict(base)
        files.update(extra)
        r = run(tree(files))
        if r.returncode != code or (text and text not in r.stderr):
            failures.append(f"{name}: exit {r.returncode}, {r.stderr!r}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(cases) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
