#!/usr/bin/env python3
"""Times sound on a PulseAudio monitor against commands run beside it.

    monitor.py SOURCE onset CMD...      ms from starting CMD to the first sound
    monitor.py SOURCE stop SECONDS STOPCMD CMD...
                                        starts CMD, runs STOPCMD after SECONDS,
                                        ms from STOPCMD to the last sound
    monitor.py SOURCE length CMD...     seconds from the first sound to the last

The monitor is read through parec in 5 ms fragments, each stamped when it
arrives: a sound's time is its fragment's arrival less what follows it in
the fragment, so every figure includes the same recording latency.
"""
import array
import os
import subprocess
import sys
import threading
import time

RATE = 44100
LOUD = 300  # a sample above this is sound; the null sink is silent at 0
QUIET_AFTER = 1.0  # seconds of silence that end a recording


class Recorder:
    def __init__(self, source):
        self.proc = subprocess.Popen(
            ["parec", "-d", source, "--format=s16le", "--rate=%d" % RATE, "--channels=1",
             "--latency-msec=5", "--raw"], stdout=subprocess.PIPE, bufsize=0)
        self.chunks = []  # (arrival, samples)
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        pending = b""
        while True:
            data = os.read(self.proc.stdout.fileno(), 4096)
            if not data:
                return
            now = time.monotonic()
            data = pending + data
            cut = len(data) - len(data) % 2
            pending = data[cut:]
            samples = array.array("h", data[:cut])
            with self.lock:
                self.chunks.append((now, samples))

    def sounds(self, since):
        """Times of the first and last loud samples after `since`, or None."""
        first = last = None
        with self.lock:
            chunks = list(self.chunks)
        for arrival, samples in chunks:
            n = len(samples)
            for i, s in enumerate(samples):
                if abs(s) > LOUD:
                    t = arrival - (n - 1 - i) / RATE
                    if t < since:
                        continue
                    if first is None:
                        first = t
                    last = t
        return first, last

    def wait_quiet(self, since, limit):
        """Waits until there has been sound and then QUIET_AFTER of silence."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            time.sleep(0.1)
            first, last = self.sounds(since)
            if last is not None and time.monotonic() - last > QUIET_AFTER:
                return
        return

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def main():
    source, mode = sys.argv[1], sys.argv[2]
    rec = Recorder(source)
    time.sleep(0.5)  # the recording settles
    try:
        if mode == "onset" or mode == "length":
            start = time.monotonic()
            subprocess.run(sys.argv[3:], check=True)
            rec.wait_quiet(start, 120)
            first, last = rec.sounds(start)
            if first is None:
                print("no sound")
                return 1
            if mode == "onset":
                print("%.1f" % ((first - start) * 1000))
            else:
                print("%.3f" % (last - first))
        elif mode == "stop":
            after, stopper, command = float(sys.argv[3]), sys.argv[4], sys.argv[5:]
            start = time.monotonic()
            speech = subprocess.Popen(command)
            time.sleep(after)
            sent = time.monotonic()
            subprocess.run(stopper.split(), check=True)
            time.sleep(QUIET_AFTER)
            speech.wait()
            first, last = rec.sounds(start)
            if first is None or first > sent:
                print("no sound before the stop")
                return 1
            print("%.1f" % ((last - sent) * 1000))
        else:
            print(__doc__)
            return 2
    finally:
        rec.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
