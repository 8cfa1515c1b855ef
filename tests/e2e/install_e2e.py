"""End-to-end case of the installed program: cmake --install into a scratch
prefix, then the installed editor started the way its desktop entry starts it,
from another folder, with an audio file.

Usage: install_e2e.py BUILD_DIR CASE ARTIFACTS   (SV_CMAKE names cmake)
"""

import os
import shutil
import signal
import struct
import subprocess
import sys

# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import check, child_processes, main, process_gone, wait_until  # noqa: E402

KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"
PROGRAMS = ("sonvera-wave-editor", "sonvera-wave-editor-server", "wmaenc")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png_size(path):
    """(width, height) from a PNG file's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    """The [Desktop Entry] group's keys."""
    out = {}
    group = None
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                out[key] = value
    return out


def installed_editor(session, build_dir):
    prefix = session.mkdir("prefix")
    r = subprocess.run([os.environ.get("SV_CMAKE", "cmake"), "--install", build_dir, "--prefix", prefix],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    with open(os.path.join(session.artifacts, "install.log"), "wb") as f:
        f.write(r.stdout)
    check(r.returncode == 0, "cmake --install failed: " + r.stdout.decode(errors="replace"))

    bindir = os.path.join(prefix, "bin")
    for name in PROGRAMS:
        path = os.path.join(bindir, name)
        check(os.path.isfile(path) and os.access(path, os.X_OK), "%s is not installed" % path)
    share = os.path.join(prefix, "share")
    for size in ICON_SIZES:
        icon = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", "sonvera-wave-editor.png")
        check(os.path.isfile(icon), "no %dx%d icon" % (size, size))
        check(png_size(icon) == (size, size), "the %d-pixel icon is %s" % (size, png_size(icon)))
    entry = desktop_entry(os.path.join(share, "applications", "sonvera-wave-editor.desktop"))
    check(entry.get("Icon") == "sonvera-wave-editor", "the entry's icon is %r" % entry.get("Icon"))
    check("audio/x-wav" in entry.get("MimeType", "").split(";"), "the entry does not open WAV files")

    # The entry's command, as a launcher runs it: the program found on the PATH, the
    # file in place of %f, started in a folder that is neither the build's nor the prefix's.
    command = entry["Exec"].split()
    program = shutil.which(command[0], path=bindir)
    check(program == os.path.join(bindir, "sonvera-wave-editor"), "Exec names %r" % command[0])
    song = session.sox(os.path.join(session.root, "music", "tone.wav"), "1", "sine", "440")
    args = [song if word == "%f" else word for word in command[1:]]
    check(song in args, "the entry's command takes no file: %r" % entry["Exec"])

    session.write_ini(KNOWN_USER_INI)
    editor = session.start_editor(program, args, label="installed")
    window = editor.main_window()
    server = editor.server()
    started = child_processes(editor.proc.pid)[server][0]
    check(os.path.dirname(os.path.realpath(started)) == os.path.realpath(bindir),
          "the server was started from %s" % started)

    # Help > the first item: the help window with its compiled-in pages.
    editor.menu(window, "Help", "Return")
    wait_until("the help window", lambda: session.windows("^Sonvera Wave Editor Help$", editor.proc.pid))
    session.screenshot("help")

    ini = session.read_ini()
    check(os.path.realpath(ini["General"].get("InstalledPath", "")) == os.path.realpath(bindir),
          "InstalledPath is %r" % ini["General"].get("InstalledPath"))
    check(ini.get("LastFiles", {}).get("1") == song, "the file was not opened: %r" % ini.get("LastFiles"))

    os.kill(editor.proc.pid, signal.SIGTERM)
    editor.wait_exit()
    check(process_gone(server), "the server is still running")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


CASES = {"installed_editor": installed_editor}

if __name__ == "__main__":
    main(CASES)
