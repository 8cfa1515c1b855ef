"""Runs the real editor under a virtual X server of its own and drives it with
xdotool, as a user would: command line, keys, menus and file dialogs.

Each test gets a fresh folder with its own settings, data, temporary and runtime
folders; screenshots and the editor's output are kept in the test's artifact
folder for a look afterwards.
"""

import array
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

MAIN_TITLE = "Sonvera Wave Editor"
# An editor's work folder: "sv" and the six characters mkdtemp chose, or an older build's digits.
WORK_FOLDER_NAME = re.compile(r"^sv([A-Za-z0-9]{6}|[0-9]+)$")

# The File menu's items that are enabled while a document is open, top to bottom:
# the keyboard passes over the disabled ones (Change Size, Format).
FILE_MENU = ("New", "Open", "Close", "Save", "Save As", "Save Selected Part", "Change Size", "Format",
             "Save Bookmarked Parts", "Export to Wma")
# The menu bar's captions, left to right.
TOP_MENUS = ("File", "Edit", "Select", "View", "Bookmark", "Volume", "Generate", "Effects", "Transform", "Tools",
             "Help")


# ctest's SKIP_RETURN_CODE of the cases that cannot run here.
SKIPPED = 77
# The machine's other user, as whom root runs the scripts of a second local user.
OTHER_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIPPED)


def as_other_user(folder, script, *args):
    """Runs a python script as the other user in folder; it must succeed."""
    r = subprocess.run(OTHER_USER + ["/usr/bin/python3", "-c", script] + list(args), cwd=folder, timeout=120)
    check(r.returncode == 0, "the other user's script failed with %d" % r.returncode)


class E2EFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise E2EFailure(message)


def wait_until(what, probe, timeout=15.0, step=0.1):
    """Polls probe() until it returns a true value, which is returned."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise E2EFailure("timed out waiting for " + what)
        time.sleep(step)


def pcm16(data):
    """16-bit little-endian samples, as Session.samples gives them, as numbers."""
    out = array.array("h")
    out.frombytes(data)
    if sys.byteorder == "big":
        out.byteswap()
    return out


def process_state(pid):
    """The state letter of a process from /proc (R, S, Z, ...), or None when there is none."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(b")") + 2:].split()
    return fields[0].decode()


def process_gone(pid):
    """True when no such process runs (its zombie, waiting for a parent, counts as gone)."""
    return process_state(pid) in (None, "Z", "X")


