"""LZWFile: a container read or written as a binary file of its source's
bytes, as gzip.GzipFile and bz2.BZ2File do for theirs."""
import builtins
import io
import os
import typing

from . import _lzwconv
from ._error import Error

_READ, _WRITE, _CLOSED = "read", "write", "closed"
_MODES = {"r": "rb", "rb": "rb", "w": "wb", "wb": "wb", "x": "xb", "xb": "xb"}
_BUFFER_SIZE = 128 * 1024
_File = typing.Union[str, bytes, os.PathLike, typing.BinaryIO]


class _RandomAccess(io.RawIOBase):
    """The restored bytes, read at any offset through a Reader."""

    def __init__(self, reader):
        super().__init__()
        self._reader = reader
        self._size = reader.size
        self._position = 0

    def readable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, b):
        n = self._reader.readinto(self._position, b)
        self._position += n
        return n

    def readall(self):
        # Allocated once, at the size that is left.
        data = self._reader.read(self._position, max(0, self._size - self._position))
        self._position += len(data)
        return data

    def seek(self, offset, whence=io.SEEK_SET):
        if whence == io.SEEK_SET:
            position = offset
        elif whence == io.SEEK_CUR:
            position = self._position + offset
        elif whence == io.SEEK_END:
            position = self._size + offset
        else:
            raise ValueError(f"invalid whence ({whence!r}, should be 0, 1 or 2)")
        if position < 0:
            raise ValueError(f"negative seek position {position}")
        self._position = position
        return position

    def tell(self):
        return self._position

    def close(self):
        self._reader.close()
        super().close()


class _Stream(io.RawIOBase):
    """The restored bytes, front to back, through a StreamReader."""

    def __init__(self, stream):
        super().__init__()
        self._stream = stream
        self._position = 0

    def readable(self):
        return True

    def readinto(self, b):
        n = self._stream.readinto(b)
        self._position += n
        return n

    def tell(self):
        return self._position

    def close(self):
        self._stream.close()
        super().close()


