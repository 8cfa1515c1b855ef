"""End-to-end cases of the editor's start, file opening, saving and end.

Usage: editor_e2e.py EDITOR CASE ARTIFACTS
"""

import math
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time

# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import MAIN_TITLE, check, child_processes, main, pcm16, process_gone, wait_until  # noqa: E402

# Colours of the waveform in the default colours: lines and bars.
WAVE_COLOURS = [(255, 255, 0), (255, 255, 127)]
# A sine over the whole document window lights many thousands of these; a flat
# line of silence a few hundred.
WAVEFORM_PIXELS = 3000

# Settings of an earlier run: no colour-scheme question, no sound-system notice.
KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"


def wave_pixels(session, label):
    return session.screenshot(label).count(WAVE_COLOURS)


def wait_for_waveform(session, label, before=0):
    """Waits until a waveform shows, and the screen's waveform pixels have changed
    from before (another document's waveform may already be on the screen)."""
    def probe():
        n = wave_pixels(session, label)
        return n >= WAVEFORM_PIXELS and abs(n - before) >= WAVEFORM_PIXELS // 4
    wait_until("a waveform on the screen", probe, timeout=15, step=0.5)


def expect_exit(editor):
    code = editor.wait_exit()
    check(code == 1, "%s ended with code %s, not 1" % (editor.label, code))


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def start_with_file_and_exit(session, editor_path):
    """A first run with a file named on the command line, then File > Exit."""
    folder = os.path.join(session.root, "my music")
    song = session.sox(os.path.join(folder, "tone one.wav"), "3", "sine", "440")
    editor = session.start_editor(editor_path, [song])

    # The first run asks for a colour scheme; Enter takes the one offered.
    chooser = editor.dialog("choose a color scheme")
    session.focus(chooser)
    session.keys("Return")

    window = editor.main_window()
    wait_for_waveform(session, "file-shown")
    work = session.work_folders()
    check(len(work) == 1, "one work folder while running, found %s" % work)
    check(mode_of(os.path.join(session.tmp, work[0])) == 0o700, "the work folder is private")

    editor.file_exit(window)
    expect_exit(editor)

    ini = session.read_ini()
    check(ini["LastFiles"]["1"] == song, "recent file 1 is %r" % ini["LastFiles"].get("1"))
    check(ini["Path"]["Last Wave Dir"] == folder, "Last Wave Dir is %r" % ini["Path"].get("Last Wave Dir"))
    check(ini["Color"]["WaveFormDrawStyle"] == "3", "the colour choice was kept")
    check(ini["Setting"]["TempoFor"] == "1.000", "the tempo was written at exit")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def open_through_the_dialog(session, editor_path):
    """File > Open twice with a typed path: names differing in case open side by side."""
    session.write_ini(KNOWN_USER_INI)
    lower = session.sox(os.path.join(session.root, "songs", "tone.wav"), "2", "sine", "300")
    upper = session.sox(os.path.join(session.root, "songs", "Tone.wav"), "2", "square", "200", channels=2)
    editor = session.start_editor(editor_path)
    window = editor.main_window()

    for path, label in ((lower, "lower"), (upper, "upper")):
        before = wave_pixels(session, "before-" + label)
        editor.file_open(window)
        dialog = editor.dialog("^Select a Wave file to Open$")
        session.focus(dialog)
        session.type_text(path)
        session.keys("Return")
        wait_until("the file dialog to close", lambda: not session.windows("^Select a Wave file to Open$"))
        wait_for_waveform(session, "opened-" + label, before)

    editor.file_exit(window)
    expect_exit(editor)
    ini = session.read_ini()
    check(ini["LastFiles"]["1"] == upper and ini["LastFiles"]["2"] == lower,
          "recent files are %r" % ini["LastFiles"])
    check(ini["Path"]["Last Wave Dir"] == os.path.dirname(lower), "Last Wave Dir follows the opened file")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def text_file_named_wav(session, editor_path):
    """A text file renamed .wav, named on the command line: a box titled with the
    file says it is no WAV (not a codec box), the reader's failure follows, and no
    waveform shows."""
    session.write_ini(KNOWN_USER_INI)
    folder = session.mkdir("notes")
    path = os.path.join(folder, "list.wav")
    text = b"Shopping list for the weekend:\neggs, milk, bread and some tea\n"
    with open(path, "wb") as f:
        f.write(text)
    editor = session.start_editor(editor_path, [path])
    window = editor.main_window()

    title = "^" + re.escape("Error Loading " + path) + "$"
    editor.answer_box(title, "Return", "not-a-wave-file")
    editor.answer_box("^" + MAIN_TITLE + "$", "Return", "loading-failed")
    time.sleep(1)
    check(wave_pixels(session, "nothing-opened") < WAVEFORM_PIXELS, "a waveform shows for the text file")

    editor.file_exit(window)
    expect_exit(editor)
    check(read_bytes(path) == text, "the text file changed")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def two_instances(session, editor_path):
    """Two editors at once: a private work folder each, each removing only its own."""
    session.write_ini(KNOWN_USER_INI)
    first = session.start_editor(editor_path, label="first")
    second = session.start_editor(editor_path, label="second")
    w1 = first.main_window()
    w2 = second.main_window()
    # Without a window manager both open at the same place: move one aside.
    session.xdotool("windowmove", w2, 300, 380)
    time.sleep(0.5)

    work = session.work_folders()
    check(len(work) == 2, "two work folders while both run, found %s" % work)
    for name in work:
        check(mode_of(os.path.join(session.tmp, name)) == 0o700, name + " is private")

    first.file_exit(w1)
    expect_exit(first)
    left = session.work_folders()
    check(len(left) == 1 and left[0] in work, "the second instance keeps its folder: %s" % left)
    check(second.proc.poll() is None, "the second instance still runs")

    second.file_exit(w2)
    expect_exit(second)
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def unusable_temporary_root(session, editor_path):
    """A TmpDir0 that cannot take a work folder: the editor still starts, in TMPDIR."""
    plain = os.path.join(session.root, "plain-file")
    with open(plain, "w") as f:
        f.write("x")
    if os.geteuid() == 0:
        # Root may write into any folder: /proc takes no new folder from anyone.
        unwritable = "/proc"
    else:
        unwritable = session.mkdir("read-only")
        os.chmod(unwritable, 0o555)

    for root, told in ((unwritable, True), (os.path.join(plain, "below"), False)):
        session.write_ini(KNOWN_USER_INI + "TmpDir0=%s\n" % root)
        editor = session.start_editor(editor_path, label="root-" + os.path.basename(root))
        if told:
            # The message comes before the main window exists.
            box = editor.dialog("^Sonvera Wave Editor$")
            session.screenshot("told-" + os.path.basename(root))
            session.focus(box)
            session.keys("Return")
        window = editor.main_window()
        work = session.work_folders()
        check(len(work) == 1, "one work folder in TMPDIR for %s, found %s" % (root, work))
        editor.file_exit(window)
        expect_exit(editor)
        check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


