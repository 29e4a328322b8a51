"""The Python module against the program: the same phonemes, line by line,
and the same samples as its WAV recording.

TEXTALK_TEST_BINARY names the program to compare with, TEXTALK_TEST_VOICE
its voice folder; the module is imported from PYTHONPATH.
"""

import array
import os
import subprocess
import tempfile
import threading
import unittest
import wave

import textalk

BINARY = os.environ["TEXTALK_TEST_BINARY"]
VOICE = os.environ["TEXTALK_TEST_VOICE"]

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
                rate = 16000 if env.get("TEXTALK_SPEECH") == "smooth" else 9000
                assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (rate, 2, 1)
                return array.array("h", w.readframes(w.getnframes()))
        return out


class Phonemes(unittest.TestCase):
    def test_the_programs_output_line_by_line(self):
        for name, text in TEXTS.items():
            with self.subTest(name):
                want = program(text, "-v", TEXTALK_DEVICE="none")
                self.assertEqual(textalk.translate(text), want)
                lines = textalk.phonemes(text)
                self.assertEqual(len(lines), len(text.splitlines()) if text else 0)
                self.assertEqual("\n".join(lines).encode() + (b"\n" if text.endswith(b"\n") else b""), want)

    def test_str_is_taken_as_utf8(self):
        self.assertEqual(textalk.phonemes("café"), textalk.phonemes("café".encode()))
        self.assertEqual(textalk.phonemes("Hello world.\nBye"), ["HHEHlOW wERld pIYrIYAAd ", "bAYIY "])

    def test_notations_and_records_as_the_program_writes_them(self):
        text = TEXTS["numbers and money"] + TEXTS["lines"]
        for notation in ("codes", "arpabet", "ipa", "xsampa"):
            for format in ("text", "jsonl", "tsv"):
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

    def test_unknown_notation_is_an_error(self):
        with self.assertRaises(textalk.Error) as caught:
            textalk.phonemes("hello", notation="runes")
        self.assertEqual(caught.exception.status, 3)
        self.assertIn("value", str(caught.exception))
        self.assertEqual(textalk.phonemes("hello"), ["HHEHlOW "])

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


class Render(unittest.TestCase):
    def test_the_programs_wav_recording(self):
        with tempfile.TemporaryDirectory() as work:
            wav = os.path.join(work, "out.wav")
            for speech in ("samples", "smooth"):
                for name, text in TEXTS.items():
                    with self.subTest(name, speech=speech):
                        samples, rate = textalk.render(text, speech=speech, voice=VOICE)
                        self.assertEqual(rate, 16000 if speech == "smooth" else 9000)
                        self.assertEqual(samples, program(text, TEXTALK_WAV=wav, TEXTALK_VOICE=VOICE,
                                                          TEXTALK_SPEECH=speech))

    def test_a_missing_voice_is_an_error(self):
        with tempfile.TemporaryDirectory() as empty:
            with self.assertRaises(textalk.Error) as caught:
                textalk.render("hello", voice=empty)
        self.assertEqual(caught.exception.status, 5)

    def test_speaking_on_no_device_is_an_error(self):
        with self.assertRaises(textalk.Error) as caught:
            textalk.speak("hello", device="no device has this name", voice=VOICE)
        self.assertEqual(caught.exception.status, 6)


if __name__ == "__main__":
    unittest.main()
