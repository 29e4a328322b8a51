"""Finds and loads libtextalk.

In order: the file (or folder) TEXTALK_LIBRARY names, and nothing else when
it is set; the library of the prefix this package was installed into by
`cmake --install`; the library by its soname, as the loader finds it
(LD_LIBRARY_PATH, the ldconfig cache, the system's folders); the library
folders of this Python's prefixes and of /usr/local.
"""

from __future__ import annotations

import ctypes
import os
import sys
import sysconfig
from typing import Iterator

from ._version import __version__

SONAME = "libtextalk.so." + __version__.split(".")[0]


def _prefix_library() -> str | None:
    try:
        from . import _prefix  # type: ignore[attr-defined]
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _prefix.LIBRARY))


def _candidates() -> Iterator[tuple[str, str]]:
    """(where it was looked for, what is given to the loader)"""
    setting = os.environ.get("TEXTALK_LIBRARY")
    if setting:
        path = os.path.join(setting, SONAME) if os.path.isdir(setting) else setting
        yield "TEXTALK_LIBRARY", path
        return
    installed = _prefix_library()
    if installed:
        yield "the package's prefix", installed
    yield "the loader's path (LD_LIBRARY_PATH, the ldconfig cache)", SONAME
    multiarch = sysconfig.get_config_var("MULTIARCH")
    folders = ["lib"] + (["lib/" + multiarch] if multiarch else [])
    for prefix in dict.fromkeys([sys.prefix, sys.base_prefix, "/usr/local"]):
        for folder in folders:
            yield prefix, os.path.join(prefix, folder, SONAME)


def load() -> ctypes.CDLL:
    """The library, or an ImportError that names every place looked in."""
    tried = []
    for where, path in _candidates():
        if os.sep in path and not os.path.exists(path):
            tried.append(f"{path}, from {where}: no such file")
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{path}, from {where}: {error}")
    raise ImportError(
        f"textalk: cannot load {SONAME}; looked for it in:\n  " + "\n  ".join(tried)
        + "\nInstall the library where the loader finds it (then run ldconfig), "
        "or set TEXTALK_LIBRARY to its path.",
        name="textalk")