SAVE_AS_TITLE = "^Choose wave file name to save$"
WRITE_ERROR_TITLE = "^Wave file write error$"

# 1.5 s of 44100 Hz stereo, a different tone in each channel so that a swap shows.
RATE = 44100
FRAMES = 66150


def stereo_song(session, path):
    return session.sox(path, "1.5", "sine", "440", "sine", "1250", rate=RATE, channels=2)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for_file(path, what):
    wait_until(what + " at " + path, lambda: os.path.isfile(path), timeout=20, step=0.2)


def correlation(a, b):
    n = min(len(a), len(b))
    sab = sum(a[i] * b[i] for i in range(n))
    saa = sum(v * v for v in a[:n])
    sbb = sum(v * v for v in b[:n])
    return sab / math.sqrt(saa * sbb) if saa and sbb else 0.0


def add_chunk_before_samples(path, kind, body):
    """Puts a chunk of its own between a WAV file's fmt and data chunks: the
    samples then start further in than in the file the editor writes."""
    data = read_bytes(path)
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE" and data[12:16] == b"fmt ", path + " is not a plain WAV")
    at = 20 + struct.unpack("<I", data[16:20])[0]
    chunk = kind + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
    data = data[:at] + chunk + data[at:]
    data = data[:4] + struct.pack("<I", len(data) - 8) + data[8:]
    with open(path, "wb") as f:
        f.write(data)


