"""Read and write chunked LZW containers (.LZW files that begin with "RS").

compress() and restore() convert bytes in memory; open() and LZWFile read
and write a container as a binary file of its source's bytes, as gzip.open()
does; compress_file(), restore_file(), test_file() and list_file() work on
files by path as the command line does, with the same outputs.

Every call gives the same bytes as the command line. Failures raise
lzwconv.Error, an OSError with the system's reason (.errno, .strerror,
.filename) and the converter's own (.code, one of the constants below,
.kind, its name, and .message, "Wrong file format", ...); "Out of memory"
raises OutOfMemoryError, which is also a MemoryError, and an argument out of
range (threads past 64) ValueError. The calls release the interpreter's
lock while they work.
"""
import os
import typing

from . import _lzwconv
from ._error import Error, OutOfMemoryError
from ._file import LZWFile, open
from ._lzwconv import (
    CONTAINER_NOT_FOUND,
    CONTAINER_TOO_LARGE,
    CREATE_CONTAINER,
    CREATE_DESTINATION,
    DECOMPRESS,
    OTHER,
    OUT_OF_MEMORY,
    READ_CONTAINER,
    READ_SOURCE,
    SOURCE_NOT_FOUND,
    SOURCE_TOO_LARGE,
    WRITE_CONTAINER,
    WRITE_DESTINATION,
    WRONG_FORMAT,
)

__version__ = _lzwconv.__version__

__all__ = [
    "Error", "OutOfMemoryError", "LZWFile", "open", "compress", "restore", "compress_file",
    "restore_file", "test_file", "list_file",
    "OUT_OF_MEMORY", "SOURCE_NOT_FOUND", "CREATE_CONTAINER", "WRITE_CONTAINER", "READ_SOURCE",
    "SOURCE_TOO_LARGE", "CONTAINER_TOO_LARGE", "CONTAINER_NOT_FOUND", "READ_CONTAINER",
    "WRONG_FORMAT", "CREATE_DESTINATION", "WRITE_DESTINATION", "DECOMPRESS", "OTHER",
]

try:
    from collections.abc import Buffer as _Buffer  # Python 3.12 on
except ImportError:
    _Buffer = typing.Union[bytes, bytearray, memoryview]
_Path = typing.Union[str, bytes, os.PathLike]


def compress(data: _Buffer, *, threads: int = 0) -> bytes:
    """The whole container for the bytes of data (bytes, bytearray, memoryview
    or any other contiguous buffer), byte for byte what the command line
    writes for a file that holds them.

    threads: encoding threads, 0 to 64 (0: one per processor the process may
    run on, as the data needs); any count gives the same bytes. The container
    is built in one bytes object, grown as needed.
    """
    return _lzwconv.compress(data, threads)


def restore(container: _Buffer, *, threads: int = 0, max_size: int = 0) -> bytes:
    """The bytes that the container (any contiguous buffer) holds.

    threads: decoding threads, 0 to 64 (0: one per processor the process may
    run on, as the container needs). max_size: the most bytes to restore, 0
    for no limit; past it, Error("Error writing destination file"). Set one
    for containers from elsewhere: a container can restore to hundreds of
    times its size. The bytes are restored into one bytes object allocated
    at the size that the container's table gives.
    """
    return _lzwconv.restore(container, threads, max_size)


def compress_file(path: _Path, *, threads: int = 0) -> None:
    """Compresses the file at path into path + ".LZW" (report.txt gives
    report.txt.LZW), as the command line does with -f: the container is
    written under a temporary name in the same folder and renamed over its
    name once it is whole, replacing a file or link of that name (never
    writing through it), with the source's permission bits, owner and times.
    After a failure nothing under the output's name has changed.
    """
    name = os.fspath(path)
    output = name + (b".LZW" if isinstance(name, bytes) else ".LZW")
    _lzwconv.compress_file(os.fsencode(name), threads, name, output)


def restore_file(path: _Path, *, threads: int = 0) -> None:
    """Restores the container at path into path up to its last "."
    (report.txt.LZW gives report.txt, archive.lzw gives archive), as the
    command line does with -f: written under a temporary name in the same
    folder and renamed over its name once whole, replacing a file or link of
    that name (never writing through it), with the container's permission
    bits, owner and times. After a failure nothing under the output's name
    has changed.
    """
    name = os.fspath(path)
    dot = name.rfind(b"." if isinstance(name, bytes) else ".")
    _lzwconv.restore_file(os.fsencode(name), threads, name, name[:dot] if dot >= 0 else None)


def test_file(path: _Path, *, threads: int = 0) -> None:
    """Decodes and checks every chunk of the container at path against its
    table, writing nothing (the command line's -t)."""
    _lzwconv.test_file(os.fsencode(path), threads, os.fspath(path))


def list_file(path: _Path) -> typing.Dict[str, int]:
    """What the header and table of the container at path say (the command
    line's -l): {'chunks': ..., 'source_size': ..., 'container_size': ...},
    the chunk count, the source size that the header records, and the
    container's own size."""
    return _lzwconv.list_file(os.fsencode(path), os.fspath(path))
