#!/usr/bin/env python3
"""The web page in headless Chromium against the program: for every line of
a set, the phoneme output the page gets is the program's byte for byte, and
the samples it renders, and plays through Web Audio, in both voice modes,
are those of the program's WAV recording; text typed into the page is
folded as the program's TEXTALK_INPUT=utf8 folds it (the cases of
fold_cases.txt), and a lexicon typed in is the program's lexicon file.

    browser_test.py MODULE.js TEXTALK VOICE_DIR

The page and the module are served from a loopback server of the test's
own. Chromium is found on PATH, or named by TEXTALK_CHROMIUM.
"""

import array
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import wave

LINES = [
    "Hello world.",
    "Dr. Smith paid $3.50 for the 21st book, and $1,000,000 for 2147483648 more.",
    "Mr. and Mrs. Jones, PhD. U.S. x-ray well-known MP3 A4 don't 'quoted'",
    "#@!? (a) [b] {c} ~`^ <>=+*/\\| 100%",
    "Caf\u00e9 na\u00efve \u00fcber \u2014 \u201cquoted\u201d \u20ac5",
    "12.5 and 0.07 and 007 and 3rd 11st 12th 102nd",
    "tab\tseparated\tand  two  blanks  ",
    "x" * 300,
]

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "..", "web", "index.html")
with open(os.path.join(HERE, "fold_cases.txt"), encoding="utf-8", newline="\n") as cases:
    FOLDED = [line for line in cases.read().split("\n") if line]
LEXICON = {
    "text": ";;; words\nhello HH AH0 L OW1\nDOCTOR D AA1 K\nCAFE K AH0 F EY1\n",
    "line": "Hello, Dr. doctor caf\u00e9 world",
    "malformed": "GOOD G UH1 D\nBAD B XX1 D\n",
}


def chromium():
    found = os.environ.get("TEXTALK_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        sys.exit("browser_test: no chromium on PATH; set TEXTALK_CHROMIUM")
    return found


def browser_flags(profile):
    flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    # Chromium's sandbox refuses to run as root; anyone else keeps it.
    if os.getuid() == 0:
        flags.append("--no-sandbox")
    return flags


class Site(http.server.SimpleHTTPRequestHandler):
    """The page's files, and /result, where the page posts what it got."""

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(204)
        self.end_headers()
        if self.path == "/result":
            self.server.result = body
            self.server.posted.set()

    def log_message(self, *args):
        pass


def page_results(module):
    with tempfile.TemporaryDirectory() as site, tempfile.TemporaryDirectory() as profile:
        shutil.copy(PAGE, os.path.join(site, "index.html"))
        shutil.copy(module, os.path.join(site, "textalk.js"))
        with open(os.path.join(site, "cases.json"), "w", encoding="utf-8") as f:
            json.dump({"lines": LINES, "folded": FOLDED, "lexicon": LEXICON}, f)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Site, directory=site))
        server.posted = threading.Event()
        server.result = None
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/index.html?test=cases.json" % server.server_port
        browser = subprocess.Popen([chromium(), *browser_flags(profile), url], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        try:
            posted = server.posted.wait(timeout=180)
        finally:
            os.killpg(browser.pid, signal.SIGTERM)
            try:
                _, errors = browser.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(browser.pid, signal.SIGKILL)
                _, errors = browser.communicate()
            server.shutdown()
            server.server_close()
    if not posted:
        sys.exit("browser_test: the page posted no result\n" + errors.decode(errors="replace")[-2000:])
    result = json.loads(server.result)
    if "error" in result:
        sys.exit("browser_test: the page failed: " + result["error"])
    return result


def program(binary, voice, line, speech, settings=None):
    """The program's phoneme output and WAV recording of `line`, with the
    TEXTALK_* variables of `settings`."""
    with tempfile.TemporaryDirectory() as work:
        source, target, wav = (os.path.join(work, n) for n in ("in", "out", "out.wav"))
        with open(source, "wb") as f:
            f.write(line.encode("utf-8") + b"\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("TEXTALK_")}
        env.update(settings or {})
        subprocess.run([binary, "-v", source, target], env={**env, "TEXTALK_DEVICE": "none"},
                       check=True, stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            phonemes = f.read()
        subprocess.run([binary, source, target],
                       env={**env, "TEXTALK_WAV": wav, "TEXTALK_VOICE": voice, "TEXTALK_SPEECH": speech},
                       check=True, stdout=subprocess.DEVNULL)
        with wave.open(wav, "rb") as w:
            samples = array.array("h", w.readframes(w.getnframes()))
            rate = w.getframerate()
    return phonemes, list(samples), rate


def typed_checks(binary, voice, got):
    """What the page showed for text and a lexicon typed into it."""
    utf8 = {"TEXTALK_INPUT": "utf8"}
    checks = []
    if [f["line"] for f in got["folded"]] != FOLDED:
        sys.exit("browser_test: the page typed other lines than fold_cases.txt's")
    for folded in got["folded"]:
        phonemes, samples, _ = program(binary, voice, folded["line"], "samples", utf8)
        # (the page's text has no newline of its own)
        checks.append(("folded phonemes of %r" % folded["line"], folded["phonemes"] + "\n" == phonemes.decode()))
        checks.append(("folded samples of %r" % folded["line"], folded["samples"] == samples))
    lexicon = got["lexicon"]
    with tempfile.TemporaryDirectory() as work:
        words = os.path.join(work, "words.dict")
        with open(words, "w", encoding="utf-8") as f:
            f.write(LEXICON["text"])
        said, _, _ = program(binary, voice, LEXICON["line"], "samples", {**utf8, "TEXTALK_LEXICON": words})
    plain, _, _ = program(binary, voice, LEXICON["line"], "samples", utf8)
    checks += [("phonemes with the lexicon", lexicon["phonemes"] + "\n" == said.decode() != plain.decode()),
               ("the malformed lexicon's line told", "malformed: line 2: " in lexicon["malformed"]),
               ("the lexicon kept", lexicon["kept"] == lexicon["phonemes"]),
               ("no lexicon", lexicon["none"] + "\n" == plain.decode())]
    return checks


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    module, binary, voice = argv[1:]
    got = page_results(module)
    if got["rate"] != 9000 or len(got["results"]) != 2 * len(LINES):
        sys.exit("browser_test: rate %s, %d results for %d lines" % (got["rate"], len(got["results"]), len(LINES)))
    passed = failed = 0
    for line, result in zip(LINES + LINES, got["results"]):
        if result["line"] != line:
            sys.exit("browser_test: the page read %r for %r" % (result["line"], line))
        phonemes, samples, rate = program(binary, voice, line, result["speech"])
        checks = [("rate", result["rate"] == rate),
                  ("phonemes", bytes(result["phonemes"]) == phonemes),
                  ("samples", result["samples"] == samples),
                  ("played", result["played"] == samples)]
        for what, ok in checks:
            if ok:
                passed += 1
            else:
                failed += 1
                print("FAIL %s of %r (%s)" % (what, line[:40], result["speech"]))
    for what, ok in typed_checks(binary, voice, got):
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL " + what)
    print("web page, textalk %s in %s: %d lines, %d folded" % (got["version"], os.path.basename(chromium()), len(LINES),
                                                              len(FOLDED)))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