def save_as(editor, window, path):
    editor.file_command(window, "Save As")
    editor.answer_file_dialog(SAVE_AS_TITLE, path)


def save_as_formats(session, editor_path):
    """Save As through the File menu to WAV, AU, RAW and MP3: each file holds the
    document's samples."""
    # The encoder is named beforehand, so no chooser comes.
    session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
    song = stereo_song(session, os.path.join(session.root, "in", "song.wav"))
    expected = session.samples(song)
    check(len(expected) == FRAMES * 4, "sox made %d bytes of samples" % len(expected))
    out = session.mkdir("saved")

    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    wait_for_waveform(session, "opened")

    wav = os.path.join(out, "copy.wav")
    save_as(editor, window, wav)
    wait_for_file(wav, "the WAV file")
    check(session.sound_format(wav) == (RATE, 2, 16), "the WAV file's format is %s" % (session.sound_format(wav),))
    check(session.samples(wav) == expected, "the WAV file holds other samples")

    au = os.path.join(out, "copy.au")
    save_as(editor, window, au)
    # No: the 16-bit samples are kept as they are, not compressed to uLaw.
    editor.answer_box("^Choose .au file compress option$", "n", "au-question")
    wait_for_file(au, "the AU file")
    check(session.sound_format(au) == (RATE, 2, 16), "the AU file's format is %s" % (session.sound_format(au),))
    check(session.samples(au) == expected, "the AU file holds other samples")

    raw = os.path.join(out, "copy.raw")
    save_as(editor, window, raw)
    wait_for_file(raw, "the RAW file")
    check(os.path.getsize(raw) == len(expected), "the RAW file has %d bytes" % os.path.getsize(raw))
    check(session.samples(raw, "-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "2") == expected,
          "the RAW file holds other samples")

    mp3 = os.path.join(out, "copy.mp3")
    save_as(editor, window, mp3)
    # The encoder's parameters: Enter takes the ones offered.
    editor.answer_box("Select Mp3 Compressing Parameters$", "Return", "mp3-parameters")
    wait_for_file(mp3, "the MP3 file")
    head = read_bytes(mp3)[:4]
    check(head[:3] == b"ID3" or (head[0] == 0xFF and head[1] & 0xE0 == 0xE0),
          "the MP3 file starts with %r, neither a tag nor a frame" % head)
    decoded = os.path.join(session.tmp, "decoded.wav")
    subprocess.run(["lame", "--quiet", "--decode", mp3, decoded], check=True, timeout=60)
    rate, channels, _ = session.sound_format(decoded)
    check((rate, channels) == (RATE, 2), "the MP3 file decodes to %d Hz, %d channels" % (rate, channels))
    got = pcm16(session.samples(decoded))
    want = pcm16(expected)
    check(abs(len(got) // 2 - FRAMES) <= 1152,
          "the MP3 file decodes to %d frames, not about %d" % (len(got) // 2, FRAMES))
    for channel in (0, 1):
        c = correlation(want[channel::2], got[channel::2])
        check(c > 0.95, "channel %d of the MP3 file is unlike the document's (correlation %.3f)" % (channel + 1, c))

    left = session.leftovers(out, ["copy.wav", "copy.au", "copy.raw", "copy.mp3"])
    check(left == [], "left beside the saved files: %s" % left)
    check(session.samples(song) == expected, "the opened file changed")

    editor.file_exit(window)
    expect_exit(editor)
    check(session.read_ini()["LastFiles"]["1"] == mp3, "the last saved file heads the recent files")


def save_over_edited_file(session, editor_path):
    """Save, then Save As to the same name: the document's own file is written
    again (a new file renamed over it) with the same samples and mode, and no
    temporary file is left. No command changes the samples yet, so the saves write
    the document as it was opened; the file's extra chunk moves the samples on the
    first save, and the second save still reads the right ones."""
    session.write_ini(KNOWN_USER_INI)
    folder = os.path.join(session.root, "own folder")
    song = stereo_song(session, os.path.join(folder, "take 1.wav"))
    add_chunk_before_samples(song, b"LIST", b"INFOISFT\x0e\0\0\0sv e2e tester\0")
    expected = session.samples(song)
    check(len(expected) == FRAMES * 4, "sox reads %d bytes of samples" % len(expected))
    first_size = os.path.getsize(song)
    os.chmod(song, 0o640)

    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    wait_for_waveform(session, "opened")

    for step in ("Save", "Save As"):
        before = os.stat(song).st_ino
        if step == "Save":
            # The document has a file of its own: no dialog.
            editor.file_command(window, "Save")
        else:
            # The same name: no question about replacing it.
            save_as(editor, window, song)
        wait_until(step + " to write the file again", lambda: os.stat(song).st_ino != before, timeout=20, step=0.2)
        check(session.samples(song) == expected, "after %s the file holds other samples" % step)
        shape = session.sound_format(song)
        check(shape == (RATE, 2, 16), "after %s the format is %s" % (step, shape))
        check(os.path.getsize(song) < first_size, "after %s the file has %d bytes" % (step, os.path.getsize(song)))
        check(mode_of(song) == 0o640, "after %s the file's mode is %o" % (step, mode_of(song)))
        left = session.leftovers(folder, ["take 1.wav"])
        check(left == [], "after %s left in the folder: %s" % (step, left))

    editor.file_exit(window)
    expect_exit(editor)
    check(session.samples(song) == expected, "the file changed at exit")
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def failed_save_keeps_changes(session, editor_path):
    """Saves that cannot be written (a file-size limit below the file's size, and a
    folder that cannot exist) fail with a message; the document's own file
    stays byte for byte as it was, nothing half-written is left, and the document
    still names its own file."""
    session.write_ini(KNOWN_USER_INI)
    folder = os.path.join(session.root, "songs")
    song = stereo_song(session, os.path.join(folder, "keep.wav"))
    original = read_bytes(song)
    stamp = os.stat(song)
    # The samples take about 260 kB: more than the editor may write.
    editor = session.start_editor(editor_path, [song], file_size_limit=100 * 1024)
    window = editor.main_window()
    wait_for_waveform(session, "opened")

    def unchanged(after):
        now = os.stat(song)
        check(read_bytes(song) == original and now.st_ino == stamp.st_ino,
              "the original file changed after " + after)
        left = session.leftovers(folder, ["keep.wav"])
        check(left == [], "after %s left in the folder: %s" % (after, left))

    # Save over the document's own file.
    editor.file_command(window, "Save")
    editor.answer_box(WRITE_ERROR_TITLE, "Return", "save-failed")
    unchanged("a failed Save")

    # Save As to a new name beside it.
    copy = os.path.join(folder, "copy.wav")
    save_as(editor, window, copy)
    editor.answer_box(WRITE_ERROR_TITLE, "Return", "save-as-failed")
    check(not os.path.exists(copy), "a failed Save As left " + copy)
    unchanged("a failed Save As")

    # Save As below a plain file, where no file can be made, even by root. (Not into
    # /proc: the file dialog, listing it for completion, blocks reading /proc/kmsg.)
    plain = os.path.join(session.root, "plain-file")
    with open(plain, "w") as f:
        f.write("x")
    below = os.path.join(plain, "below.wav")
    save_as(editor, window, below)
    editor.answer_box(WRITE_ERROR_TITLE, "Return", "save-as-below-a-file-failed")
    check(read_bytes(plain) == b"x", "the plain file changed")
    unchanged("a failed Save As below a plain file")

    # Save again: the document still names its own file, so no dialog comes, only
    # the message of another failed write.
    editor.file_command(window, "Save")

    def outcome():
        if session.windows(SAVE_AS_TITLE, editor.proc.pid):
            return "dialog"
        if session.windows(WRITE_ERROR_TITLE, editor.proc.pid):
            return "message"
        return None
    seen = wait_until("the outcome of Save", outcome)
    session.screenshot("second-save")
    check(seen == "message", "Save asked for a name: the document lost its own file name")
    editor.answer_box(WRITE_ERROR_TITLE, "Return", "second-save-failed")
    unchanged("the second failed Save")

    # The document was never edited: Exit asks nothing and ends.
    editor.file_exit(window)
    expect_exit(editor)
    unchanged("exit")
    files = session.read_ini()["LastFiles"]
    check(files.get("1") == song and copy not in files.values() and below not in files.values(),
          "recent files are %r" % files)


def export_wma(session, editor_path):
    """File > Export to Wma of a 44100 Hz stereo document: a WMA version 2 file of
    the document's format and length."""
    session.write_ini(KNOWN_USER_INI)
    song = stereo_song(session, os.path.join(session.root, "music", "tune.wav"))
    target = os.path.join(session.root, "music", "tune.wma")
    editor = session.start_editor(editor_path, [song])
    window = editor.main_window()
    wait_for_waveform(session, "opened")

    editor.file_command(window, "Export to Wma")
    editor.answer_file_dialog("^Choose a Windows media file name to export to$", target)
    # The bit rate: Enter takes the one offered.
    editor.answer_box("Select Wma Compressing Parameters$", "Return", "wma-parameters")
    wait_for_file(target, "the WMA file")

    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,sample_rate,channels:format=format_name,duration",
                        "-of", "default=noprint_wrappers=1", target],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    check(r.returncode == 0, "ffprobe cannot read the WMA file: " + r.stderr.strip())
    info = dict(line.split("=", 1) for line in r.stdout.split())
    check(info.get("codec_name") == "wmav2", "the codec is %r" % info.get("codec_name"))
    check(info.get("format_name") == "asf", "the container is %r" % info.get("format_name"))
    check(info.get("sample_rate") == str(RATE) and info.get("channels") == "2",
          "the WMA file is %s Hz, %s channels" % (info.get("sample_rate"), info.get("channels")))
    duration = float(info.get("duration", "0"))
    check(abs(duration - FRAMES / RATE) < 0.2, "the WMA file lasts %.3f s" % duration)
    left = session.leftovers(os.path.dirname(song), ["tune.wav", "tune.wma"])
    check(left == [], "left beside the export: %s" % left)

    editor.file_exit(window)
    expect_exit(editor)
    check(session.work_folders() == [], "work folders left: %s" % session.work_folders())


def killed_while_encoding(session, editor_path, kind):
    """The editor killed while its encoder writes: a Save As to MP3 (lame), or an
    Export to Wma (wmaenc over ffmpeg). The encoder ends with the editor; the
    half-written file lies in the work folder, and beside the target only the
    editor's new file, made before the encoder started and still empty. The next
    start removes the killed run's work folder, the encoder's output with it, and
    deletes the new file by its note, leaving the target's folder as it was."""
    session.write_ini(KNOWN_USER_INI + "[Mp3]\nExeName=%s\n" % shutil.which("lame"))
    folder = os.path.join(session.root, "in")
    # Long enough that the encoder is seen at work.
    seconds = "240" if kind == "mp3" else "600"
    song = session.sox(os.path.join(folder, "song.wav"), seconds, "sine", "440", "sine", "1250", rate=RATE,
                       channels=2)
    target = os.path.join(folder, "song." + kind)
    look_alike = os.path.join(folder, "." + os.path.basename(target) + ".Ab12Cd")
    with open(look_alike, "wb") as f:
        f.write(b"not the editor's")
    before = {name: read_bytes(os.path.join(folder, name)) for name in os.listdir(folder)}

    editor = session.start_editor(editor_path, [song], label="killed")
    window = editor.main_window()
    wait_for_waveform(session, "opened")
    work = session.work_folders()
    if kind == "mp3":
        save_as(editor, window, target)
        editor.answer_box("Select Mp3 Compressing Parameters$", "Return", "mp3-parameters")
        chain = ["lame"]
    else:
        editor.file_command(window, "Export to Wma")
        editor.answer_file_dialog("^Choose a Windows media file name to export to$", target)
        editor.answer_box("Select Wma Compressing Parameters$", "Return", "wma-parameters")
        chain = ["wmaenc", "ffmpeg"]

    check(len(work) == 1, "work folders: %s" % work)
    work_folder = os.path.join(session.tmp, work[0])

    def written():
        """The encoder's output in the work folder, once it holds something."""
        return [n for n in os.listdir(work_folder)
                if n.endswith("." + kind) and os.path.getsize(os.path.join(work_folder, n)) > 0]

    def encoding():
        """The encoder's processes, each a child of the one before, and its output."""
        pids, parent = [], editor.proc.pid
        for name in chain:
            found = [pid for pid, args in child_processes(parent).items() if os.path.basename(args[0]) == name]
            if not found:
                return None
            parent = found[0]
            pids.append(parent)
        return pids if written() else None
    encoders = wait_until("the encoder to write its output", encoding, timeout=60, step=0.05)
    os.kill(editor.proc.pid, signal.SIGKILL)
    editor.wait_exit()
    try:
        wait_until("the encoder to end with the editor", lambda: all(process_gone(p) for p in encoders),
                   timeout=1, step=0.05)
    finally:
        for pid in encoders:
            if not process_gone(pid):
                os.kill(pid, signal.SIGKILL)
    left = sorted(set(os.listdir(folder)) - set(before))
    made = re.compile(r"\A\." + re.escape(os.path.basename(target)) + r"\.[A-Za-z0-9]{6}\Z")
    check(len(left) == 1 and made.match(left[0]) and os.path.getsize(os.path.join(folder, left[0])) == 0,
          "after the kill, new in the target's folder: %s" % left)
    check(written(), "after the kill, the work folder holds no output: %s" % os.listdir(work_folder))

    nxt = session.start_editor(editor_path, label="next")
    window = nxt.main_window()
    check(not any(w in session.work_folders() for w in work), "the killed run's work folder is still there")
    after = {name: read_bytes(os.path.join(folder, name)) for name in os.listdir(folder)}
    check(after == before, "the folder holds %s, not %s" % (sorted(after), sorted(before)))
    nxt.file_exit(window)
    expect_exit(nxt)


def killed_save_cleaned_at_next_start(session, editor_path):
    killed_while_encoding(session, editor_path, "mp3")


def killed_export_cleaned_at_next_start(session, editor_path):
    killed_while_encoding(session, editor_path, "wma")


CASES = {
    "start_with_file_and_exit": start_with_file_and_exit,
    "open_through_the_dialog": open_through_the_dialog,
    "text_file_named_wav": text_file_named_wav,
    "two_instances": two_instances,
    "unusable_temporary_root": unusable_temporary_root,
    "save_as_formats": save_as_formats,
    "save_over_edited_file": save_over_edited_file,
    "failed_save_keeps_changes": failed_save_keeps_changes,
    "export_wma": export_wma,
    "killed_save_cleaned_at_next_start": killed_save_cleaned_at_next_start,
    "killed_export_cleaned_at_next_start": killed_export_cleaned_at_next_start,
}

if __name__ == "__main__":
    main(CASES)
