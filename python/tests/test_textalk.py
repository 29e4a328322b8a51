"""The Python module against the program: the same phonemes, line by line,
and the same samples as its WAV recording.

TEXTALK_TEST_BINARY names the program to compare with, TEXTALK_TEST_VOICE
its voice folder; the module is imported from PYTHONPATH.
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import wave

import textalk

BINARY = os.environ["TEXTALK_TEST_BINARY"]
VOICE = os.environ["TEXTALK_TEST_VOICE"]
# The diphone database where Debian's festvox-kallpc16k installs it.
DIPHONES = "/usr/share/festival/voices/english/kal_diphone/group/kallpc16k.group"

TEXTS = {
    "empty": b"",
    "lines": b"Hello world.\nThe cat sat on the mat.\n\nBye\n",
    "no final newline": b"it ends here",
    "numbers and money": b"Dr. Smith paid $3.50 for 21st and 2147483648 items.\n",
    "bytes": b"caf\xc3\xa9 \xff\x80 a\x00b\r\n",
}


def program(text, *args, **env):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in")
        target = os.path.join(work, "out")
        with open(source, "wb") as f:
            f.write(text)
        environ = {k: v for k, v in os.environ.items() if not k.startswith("TEXTALK_")}
        environ.update(env)
        subprocess.run([BINARY, *args, source, target], env=environ, check=True,
                       stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            out = f.read()
        wav = env.get("TEXTALK_WAV")
        if wav:
            with wave.open(wav, "rb") as w:
                rate = 9000 if env.get("TEXTALK_SPEECH", "samples") == "samples" else 16000
                assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (rate, 2, 1)
                return array.array("h", w.readframes(w.getnframes()))
        return out


class Phonemes(unittest.TestCase):
    def test_the_programs_output(self):
        for name, text in TEXTS.items():
            with self.subTest(name):
                want = program(text, "-v", TEXTALK_DEVICE="none")
                self.assertEqual(textalk.translate(text), want)
                self.assertEqual(textalk.phonemes(text), want.decode())

    def test_str_is_folded_and_bytes_are_not(self):
        text = "“Café” – naïve ½\n"
        folded = program(text.encode(), "-v", TEXTALK_DEVICE="none", TEXTALK_INPUT="utf8").decode()
        as_bytes = program(text.encode(), "-v", TEXTALK_DEVICE="none").decode()
        self.assertNotEqual(folded, as_bytes)
        handle = textalk.Textalk()
        for call in (textalk.phonemes, handle.phonemes):
            with self.subTest(call.__qualname__):
                self.assertEqual(call(text), folded)
                self.assertEqual(call(text.encode()), as_bytes)
                self.assertEqual(call(text, input="bytes"), as_bytes)
                self.assertEqual(call(text.encode(), input="utf8"), folded)
                self.assertEqual(call([text, text.encode()]), [folded, as_bytes])
        handle.set("input", "bytes")
        self.assertEqual(handle.phonemes(text), as_bytes)
        self.assertEqual(textalk.phonemes("Hello world.\nBye"), "HHEHlOW wERld pIYrIYAAd \nbAYIY ")

    def test_a_text_or_an_iterable_of_texts_in_the_same_shape_out(self):
        texts = ["Hello world.", "Dr. Smith\npaid $3.50.", "", b"caf\xc3\xa9", bytearray(b"Bye")]
        one_by_one = [textalk.phonemes(t) for t in texts]
        self.assertEqual(one_by_one[0], "HHEHlOW wERld pIYrIYAAd ")
        for shape in (list, tuple, iter, lambda ts: (t for t in ts)):
            with self.subTest(shape):
                self.assertEqual(textalk.phonemes(shape(texts)), one_by_one)
        self.assertEqual(textalk.phonemes([]), [])
        self.assertEqual(textalk.translate(texts[:2]), [textalk.translate(t) for t in texts[:2]])
        records = textalk.phonemes(["Hello 42", "Bye"], notation="arpabet", format="tsv")
        self.assertEqual([[r[:2] for r in rs] for rs in records], [[(1, "Hello"), (1, "42")], [(1, "Bye")]])
        samples = textalk.render(["Hello", "Bye"], voice=VOICE)
        self.assertEqual(samples, [textalk.render("Hello", voice=VOICE), textalk.render("Bye", voice=VOICE)])

    def test_anything_but_text_is_refused(self):
        handle = textalk.Textalk()
        for value in (5, 5.0, None, object(), [5], ["ok", 3], [["nested"]], (b"ok", None)):
            for call in (textalk.phonemes, textalk.translate, textalk.render, handle.phonemes,
                         handle.translate, handle.render, handle.speak):
                with self.subTest(value=value, call=call.__qualname__):
                    with self.assertRaises(TypeError) as caught:
                        call(value)
                    self.assertIn("str or bytes", str(caught.exception))

    def test_records_split_at_newlines_alone(self):
        # Inside a record, each of these ends a line for str.splitlines.
        others = ["\u2028", "\u2029", "\x85", "\x1c", "\x1d", "\x1e", "\x0b", "\x0c", "\r"]
        text = ("a" + "b ".join(others) + "c\nsecond line\n").encode()
        for format in ("jsonl", "tsv"):
            with self.subTest(format):
                want = program(text, "-v", TEXTALK_DEVICE="none", TEXTALK_FORMAT=format)
                records = textalk.phonemes(text, format=format)
                self.assertEqual(len(records), want.count(b"\n"))
                if format == "jsonl":
                    self.assertEqual([r["line"] for r in records], [1, 2])
                    self.assertEqual(records[0]["text"].encode("utf-8", "surrogateescape"), text.split(b"\n")[0])
                else:
                    self.assertEqual({r[0] for r in records}, {1, 2})

    def test_tsv_fields_are_unescaped(self):
        # The program writes a backslash in a field as two.
        records = textalk.phonemes(b"a\\b \\t\n", format="tsv")
        self.assertEqual([r[1] for r in records], ["a", "\\", "b", "\\", "t"])
        self.assertEqual(records[1], (1, "\\", "bAEkslAESH "))

    def test_notations_and_records_as_the_program_writes_them(self):
        text = TEXTS["numbers and money"] + TEXTS["lines"]
        for notation in ("codes", "arpabet", "ipa", "xsampa"):
            for format in ("text", "jsonl", "tsv", "lexicon"):
                with self.subTest(notation=notation, format=format):
                    want = program(text, "-v", TEXTALK_DEVICE="none", TEXTALK_PHONEMES=notation,
                                   TEXTALK_FORMAT=format)
                    self.assertEqual(textalk.translate(text, notation, format), want)
        utf8 = "“Café” – naïve ½\n".encode()
        for format in ("text", "jsonl"):
            with self.subTest(input="utf8", format=format):
                want = program(utf8, "-v", TEXTALK_DEVICE="none", TEXTALK_INPUT="utf8", TEXTALK_FORMAT=format)
                self.assertEqual(textalk.translate(utf8, format=format, input="utf8"), want)
        records = textalk.phonemes("Hello, world.\nBye", format="jsonl")
        self.assertEqual([r["line"] for r in records], [1, 2])
        self.assertEqual(records[0]["tokens"][0]["phones"], "HHEHlOW ")
        self.assertEqual(textalk.phonemes("Hello 42", notation="arpabet", format="tsv")[0][:2], (1, "Hello"))
        self.assertEqual(textalk.phonemes("Hello 42, hello music!", notation="ipa", format="lexicon"),
                         [("hello", "h ɛ l oʊ"), ("music", "m ju z ɪ k")])

    def test_unknown_notation_is_an_error(self):
        with self.assertRaises(textalk.Error) as caught:
            textalk.phonemes("hello", notation="runes")
        self.assertEqual(caught.exception.status, 3)
        self.assertIn("value", str(caught.exception))
        self.assertEqual(textalk.phonemes("hello"), "HHEHlOW ")

    def test_threads_give_what_one_thread_gives(self):
        texts = [t for t in TEXTS.values() if t] * 4
        want = [textalk.translate(t) for t in texts]
        got = [None] * len(texts)

        def work(i):
            got[i] = textalk.translate(texts[i])

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(texts))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(got, want)


class Handles(unittest.TestCase):
    def test_threads_sharing_a_handle_wait_for_each_other(self):
        shared = textalk.Textalk(notation="arpabet")
        texts = [TEXTS["numbers and money"] * 2000, TEXTS["lines"] * 3000] * 4
        want = [shared.translate(t) for t in texts]
        got = [None] * len(texts)
        failures = []

        def work(i):
            try:
                for _ in range(3):
                    got[i] = shared.translate(texts[i])
                    shared.set("punctuation", "all")
            except textalk.Error as error:
                failures.append(error)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(texts))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(got, want)


class Package(unittest.TestCase):
    def test_version_and_type_information(self):
        self.assertEqual(textalk.__version__, textalk.version())
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(textalk.__file__), "py.typed")))

    def test_the_library_is_found_or_named(self):
        library = textalk._lib._name
        with tempfile.TemporaryDirectory() as work:
            # the package as pip installs it: without the build's own path
            package = os.path.join(work, "textalk")
            os.mkdir(package)
            for name in ("__init__.py", "_loader.py", "_version.py"):
                shutil.copy(os.path.join(os.path.dirname(textalk.__file__), name), package)
            script = "import textalk; print(textalk.phonemes('Hello'))"
            environ = {k: v for k, v in os.environ.items()
                       if not k.startswith("TEXTALK_") and k != "LD_LIBRARY_PATH"}
            environ["PYTHONPATH"] = work
            found = {"TEXTALK_LIBRARY": library,
                     "TEXTALK_LIBRARY as a folder": os.path.dirname(library),
                     "LD_LIBRARY_PATH": os.path.dirname(library)}
            for name, value in found.items():
                with self.subTest(name):
                    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                         env={**environ, name.split()[0]: value}, cwd=work)
                    self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "HHEHlOW \n", ""))
            missing = os.path.join(work, "nowhere", "libtextalk.so.0")
            run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                 env={**environ, "TEXTALK_LIBRARY": missing}, cwd=work)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("ImportError: textalk: cannot load libtextalk.so.0", run.stderr)
            self.assertIn(missing + ", from TEXTALK_LIBRARY: no such file", run.stderr)
            run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                 env=environ, cwd=work)
            if run.returncode != 0:  # (unless this machine has the library installed)
                for looked in ("libtextalk.so.0, from the loader's path", "/usr/local/lib/libtextalk.so.0, from /usr/local",
                               "set TEXTALK_LIBRARY"):
                    self.assertIn(looked, run.stderr)


class Render(unittest.TestCase):
    def test_the_programs_wav_recording(self):
        with tempfile.TemporaryDirectory() as work:
            wav = os.path.join(work, "out.wav")
            speeches = ["samples", "smooth"] + (["diphone"] if os.path.exists(DIPHONES) else [])
            for speech in speeches:
                for name, text in TEXTS.items():
                    with self.subTest(name, speech=speech):
                        samples, rate = textalk.render(text, speech=speech, voice=VOICE)
                        self.assertEqual(rate, 9000 if speech == "samples" else 16000)
                        self.assertEqual(samples, program(text, TEXTALK_WAV=wav, TEXTALK_VOICE=VOICE,
                                                          TEXTALK_SPEECH=speech))

    def test_rate_pitch_and_volume_as_the_program_records_them(self):
        text = b"Hello there, my friend.\n"
        with tempfile.TemporaryDirectory() as work:
            wav = os.path.join(work, "out.wav")
            for speech in ("samples", "smooth"):
                with self.subTest(speech=speech):
                    handle = textalk.Textalk(voice=VOICE, speech=speech, rate=300, pitch=120, volume=50)
                    samples, _ = handle.render(text)
                    self.assertEqual(samples, program(text, TEXTALK_WAV=wav, TEXTALK_VOICE=VOICE,
                                                      TEXTALK_SPEECH=speech, TEXTALK_RATE="300",
                                                      TEXTALK_PITCH="120", TEXTALK_VOLUME="50"))
                    with self.assertRaises(textalk.Error) as caught:
                        handle.set("rate", 451)
                    self.assertEqual(caught.exception.status, 3)

    def test_a_missing_voice_is_an_error(self):
        with tempfile.TemporaryDirectory() as empty:
            with self.assertRaises(textalk.Error) as caught:
                textalk.render("hello", voice=empty)
        self.assertEqual(caught.exception.status, 5)

    def test_a_missing_diphone_database_is_an_error(self):
        # In a process of its own: the library reads TEXTALK_DIPHONES once.
        code = ("import textalk\n"
                "try:\n"
                "    textalk.render('hello', speech='diphone')\n"
                "except textalk.Error as e:\n"
                "    print(e.status, e)\n")
        env = dict(os.environ, TEXTALK_DIPHONES="/nonexistent/kallpc16k.group")
        out = subprocess.run([sys.executable, "-c", code], env=env, check=True,
                             capture_output=True, text=True).stdout
        self.assertTrue(out.startswith("11 "), out)
        self.assertIn("diphone database", out)

    def test_speaking_on_no_device_is_an_error(self):
        with self.assertRaises(textalk.Error) as caught:
            textalk.speak("hello", device="no device has this name", voice=VOICE)
        self.assertEqual(caught.exception.status, 6)


if __name__ == "__main__":
    unittest.main()
