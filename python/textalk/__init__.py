"""textalk for Python: English text into phoneme strings and speech.

    >>> import textalk
    >>> textalk.phonemes("Hello world.\\nBye")
    'HHEHlOW wERld pIYrIYAAd \\nbAYIY '
    >>> textalk.phonemes(["“Café”", "naïve"])
    ['dAHbl kwOWt kEYf dAHbl kwOWt ', 'nEYv ']
    >>> samples, rate = textalk.render("Hello")

A `str` is read as UTF-8 and folded to ASCII ("Café" as "Cafe"), `bytes` as
the program reads its input file; an iterable of them gives a list, one
result for each. The calls go through ctypes to libtextalk. The module's
functions use a handle per thread, so threads translate at once; a
`Textalk` object holds settings of its own and serves one call at a time
(threads sharing one wait for each other).
"""

from __future__ import annotations

import array
import ctypes
import json
import re
import threading
from typing import Any, Callable, Iterable, List, Optional, Tuple, TypeVar, Union, overload

from ._loader import load as _load_library
from ._version import __version__

__all__ = ["Error", "Textalk", "phonemes", "translate", "render", "speak", "version", "__version__"]

Text = Union[str, bytes, bytearray, memoryview]
"""One text: str (UTF-8, folded unless input says otherwise) or bytes."""
Record = Union[dict, Tuple[int, str, str], Tuple[str, str]]
"""A record: a dict per line ("jsonl"), a (line, token, phones) tuple ("tsv"),
a (word, phones) tuple per distinct word ("lexicon")."""
Phonemes = Union[str, List[Record]]
Samples = Tuple["array.array[int]", int]

_TEXT_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)
_SAMPLES_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_size_t)


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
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


_lib = _declare(_load_library())


class Error(Exception):
    """A call of the library failed; `status` is its code."""

    def __init__(self, status: int, message: str) -> None:
        super().__init__(message)
        self.status = status


def _check(status: int) -> None:
    if status != 0:
        raise Error(status, _lib.textalk_strerror(status).decode())


_BYTES = (bytes, bytearray, memoryview)
_TEXTS = (str,) + _BYTES


def _refuse(value: object) -> TypeError:
    return TypeError("textalk: a text is str or bytes, or an iterable of them, not "
                     + type(value).__name__)


def _bytes(text: Text) -> bytes:
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    if isinstance(text, _BYTES):
        return bytes(text)
    raise _refuse(text)


R = TypeVar("R")


def _each(texts: Text | Iterable[Text], one: Callable[[Text], R]) -> R | list[R]:
    """one(text) for a text; a list of one(item) for an iterable of texts."""
    if isinstance(texts, _TEXTS):
        return one(texts)
    try:
        items = list(texts)
    except TypeError:
        raise _refuse(texts) from None
    # every item is checked before the first is said
    for item in items:
        if not isinstance(item, _TEXTS):
            raise _refuse(item)
    return [one(item) for item in items]


_TSV_ESCAPE = re.compile(r"\\(.)")
_TSV_BYTE = {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}


def _tsv_field(field: str) -> str:
    return _TSV_ESCAPE.sub(lambda m: _TSV_BYTE.get(m.group(1), m.group(0)), field)


def _tsv_record(line: str) -> tuple[int, str, str]:
    number, token, phones = line.split("\t")
    return int(number), _tsv_field(token), _tsv_field(phones)


def _records(out: str, format: str) -> Phonemes:
    # Records end at "\n" alone: the other line ends of str.splitlines
    # (U+2028, U+0085, \x1c, ...) are text inside a record.
    if format not in ("jsonl", "tsv", "lexicon"):
        return out
    lines = out.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if format == "jsonl":
        return [json.loads(line) for line in lines]
    if format == "lexicon":
        return [tuple(line.split("\t")) for line in lines]
    return [_tsv_record(line) for line in lines]


def version() -> str:
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.textalk_version().decode()


