#!/usr/bin/env python3
"""The first sound of a command on a PulseAudio sink, timed from its start.

Reads the sink's monitor (parec, raw s16le mono at 44100, small fragments)
and stamps every piece as it arrives; runs each command, and reports the
time from just before it starts to the piece that holds its first sample
above the threshold. The monitor's own delay is in every figure alike.

  onset.py SINK RUNS -- NAME=COMMAND... (each COMMAND a shell command)
"""
import os
import shlex
import statistics
import subprocess
import sys
import threading
import time

RATE = 44100
THRESHOLD = 300  # of 32767: far above a null sink's silence


def main():
    sink, runs = sys.argv[1], int(sys.argv[2])
    commands = [a.split("=", 1) for a in sys.argv[4:]]
    rec = subprocess.Popen(["parec", "-d", sink + ".monitor", "--format=s16le", f"--rate={RATE}",
                            "--channels=1", "--latency-msec=2", "--raw"], stdout=subprocess.PIPE,
                           bufsize=0)
    first_loud = []  # (time, first loud sample's offset into the piece) once found
    lock = threading.Lock()
    armed = threading.Event()

    def reader():
        fd = rec.stdout.fileno()
        while True:
            piece = os.read(fd, 256)
            now = time.monotonic()
            if not piece:
                return
            if not armed.is_set():
                continue
            for k in range(0, len(piece) - 1, 2):
                v = int.from_bytes(piece[k:k + 2], "little", signed=True)
                if abs(v) > THRESHOLD:
                    with lock:
                        first_loud.append(now - (len(piece) - k) / 2 / RATE)
                    armed.clear()
                    break

    threading.Thread(target=reader, daemon=True).start()
    time.sleep(1.0)
    results = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, command in commands:
            with lock:
                first_loud.clear()
            time.sleep(0.3)
            armed.set()
            start = time.monotonic()
            subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.2)
            armed.clear()
            with lock:
                if first_loud:
                    results[name].append((first_loud[0] - start) * 1000)
    rec.terminate()
    for name, ms in results.items():
        if ms:
            print(f"{name:24} runs {len(ms):3}  median {statistics.median(ms):6.1f} ms  "
                  f"min {min(ms):6.1f}  max {max(ms):6.1f}")
        else:
            print(f"{name:24} no sound heard")


if __name__ == "__main__":
    main()
