#!/usr/bin/env python3
"""The events a speech-dispatcher client gets from the textalk module.

    events.py marks      index marks reported in order, then the end
    events.py burst N MS N messages MS ms apart, each cancelling the one before:
                         every message's events in order, the last one ends
    events.py long N     a message of N characters begins and is cancelled

Reaches the server through SPEECHD_ADDRESS; exits 1 with the reason when a
check fails.
"""
import sys
import threading
import time

import speechd

CB = speechd.CallbackType
EVENTS = (CB.BEGIN, CB.END, CB.CANCEL, CB.PAUSE, CB.RESUME, CB.INDEX_MARK)


class Client:
    def __init__(self):
        self.client = speechd.SSIPClient("textalk-test")
        self.client.set_output_module("textalk")
        self.lock = threading.Lock()
        self.events = []  # (message number, event, mark)
        self.done = threading.Condition(self.lock)

    def say(self, n, text, ssml=False):
        def callback(kind, index_mark=None):
            with self.lock:
                self.events.append((n, kind, index_mark))
                self.done.notify_all()
        self.client.set_data_mode(speechd.DataMode.SSML if ssml else speechd.DataMode.TEXT)
        self.client.speak(text, callback=callback, event_types=EVENTS)

    def wait_for(self, test, limit):
        end = time.monotonic() + limit
        with self.lock:
            while not test(self.events):
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.done.wait(left)
        return True

    def close(self):
        self.client.close()


def fail(reason):
    print("FAIL: " + reason)
    sys.exit(1)


def ended(events, n):
    return any(m == n and kind in (CB.END, CB.CANCEL) for m, kind, _ in events)


def marks():
    c = Client()
    names = ["m%d" % i for i in range(4)]
    c.say(0, "<speak>" + "".join('<mark name="%s"/>Part %d of the text. ' % (name, i)
                                 for i, name in enumerate(names)) + "</speak>", ssml=True)
    if not c.wait_for(lambda e: ended(e, 0), 30):
        fail("the message did not end")
    time.sleep(0.3)
    got = [(kind, mark) for _, kind, mark in c.events]
    want = [(CB.BEGIN, None)] + [(CB.INDEX_MARK, name) for name in names] + [(CB.END, None)]
    if got != want:
        fail("events %s, not %s" % (got, want))
    print("marks in order: %s" % " ".join(names))
    c.close()


def burst(count, gap_ms):
    c = Client()
    for n in range(count):
        c.client.cancel()  # as a screen reader does at each key
        c.say(n, "Message number %d of the burst." % n)
        time.sleep(gap_ms / 1000)
    if not c.wait_for(lambda e: ended(e, count - 1), 30):
        fail("the last message did not end")
    time.sleep(0.3)
    for n in range(count):
        kinds = [kind for m, kind, _ in c.events if m == n]
        # Cancelled before it began, or begun and then ended or cancelled.
        if kinds not in ([CB.CANCEL], [CB.BEGIN, CB.CANCEL], [CB.BEGIN, CB.END]):
            fail("message %d had the events %s" % (n, kinds))
    last = [kind for m, kind, _ in c.events if m == count - 1]
    if last != [CB.BEGIN, CB.END]:
        fail("the last message had the events %s" % last)
    spoken = sum(1 for _, kind, _ in c.events if kind == CB.BEGIN)
    print("%d messages %d ms apart: %d begun, every one in order, the last spoken to its end"
          % (count, gap_ms, spoken))
    c.close()


def long_message(length):
    c = Client()
    sentence = "The quick brown fox jumps over the lazy dog, again and again. "
    text = (sentence * (length // len(sentence) + 1))[:length]
    c.say(0, text)
    if not c.wait_for(lambda e: any(kind == CB.BEGIN for _, kind, _ in e), 10):
        fail("the long message did not begin")
    time.sleep(2)
    if ended(c.events, 0):
        fail("the long message ended after two seconds")
    c.client.cancel()
    if not c.wait_for(lambda e: ended(e, 0), 5):
        fail("the long message was not cancelled")
    print("%d characters: begun, still speaking after 2 s, cancelled" % length)
    c.close()


def main():
    mode = sys.argv[1]
    if mode == "marks":
        marks()
    elif mode == "burst":
        burst(int(sys.argv[2]), int(sys.argv[3]))
    elif mode == "long":
        long_message(int(sys.argv[2]))
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
