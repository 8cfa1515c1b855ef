"""From the command line to the first painted waveform, for a 1 GB WAV file,
beside `sox --i` reading the same file's header.

Usage: first_paint_bench.py EDITOR [RUNS]

Writes a 1 GB stereo 16-bit 44100 Hz WAV under $TMPDIR (deleted afterwards),
starts the real editor under a virtual X server of its own with the file on its
command line and SONVERA_TRACE_FIRST_PAINT=1, and reads the moment of the first
paint from its standard error. Times are wall-clock, from just before the
process is started; the figure is the median of the runs, with the file's pages
in the page cache (warm) and dropped from it before each run (cold).
"""

import array
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# No compiled copies beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import Session  # noqa: E402

GIGABYTE = 1 << 30
RATE, CHANNELS, BYTES_PER_SAMPLE = 44100, 2, 2
KNOWN_USER_INI = "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"


def make_wave(path):
    """1 GiB of samples: one second of two sines (220 Hz left, 330 Hz right), repeated."""
    second = array.array("h")
    for i in range(RATE):
        second.append(int(20000 * math.sin(2 * math.pi * 220 * i / RATE)))
        second.append(int(20000 * math.sin(2 * math.pi * 330 * i / RATE)))
    if sys.byteorder != "little":
        second.byteswap()
    block = second.tobytes()
    data_size = GIGABYTE - GIGABYTE % (CHANNELS * BYTES_PER_SAMPLE)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + data_size) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, CHANNELS, RATE, RATE * CHANNELS * BYTES_PER_SAMPLE,
                                      CHANNELS * BYTES_PER_SAMPLE, 8 * BYTES_PER_SAMPLE))
        f.write(b"data" + struct.pack("<I", data_size))
        left = data_size
        while left:
            chunk = block[:min(left, len(block))]
            f.write(chunk)
            left -= len(chunk)


def evict(path):
    """Drops the file's pages from the page cache, so the next read comes from disk."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def time_sox_info(path):
    start = time.monotonic()
    subprocess.run(["sox", "--i", path], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def time_first_paint(session, editor_path, wave):
    session.write_ini(KNOWN_USER_INI)
    start = time.monotonic()
    editor = session.start_editor(editor_path, [wave], label="run%d" % len(session.editors),
                                  extra_env={"SONVERA_TRACE_FIRST_PAINT": "1"})
    end = start + 60
    try:
        while time.monotonic() < end:
            for line in editor.log().splitlines():
                if line.startswith("first-paint "):
                    return float(line.split()[1]) - start
            if editor.proc.poll() is not None:
                raise RuntimeError("the editor ended early:\n" + editor.log())
            time.sleep(0.01)
        raise RuntimeError("no first paint within 60 s")
    finally:
        editor.proc.kill()
        editor.proc.wait()


def main(argv):
    editor_path = argv[1]
    runs = int(argv[2]) if len(argv) > 2 and argv[2].isdigit() else 5
    scratch = tempfile.mkdtemp(prefix="sv-bench-")
    wave = os.path.join(scratch, "one gigabyte.wav")
    try:
        print("making %s ..." % wave, flush=True)
        make_wave(wave)
        size = os.path.getsize(wave)
        results = {}
        with Session("first_paint_bench", os.path.join(scratch, "artifacts")) as session:
            for cache in ("warm", "cold"):
                sox_times, paint_times = [], []
                for _ in range(runs):
                    if cache == "cold":
                        evict(wave)
                    sox_times.append(time_sox_info(wave))
                    if cache == "cold":
                        evict(wave)
                    paint_times.append(time_first_paint(session, editor_path, wave))
                results[cache] = (sox_times, paint_times)
        print("file: %.2f GB, %d runs each" % (size / 1e9, runs))
        for cache, (sox_times, paint_times) in results.items():
            for what, times in (("sox --i", sox_times), ("editor, start to first waveform", paint_times)):
                print("%s cache, %-32s median %.3f s  (min %.3f, max %.3f)"
                      % (cache, what + ":", statistics.median(times), min(times), max(times)))
    finally:
        subprocess.run(["rm", "-rf", scratch], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
