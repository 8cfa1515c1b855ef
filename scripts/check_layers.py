#!/usr/bin/env python3
"""Fails when a folder under src/ includes a folder above it in the layer order.

Layers, lowest first. A folder may include itself and any folder listed before it.
The playback server is a second program: it sits on storage and platform only.
"""
import os
import re
import sys

LAYERS = [
    "platform",
    "storage",
    "document",
    "formats",
    "audio_io",
    "shell",
    "editor_window",
    "editing",
    "play_control",
    "bookmarks",
    "effects",
    "processing",
    "recording",
    "program",
    "app",
]
# Folders outside the editor's stack, with what each may include.
SIDE = {
    "playback_server": {"platform", "storage"},
}
INCLUDE = re.compile(r'\s*#\s*include\s+"([A-Za-z_]+)/')


def allowed(folder):
    if folder in SIDE:
        return SIDE[folder] | {folder}
    if folder == "app":  # the main() functions start either program
        return set(LAYERS) | set(SIDE)
    return set(LAYERS[: LAYERS.index(folder) + 1])


def check(src):
    faults = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in LAYERS and folder not in SIDE:
            faults.append(f"{folder}/: not a known layer; add it to scripts/check_layers.py")
            continue
        ok = allowed(folder)
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                file = os.path.join(root, name)
                with open(file, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and os.path.isdir(os.path.join(src, m.group(1))) and m.group(1) not in ok:
                            rel = os.path.relpath(file, os.path.dirname(src))
                            faults.append(f"{rel}:{number}: {folder}/ includes {m.group(1)}/, a layer above it")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.join(root, "src"))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