def child_processes(pid):
    """{pid: argument list} of the running processes whose parent is pid."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        fields = stat[stat.rindex(b")") + 2:].split()
        if int(fields[1]) == pid and fields[0] not in (b"Z", b"X"):
            out[int(entry)] = [a.decode(errors="replace") for a in args if a]
    return out


class Screenshot:
    """An RGB picture of the whole screen."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # bytes, 3 per pixel, rows top to bottom

    @staticmethod
    def from_ppm(data):
        # P6 <w> <h> <max> then binary RGB; comments are not written by import.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
        width, height = int(fields[1]), int(fields[2])
        return Screenshot(width, height, data[pos:pos + width * height * 3])

    def count(self, colours):
        """Pixels whose colour is one of colours."""
        wanted = set(colours)
        p = self.pixels
        return sum(1 for i in range(0, len(p) - 2, 3) if (p[i], p[i + 1], p[i + 2]) in wanted)

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.pixels[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


class Session:
    """A virtual X server and a scratch folder for one test."""

    def __init__(self, name, artifacts):
        self.name = name
        self.artifacts = os.path.join(artifacts, name)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.root = tempfile.mkdtemp(prefix="sv-e2e-")
        self.config = self.mkdir("config")
        self.data = self.mkdir("data")
        self.tmp = self.mkdir("tmp")
        self.runtime = self.mkdir("runtime")
        os.chmod(self.runtime, 0o700)
        self.home = self.mkdir("home")
        self.shots = 0
        self.editors = []
        self.xvfb = None
        self.display = None
        # The window manager the case runs under (SV_E2E_WM: openbox or xfwm4), or
        # None for a bare X server.
        self.wm_name = os.environ.get("SV_E2E_WM") or None
        self.wm = None

    def mkdir(self, *parts):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    @property
    def ini(self):
        return os.path.join(self.config, "SonveraWaveEditor", "SonveraWaveEditor.ini")

    def __enter__(self):
        self.start_display()
        return self

    def start_display(self):
        """Starts the session's X server, or a new one once the last has ended."""
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and an
        # editor connecting between two xdotool polls can then find no display.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-ac",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.artifacts, "xvfb.log"), "ab"))
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as f:
            end = time.monotonic() + 15
            while not number.endswith(b"\n") and time.monotonic() < end:
                c = f.read(1)
                if not c:
                    break
                number += c
        check(number.strip().isdigit(), "the X server did not start")
        self.display = ":" + number.strip().decode()
        if self.wm_name:
            self.start_wm()

    def start_wm(self):
        """Starts the window manager and waits until it has taken the screen."""
        commands = {
            "openbox": ["openbox", "--sm-disable"],
            # xfwm4 reads its settings through xfconf, which needs a session bus.
            "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
        }
        check(self.wm_name in commands, "unknown window manager %r" % self.wm_name)
        self.stop_wm()
        env = self.env()
        env["HOME"] = self.home
        self.wm = subprocess.Popen(commands[self.wm_name], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.artifacts, self.wm_name + ".log"), "ab"),
                                   start_new_session=True)

        def running():
            check(self.wm.poll() is None, "%s ended at start" % self.wm_name)
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, timeout=10)
            return "window id" in r.stdout
        wait_until("the window manager " + self.wm_name, running, timeout=20)

    def stop_wm(self):
        if self.wm and self.wm.poll() is None:
            # The whole group: dbus-run-session's bus and what it started go too.
            try:
                os.killpg(self.wm.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.wm.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.wm.pid, signal.SIGKILL)
                self.wm.wait()
        self.wm = None

    def __exit__(self, *exc):
        for editor in self.editors:
            if editor.proc.poll() is None:
                editor.proc.kill()
                editor.proc.wait()
        self.stop_wm()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        subprocess.run(["chmod", "-R", "u+rwx", self.root], check=False)
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "XDG_", "WAYLAND", "SDL_", "SONVERA_"))}
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_XCB_GL_INTEGRATION": "none",
            "SDL_AUDIODRIVER": "dummy",
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.tmp,
            "HOME": self.home,
        })
        return env

    def write_ini(self, text):
        os.makedirs(os.path.dirname(self.ini), exist_ok=True)
        with open(self.ini, "w") as f:
            f.write(text)

    def read_ini(self):
        """{section: {key: value}} with the names as written."""
        out = {}
        section = None
        with open(self.ini) as f:
            for line in f.read().splitlines():
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    section = out.setdefault(line[1:-1], {})
                elif "=" in line and section is not None:
                    key, value = line.split("=", 1)
                    section.setdefault(key, value)
        return out

    def work_folders(self, root=None):
        root = root or self.tmp
        return sorted(n for n in os.listdir(root)
                      if WORK_FOLDER_NAME.match(n) and os.path.isdir(os.path.join(root, n)))

    def sox(self, path, *synth, rate=22050, channels=1):
        """A 16-bit file made by sox's synth effect."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["sox", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth"]
                       + list(synth), check=True)
        return path

    def samples(self, path, *input_options):
        """The sound of path as 16-bit little-endian signed bytes, channels interleaved,
        read by sox; input_options go before the path (for a headerless file)."""
        r = subprocess.run(["sox", "-V1", "-D"] + list(input_options)
                           + [path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        check(r.returncode == 0, "sox cannot read %s: %s" % (path, r.stderr.decode(errors="replace").strip()))
        return r.stdout

    def sound_format(self, path):
        """(sampling rate, channels, bits) of a file as sox reads its header."""
        values = []
        for option in ("-r", "-c", "-b"):
            r = subprocess.run(["sox", "--i", "-V1", option, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, timeout=30)
            check(r.returncode == 0, "sox --i cannot read %s: %s" % (path, r.stderr.strip()))
            values.append(int(r.stdout.strip()))
        return tuple(values)

    def leftovers(self, folder, keep):
        """Names in folder other than those in keep (a half-written file would show here)."""
        return sorted(set(os.listdir(folder)) - set(keep))

    def xdotool(self, *args, check_rc=True):
        try:
            r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), timeout=10,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except subprocess.TimeoutExpired:
            raise E2EFailure("xdotool %s did not return" % " ".join(map(str, args)))
        if check_rc and r.returncode != 0:
            raise E2EFailure("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    def windows(self, title_regex, pid=None):
        args = ["search", "--onlyvisible"]
        if pid is not None:
            # Every condition must hold, not any one of them.
            args += ["--all", "--pid", pid]
        out = self.xdotool(*(args + ["--name", title_regex]), check_rc=False)
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check_rc=False).rstrip("\n")

    def geometry(self, window):
        """(x, y, width, height) of the window's inside on the screen, without the frame a
        window manager puts round it (xdotool counts a reparented window's frame twice)."""
        try:
            r = subprocess.run(["xwininfo", "-id", str(window)], env=self.env(), timeout=10,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except subprocess.TimeoutExpired:
            raise E2EFailure("xwininfo -id %s did not return" % window)
        check(r.returncode == 0, "xwininfo -id %s failed: %s" % (window, r.stderr.strip()))
        values = {}
        for line in r.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def wm_icon(self, window):
        """The icon the window gives the window manager (_NET_WM_ICON) as its numbers:
        width, height and the ARGB pixels of each size in turn; None when it gives none."""
        try:
            r = subprocess.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                                "_NET_WM_ICON"], env=self.env(), timeout=10, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        except subprocess.TimeoutExpired:
            raise E2EFailure("xprop -id %s did not return" % window)
        check(r.returncode == 0, "xprop -id %s failed: %s" % (window, r.stderr.strip()))
        _, found, values = r.stdout.partition("=")
        if not found:
            return None
        return [int(v) for v in values.replace("\n", " ").split(",") if v.strip()]

    def focus(self, window):
        x, y, w, h = self.geometry(window)
        self.xdotool("mousemove", x + w // 2, y + h // 2)
        if self.wm:
            # A window manager gives the focus to the window it activates.
            self.xdotool("windowactivate", "--sync", window, check_rc=False)
        else:
            # Without one the keyboard follows the pointer and the focus request.
            self.xdotool("windowfocus", window, check_rc=False)
        time.sleep(0.2)

    def keys(self, *keys):
        for k in keys:
            self.xdotool("key", "--delay", 60, k)
            time.sleep(0.15)

    def type_text(self, text):
        self.xdotool("type", "--delay", 20, text)

    def click(self, x, y):
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("click", 1)
        time.sleep(0.3)

    def screenshot(self, label):
        self.shots += 1
        r = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env(), timeout=20)
        check(r.returncode == 0, "screenshot failed: " + r.stderr.decode(errors="replace"))
        shot = Screenshot.from_ppm(r.stdout)
        shot.save_png(os.path.join(self.artifacts, "%02d-%s.png" % (self.shots, label)))
        return shot

    def start_editor(self, editor_path, args=(), label="editor", extra_env=None, file_size_limit=None):
        """file_size_limit: the largest file in bytes the editor and its children may
        write (RLIMIT_FSIZE), or None for no limit."""
        env = self.env()
        if extra_env:
            env.update(extra_env)
        preexec = None
        if file_size_limit is not None:
            def preexec():
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        log = open(os.path.join(self.artifacts, label + ".log"), "wb")
        proc = subprocess.Popen([os.path.abspath(editor_path)] + list(args), env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, cwd=self.home, preexec_fn=preexec)
        editor = Editor(self, proc, label)
        self.editors.append(editor)
        return editor


class Editor:
    """One running editor process."""

    def __init__(self, session, proc, label):
        self.session = session
        self.proc = proc
        self.label = label

    def main_window(self, timeout=20):
        """The main window: the wide window with the program's title (a message box
        carries the same title)."""
        def probe():
            self.check_running()
            for w in self.session.windows("^" + MAIN_TITLE + "$", self.proc.pid):
                if self.session.geometry(w)[2] >= 700:
                    return w
            return None
        return wait_until("the main window of " + self.label, probe, timeout)

    def dialog(self, title_regex, timeout=20):
        """A window of this editor whose title matches, other than the main window (a
        message box carries the main window's title, but is narrower)."""
        def probe():
            self.check_running()
            for w in self.session.windows(title_regex, self.proc.pid):
                if self.session.window_name(w) != MAIN_TITLE or self.session.geometry(w)[2] < 700:
                    return w
            return None
        return wait_until("a window %r of %s" % (title_regex, self.label), probe, timeout)

    def server(self, timeout=20):
        """The process id of this editor's playback server, once it runs."""
        def probe():
            self.check_running()
            for pid, args in child_processes(self.proc.pid).items():
                if args and os.path.basename(args[0]) == "sonvera-wave-editor-server":
                    return pid
            return None
        return wait_until("the playback server of " + self.label, probe, timeout)

    def check_running(self):
        if self.proc.poll() is not None:
            raise E2EFailure("%s ended early with code %s" % (self.label, self.proc.returncode))

    def log(self):
        with open(os.path.join(self.session.artifacts, self.label + ".log"), "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.session.screenshot(self.label + "-did-not-exit")
            raise E2EFailure(self.label + " did not exit")

    def menu_file(self, window):
        """Opens the File menu by clicking its title at the left end of the menu bar."""
        x, y, _, _ = self.session.geometry(window)
        self.session.focus(window)
        self.session.click(x + 18, y + 10)

    def menu(self, window, caption, *keys):
        """Opens the top menu with that caption, then presses keys. File opens by a
        click; Right from there walks the bar, each menu opening on its first enabled
        item (none of the bar's first items is a submenu, so Right never opens one)."""
        check(caption in TOP_MENUS, "no menu %r on the menu bar" % caption)
        self.menu_file(window)
        self.session.keys(*(["Right"] * TOP_MENUS.index(caption) + list(keys)))

    def file_open(self, window):
        """File > Open: the second item."""
        self.menu_file(window)
        self.session.keys("Down", "Down", "Return")

    def file_command(self, window, caption):
        """A File menu item by its caption, one of FILE_MENU (a document is open)."""
        self.menu_file(window)
        self.session.keys(*(["Down"] * (FILE_MENU.index(caption) + 1) + ["Return"]))

    def answer_file_dialog(self, title_regex, path):
        """Types path into the file dialog with that title, in place of any name it
        offers, and accepts it."""
        dialog = self.dialog(title_regex)
        self.session.focus(dialog)
        self.session.keys("ctrl+a")
        self.session.type_text(path)
        self.session.keys("Return")
        wait_until("the file dialog %r to close" % title_regex,
                   lambda: not self.session.windows(title_regex, self.proc.pid))

    def answer_box(self, title_regex, key, label):
        """Waits for a message box of this editor, keeps a screenshot of it and answers
        it with key."""
        box = self.dialog(title_regex)
        self.session.screenshot(label)
        self.session.focus(box)
        self.session.keys(key)
        wait_until("the box %r to close" % title_regex,
                   lambda: box not in self.session.windows(title_regex, self.proc.pid))

    def file_exit(self, window):
        """File > Exit: the last item of the File menu."""
        self.menu_file(window)
        self.session.keys("Up", "Return")


def run(cases, argv):
    """cases: {name: function(session, editor_path)}. argv: editor path, case name, artifacts folder."""
    editor_path, name, artifacts = argv[1], argv[2], argv[3]
    if name not in cases:
        print("unknown case " + name, file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))
    with Session(name, artifacts) as session:
        try:
            cases[name](session, editor_path)
        except Exception:
            try:
                session.screenshot("failure")
            except Exception:
                pass
            for e in session.editors:
                sys.stderr.write("---- %s output ----\n%s\n" % (e.label, e.log()))
            raise
    print("ok: " + name)
    return 0


def main(cases):
    """The command line of a case file: runs the case argv names and exits with its outcome."""
    try:
        sys.exit(run(cases, sys.argv))
    except E2EFailure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
