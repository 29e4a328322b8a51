"""The Dask example gives the bytes of one run of the program, on a corpus
of several pieces. The example starts its own cluster on 127.0.0.1 and
stops it."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = os.environ["TEXTALK_TEST_BINARY"]
EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "dask_corpus.py")


def corpus(path):
    """About 3 MB: prose, numbers, money, long lines, and no final newline."""
    prose = b"".join(open(p, "rb").read() for p in sorted(glob.glob("/usr/share/common-licenses/*"))
                     if os.path.isfile(p))
    extra = b"".join(b"Line %d costs $%d.%02d on the %dst day.\n" % (i, i * 7, i % 100, i % 31)
                     for i in range(20000))
    with open(path, "wb") as f:
        while f.tell() < 3_000_000:
            f.write(prose)
            f.write(extra)
            f.write(b"x" * 300000 + b"\n")
        f.write(b"the end, without a newline")


class DaskExample(unittest.TestCase):
    def test_same_bytes_as_one_run(self):
        with tempfile.TemporaryDirectory() as work:
            text = os.path.join(work, "corpus.txt")
            corpus(text)
            want = os.path.join(work, "want")
            env = {k: v for k, v in os.environ.items() if not k.startswith("TEXTALK_")}
            subprocess.run([BINARY, "-v", text, want], env={**env, "TEXTALK_DEVICE": "none"},
                           check=True, stdout=subprocess.DEVNULL)
            got = os.path.join(work, "got")
            subprocess.run([sys.executable, EXAMPLE, text, got, "3"], check=True, timeout=300)
            with open(want, "rb") as a, open(got, "rb") as b:
                self.assertTrue(a.read() == b.read(), "the cluster's output differs from the program's")


if __name__ == "__main__":
    unittest.main()
