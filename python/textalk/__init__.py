"""textalk for Python: English text into phoneme strings and speech.

    >>> import textalk
    >>> textalk.phonemes("Hello world.\\nBye")
    ['HHEHlOW wERld pIYrIYAAd ', 'bAYIY ']
    >>> samples, rate = textalk.render("Hello")

The calls go through ctypes to libtextalk. Every thread gets a handle of its
own, so threads translate at once; a `Textalk` object holds settings of its
own and is used by one thread at a time.
"""

import array
import ctypes
import json
import threading

from . import _library

__all__ = ["Error", "Textalk", "phonemes", "translate", "render", "speak", "version"]


class Error(Exception):
    """A call of the library failed; `status` is its code."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def _load():
    lib = ctypes.CDLL(_library.path())
    handle = ctypes.c_void_p
    size = ctypes.c_size_t
    lib.textalk_version.restype = ctypes.c_char_p
    lib.textalk_version.argtypes = []
    lib.textalk_strerror.restype = ctypes.c_char_p
    lib.textalk_strerror.argtypes = [ctypes.c_int]
    lib.textalk_new.argtypes = [ctypes.POINTER(handle)]
    lib.textalk_free.restype = None
    lib.textalk_free.argtypes = [handle]
    lib.textalk_set.argtypes = [handle, ctypes.c_char_p, ctypes.c_char_p]
    lib.textalk_translate.argtypes = [handle, ctypes.c_char_p, size, _TEXT_FN, ctypes.c_void_p]
    lib.textalk_render.argtypes = [handle, ctypes.c_char_p, size, _SAMPLES_FN, ctypes.c_void_p]
    lib.textalk_sample_rate.restype = ctypes.c_uint
    lib.textalk_sample_rate.argtypes = [handle]
    lib.textalk_speak.argtypes = [handle, ctypes.c_char_p, size]
    return lib


_TEXT_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)
_SAMPLES_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_size_t)
_lib = _load()


def _check(status):
    if status != 0:
        raise Error(status, _lib.textalk_strerror(status).decode())


def _bytes(text):
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    return bytes(text)


def _tsv_record(line):
    number, token, phones = line.split("\t")
    return int(number), token, phones


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.textalk_version().decode()


class Textalk:
    """A handle with settings of its own: voice (a folder of sample files),
    device (part of a sound device's name), speech ("samples" or "smooth"),
    notation, format, punctuation, input ("bytes" or "utf8") and lexicon (a
    CMUdict file whose words are said from it)."""

    def __init__(self, **settings):
        self._format = "text"
        self._handle = ctypes.c_void_p()
        _check(_lib.textalk_new(ctypes.byref(self._handle)))
        for name, value in settings.items():
            if value is not None:
                self.set(name, value)

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _lib.textalk_free(handle)
            self._handle = None

    def set(self, setting, value):
        _check(_lib.textalk_set(self._handle, setting.encode(), str(value).encode()))
        if setting == "format":
            self._format = str(value)

    def translate(self, text):
        """What `textalk -v` writes for the text, as bytes."""
        data = _bytes(text)
        pieces = []

        def take(_user, chunk, length):
            pieces.append(ctypes.string_at(chunk, length))
            return 0

        _check(_lib.textalk_translate(self._handle, data, len(data), _TEXT_FN(take), None))
        return b"".join(pieces)

    def phonemes(self, text):
        """The phoneme strings of each line of the text, one string per line
        (format "text"); or the records: a dict per line ("jsonl"), a tuple
        (line number, token, phones) per token ("tsv")."""
        data = _bytes(text)
        if not data:
            return []
        out = self.translate(data).decode("utf-8", "surrogateescape")
        if self._format == "jsonl":
            return [json.loads(line) for line in out.splitlines()]
        if self._format == "tsv":
            return [_tsv_record(line) for line in out.splitlines()]
        lines = out.split("\n")
        if data.endswith(b"\n"):
            lines.pop()
        return lines

    def render(self, text):
        """The speech of the text: (samples, rate), the samples an
        array.array of signed 16-bit integers."""
        data = _bytes(text)
        samples = array.array("h")

        def take(_user, chunk, count):
            samples.frombytes(ctypes.string_at(chunk, count * 2))
            return 0

        _check(_lib.textalk_render(self._handle, data, len(data), _SAMPLES_FN(take), None))
        return samples, _lib.textalk_sample_rate(self._handle)

    def speak(self, text):
        """Speaks the text on the sound device and returns once it is heard."""
        data = _bytes(text)
        _check(_lib.textalk_speak(self._handle, data, len(data)))


_local = threading.local()


def _default():
    handle = getattr(_local, "handle", None)
    if handle is None:
        handle = _local.handle = Textalk()
    return handle


def _with(notation, format, input):
    handle = _default()
    handle.set("notation", notation)
    handle.set("format", format)
    handle.set("input", input)
    return handle


def phonemes(text, notation="codes", format="text", input="bytes"):
    """The phoneme strings of each line of the text in a notation ("codes",
    "arpabet", "ipa", "xsampa"): one string per line, or with format "jsonl"
    a dict per line, with "tsv" a (line, token, phones) tuple per token.
    With input "utf8" the text is folded to ASCII first (“Café” as "Cafe")."""
    return _with(notation, format, input).phonemes(text)


def translate(text, notation="codes", format="text", input="bytes"):
    """What `textalk -v` writes for the text, as bytes."""
    return _with(notation, format, input).translate(text)


def render(text, speech="samples", voice=None):
    """(samples, rate): the speech of the text, without a sound device, with
    the samples or with smooth speech."""
    if voice is not None:
        return Textalk(voice=voice, speech=speech).render(text)
    handle = _default()
    handle.set("speech", speech)
    return handle.render(text)


def speak(text, speech="samples", device=None, voice=None):
    """Speaks the text on the sound device."""
    if device is not None or voice is not None:
        return Textalk(device=device, voice=voice, speech=speech).speak(text)
    handle = _default()
    handle.set("speech", speech)
    return handle.speak(text)