class LZWFile(io.BufferedIOBase):
    """A container read or written as a binary file of its source's bytes.

    LZWFile(file, mode="rb", *, threads=0)

    file is a path (str, bytes or os.PathLike), opened and closed by the
    LZWFile, or a binary file object, used from its current position and
    left open. mode is "rb" (or "r") to read the restored bytes, "wb" ("w")
    to write a new container, created or truncated as open() does, or "xb"
    ("x"), which fails if the file exists. Appending ("ab") and text modes
    are not supported: open the container with io.TextIOWrapper over an
    LZWFile for text.

    Reading, from a file that can seek: through the chunk table, so that
    seek() and tell() work and a seek costs at most the chunks that the next
    read lands in; a damaged container fails when it is opened (its header
    and table) or on the reads that touch a damaged chunk. From a file object
    that cannot seek (a pipe): front to back, the container's chunks checked
    against its table once the table has come, as gzip checks its CRC at the
    end; seekable() is False then. The container is read on a worker thread
    of its own, with at most a few MiB in hand between the two.

    Writing: the source's bytes are compressed as they come, and close()
    finishes the container (its table and final header). A file that can
    seek is written at offsets from its position at the start, and left just
    past the container. A file object that cannot seek gets the whole
    container at close(), which until then is spooled in an anonymous
    temporary file in $TMPDIR (else /tmp). A failure leaves what was
    written: these are streams, not the file functions' safe outputs.

    threads: 0 to 64 (ValueError otherwise), as for the other calls; the
    streams of this version encode and decode on one thread.

    Failures are raised as lzwconv.Error; the file object's own exceptions
    come through as they are.
    """

    def __init__(self, file: _File, mode: str = "rb", *, threads: int = 0) -> None:
        self._mode = _CLOSED
        self._fp = None
        self._close_fp = False
        self._buffer = None
        self._compressor = None
        self._written = 0
        self._failed = False
        if not isinstance(mode, str) or mode not in _MODES:
            raise ValueError(f"invalid mode: {mode!r} (LZWFile takes 'rb', 'wb' or 'xb')")
        self.mode = _MODES[mode]
        if not isinstance(threads, int) or not 0 <= threads <= 64:
            raise ValueError(f"threads must be from 0 to 64, not {threads!r}")
        reading = self.mode == "rb"

        if isinstance(file, (str, bytes, os.PathLike)):
            path = os.fspath(file)
            try:
                self._fp = builtins.open(path, self.mode, buffering=0)
            except OSError as error:
                code = _lzwconv.CONTAINER_NOT_FOUND if reading else _lzwconv.CREATE_CONTAINER
                raise Error(code, error.errno, error.strerror, path) from None
            self._close_fp = True
            self.name = path
        elif hasattr(file, "read" if reading else "write"):
            self._fp = file
            self.name = getattr(file, "name", "")
        else:
            raise TypeError("file must be a str, bytes or os.PathLike object, or a file object")
        filename = self.name if isinstance(self.name, (str, bytes)) and self.name else None

        try:
            seekable = _seekable(self._fp)
            if reading:
                if seekable:
                    start = self._fp.tell()
                    end = self._fp.seek(0, io.SEEK_END)
                    self._fp.seek(start)
                    source = self._fp.fileno() if self._close_fp else self._fp
                    reader = _lzwconv.Reader(source, start, max(0, end - start), threads, filename)
                    raw = _RandomAccess(reader)
                else:
                    raw = _Stream(_lzwconv.StreamReader(self._fp, threads, filename))
                self._buffer = io.BufferedReader(raw, _BUFFER_SIZE)
                self._mode = _READ
            else:
                if self._close_fp and seekable:
                    self._compressor = _lzwconv.Compressor(self._fp.fileno(), 0, True, threads,
                                                           filename)
                else:
                    start = self._fp.tell() if seekable else 0
                    self._compressor = _lzwconv.Compressor(self._fp, start, seekable, threads,
                                                           filename)
                self._mode = _WRITE
        except BaseException:
            if self._close_fp:
                self._fp.close()
            self._fp = None
            raise

    # ---- State ---------------------------------------------------------

    @property
    def closed(self):
        """True once the file has been closed."""
        return self._mode == _CLOSED

    def _check_open(self):
        if self._mode == _CLOSED:
            raise ValueError("I/O operation on closed file")

    def _check_reading(self):
        self._check_open()
        if self._mode != _READ:
            raise io.UnsupportedOperation("not open for reading")

    def _check_writing(self):
        self._check_open()
        if self._mode != _WRITE:
            raise io.UnsupportedOperation("not open for writing")

    def close(self):
        """Closes the file; when writing, finishes the container first. A file
        object given to the LZWFile stays open."""
        if self._mode == _CLOSED:
            return
        try:
            if self._mode == _READ:
                self._buffer.close()
            elif not self._failed:
                self._compressor.finish()
        finally:
            try:
                if self._compressor is not None:
                    self._compressor.close()
                if self._close_fp:
                    self._fp.close()
            finally:
                self._fp = self._buffer = self._compressor = None
                self._close_fp = False
                self._mode = _CLOSED

    def fileno(self):
        """The descriptor of the file underneath."""
        self._check_open()
        return self._fp.fileno()

    def readable(self):
        self._check_open()
        return self._mode == _READ

    def writable(self):
        self._check_open()
        return self._mode == _WRITE

    def seekable(self):
        """True when reading a file that can seek."""
        self._check_open()
        return self._mode == _READ and self._buffer.seekable()

    # ---- Reading -------------------------------------------------------

    def read(self, size=-1):
        """Up to size restored bytes (all that are left for -1 or None)."""
        self._check_reading()
        return self._buffer.read(size)

    def read1(self, size=-1):
        """Up to size restored bytes, with at most one read underneath."""
        self._check_reading()
        return self._buffer.read1(size)

    def readinto(self, b):
        self._check_reading()
        return self._buffer.readinto(b)

    def readinto1(self, b):
        self._check_reading()
        return self._buffer.readinto1(b)

    def readline(self, size=-1):
        self._check_reading()
        return self._buffer.readline(size)

    def peek(self, n=0):
        """Restored bytes ahead of the position, without moving it: at least
        one unless at the end, and maybe more or fewer than n."""
        self._check_reading()
        return self._buffer.peek(n)

    def seek(self, offset, whence=io.SEEK_SET):
        """Moves to offset in the restored bytes (from the start, the position
        or the end, as whence says); returns the new position."""
        self._check_reading()
        if not self._buffer.seekable():
            raise io.UnsupportedOperation("the container's file cannot seek")
        return self._buffer.seek(offset, whence)

    def tell(self):
        """The position in the restored bytes, or the source's bytes written."""
        self._check_open()
        if self._mode == _WRITE:
            return self._written
        return self._buffer.tell()

    # ---- Writing -------------------------------------------------------

    def write(self, data):
        """Compresses the bytes of data (any buffer); returns their length."""
        self._check_writing()
        with memoryview(data) as view:
            size = view.nbytes
        try:
            self._compressor.write(data)
        except BaseException:
            self._failed = True
            raise
        self._written += size
        return size

    def __repr__(self):
        state = "closed " if self.closed else ""
        return f"<lzwconv.LZWFile {state}{getattr(self, 'name', '')!r} mode={self.mode!r}>"


LZWFile.__module__ = "lzwconv"


def _seekable(fp):
    try:
        return bool(fp.seekable())
    except (AttributeError, OSError, ValueError):
        return False


def open(file: _File, mode: str = "rb", *, threads: int = 0) -> LZWFile:
    """Opens a container as a binary file of its source's bytes: an LZWFile.

    file is a path (str, bytes, os.PathLike) or a binary file object; mode
    "rb" (restored bytes, random access when the file can seek), "wb" (a new
    container) or "xb" (a new container, failing if the file exists);
    threads 0 to 64. See LZWFile.
    """
    return LZWFile(file, mode, threads=threads)