class Textalk:
    """A handle with settings of its own: voice (a folder of sample files),
    device (part of a sound device's name), speech ("samples", "smooth" or
    "diphone"), notation, format, punctuation, input ("bytes" or "utf8";
    unset, a str is read as "utf8" and bytes as "bytes") and lexicon (a
    CMUdict file whose words are said from it), and for the speech rate
    (words a minute, 80 to 450), pitch (percent of the voice's, 50 to
    200) and volume (percent, 0 to 100). One call runs at a time on a handle:
    threads sharing one wait for each other."""

    def __init__(self, **settings: object) -> None:
        self._lock = threading.Lock()
        self._format = "text"
        self._input: Optional[str] = None  # as set; None: by the text's type
        self._input_now = "bytes"  # what the library's handle holds
        self._handle = ctypes.c_void_p()
        _check(_lib.textalk_new(ctypes.byref(self._handle)))
        for name, value in settings.items():
            if value is not None:
                self.set(name, value)

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            _lib.textalk_free(handle)
            self._handle = None

    def set(self, setting: str, value: object) -> None:
        with self._lock:
            self._set(setting, str(value))
            if setting == "format":
                self._format = str(value)
            elif setting == "input":
                self._input = str(value)

    def _set(self, setting: str, value: str) -> None:
        _check(_lib.textalk_set(self._handle, setting.encode(), value.encode()))
        if setting == "input":
            self._input_now = value

    def _prepare(self, text: Text, input: Optional[str]) -> bytes:
        """The text's bytes, with the handle's input mode set for it; under
        the lock."""
        data = _bytes(text)
        mode = input or self._input or ("utf8" if isinstance(text, str) else "bytes")
        if mode != self._input_now:
            self._set("input", mode)
        return data

    def _translate(self, text: Text, input: Optional[str] = None) -> tuple[bytes, str]:
        pieces: list[bytes] = []

        def take(_user: object, chunk: Any, length: int) -> int:
            pieces.append(ctypes.string_at(chunk, length))
            return 0

        with self._lock:
            data = self._prepare(text, input)
            _check(_lib.textalk_translate(self._handle, data, len(data), _TEXT_FN(take), None))
            format = self._format
        return b"".join(pieces), format

    @overload
    def translate(self, text: Text, input: Optional[str] = None) -> bytes: ...
    @overload
    def translate(self, text: Iterable[Text], input: Optional[str] = None) -> list[bytes]: ...

    def translate(self, text: Text | Iterable[Text], input: Optional[str] = None) -> bytes | list[bytes]:
        """What `textalk -v` writes for the text, as bytes (a list of them
        for an iterable of texts)."""
        return _each(text, lambda t: self._translate(t, input)[0])

    @overload
    def phonemes(self, text: Text, input: Optional[str] = None) -> Phonemes: ...
    @overload
    def phonemes(self, text: Iterable[Text], input: Optional[str] = None) -> list[Phonemes]: ...

    def phonemes(self, text: Text | Iterable[Text], input: Optional[str] = None) -> Phonemes | list[Phonemes]:
        """The phonemes of the text as a str, a line of phoneme strings for
        each line (format "text"); or its records: a dict per line
        ("jsonl"), a (line number, token, phones) tuple per token ("tsv"),
        a (word, phones) tuple per distinct word ("lexicon").
        For an iterable of texts, a list of those, one for each."""

        def one(t: Text) -> Phonemes:
            out, format = self._translate(t, input)
            return _records(out.decode("utf-8", "surrogateescape"), format)

        return _each(text, one)

    def _render(self, text: Text) -> Samples:
        samples = array.array("h")

        def take(_user: object, chunk: Any, count: int) -> int:
            samples.frombytes(ctypes.string_at(chunk, count * 2))
            return 0

        with self._lock:
            data = self._prepare(text, None)
            _check(_lib.textalk_render(self._handle, data, len(data), _SAMPLES_FN(take), None))
            rate = _lib.textalk_sample_rate(self._handle)
        return samples, rate

    @overload
    def render(self, text: Text) -> Samples: ...
    @overload
    def render(self, text: Iterable[Text]) -> list[Samples]: ...

    def render(self, text: Text | Iterable[Text]) -> Samples | list[Samples]:
        """The speech of the text: (samples, rate), the samples an
        array.array of signed 16-bit integers (a list of those for an
        iterable of texts)."""
        return _each(text, self._render)

    def _speak(self, text: Text) -> None:
        with self._lock:
            data = self._prepare(text, None)
            _check(_lib.textalk_speak(self._handle, data, len(data)))

    def speak(self, text: Text | Iterable[Text]) -> None:
        """Speaks the text (or each text in turn) on the sound device and
        returns once it is heard."""
        _each(text, self._speak)


_local = threading.local()


def _default() -> Textalk:
    handle = getattr(_local, "handle", None)
    if handle is None:
        handle = _local.handle = Textalk()
    return handle


def _with(notation: str, format: str) -> Textalk:
    handle = _default()
    handle.set("notation", notation)
    handle.set("format", format)
    return handle


@overload
def phonemes(text: Text, notation: str = ..., format: str = ..., input: Optional[str] = ...) -> Phonemes: ...
@overload
def phonemes(text: Iterable[Text], notation: str = ..., format: str = ...,
             input: Optional[str] = ...) -> list[Phonemes]: ...


def phonemes(text: Text | Iterable[Text], notation: str = "codes", format: str = "text",
             input: Optional[str] = None) -> Phonemes | list[Phonemes]:
    """The phonemes of the text in a notation ("codes", "arpabet", "ipa",
    "xsampa"): a str with a line of phoneme strings for each line; with
    format "jsonl" a dict per line, with "tsv" a (line, token, phones) tuple
    per token, with "lexicon" a (word, phones) tuple per distinct word. A list of those for an iterable of texts. A str is folded to
    ASCII first (“Café” as "Cafe"), bytes are not; input "bytes" or "utf8"
    says which for both."""
    return _with(notation, format).phonemes(text, input)


@overload
def translate(text: Text, notation: str = ..., format: str = ..., input: Optional[str] = ...) -> bytes: ...
@overload
def translate(text: Iterable[Text], notation: str = ..., format: str = ...,
              input: Optional[str] = ...) -> list[bytes]: ...


def translate(text: Text | Iterable[Text], notation: str = "codes", format: str = "text",
              input: Optional[str] = None) -> bytes | list[bytes]:
    """What `textalk -v` writes for the text, as bytes."""
    return _with(notation, format).translate(text, input)


@overload
def render(text: Text, speech: str = ..., voice: Optional[str] = ...) -> Samples: ...
@overload
def render(text: Iterable[Text], speech: str = ..., voice: Optional[str] = ...) -> list[Samples]: ...


def render(text: Text | Iterable[Text], speech: str = "samples",
           voice: Optional[str] = None) -> Samples | list[Samples]:
    """(samples, rate): the speech of the text, without a sound device, with
    the samples, smooth speech or diphone speech."""
    if voice is not None:
        return Textalk(voice=voice, speech=speech).render(text)
    handle = _default()
    handle.set("speech", speech)
    return handle.render(text)


def speak(text: Text | Iterable[Text], speech: str = "samples", device: Optional[str] = None,
          voice: Optional[str] = None) -> None:
    """Speaks the text on the sound device."""
    if device is not None or voice is not None:
        return Textalk(device=device, voice=voice, speech=speech).speak(text)
    handle = _default()
    handle.set("speech", speech)
    return handle.speak(text)
