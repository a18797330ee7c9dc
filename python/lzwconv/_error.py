"""The exceptions that lzwconv raises for the library's failures."""
from . import _lzwconv


class Error(OSError):
    """A conversion failed.

    An OSError, so that it is caught with the system's own errors: .errno
    and .strerror hold the system's reason when the failure has one (errno
    None otherwise; strerror may then still hold the library's reason, such
    as "Not a regular file"), .filename the path that a file call was given,
    and .filename2 the output's name when the output failed (compress_file(),
    restore_file()). The failure itself: .code, the library's number
    (lzwconv.WRONG_FORMAT, ...), .kind, its short name ("WRONG_FORMAT"), and
    .message, the converter's message ("Wrong file format").

    str() is that of an OSError when there is a system's reason
    ("[Errno 2] No such file or directory: 'x'"), else the message, with the
    library's reason in parentheses and the files' names: "Wrong file
    format: 'x.LZW'"; "...: 'report.txt' -> 'report.txt.LZW'" when the
    output failed.
    """

    def __init__(self, code, errno=None, strerror=None, filename=None, filename2=None):
        if errno is not None:
            super().__init__(errno, strerror, filename, None, filename2)
        else:
            super().__init__(_lzwconv.message(code))
            self.strerror = strerror
            self.filename = filename
            self.filename2 = filename2
        self.code = code
        self.kind = _lzwconv.kind(code)
        self.message = _lzwconv.message(code)

    def __str__(self):
        if self.errno is not None:
            return super().__str__()
        text = self.message
        if self.strerror:
            text += f" ({self.strerror})"
        if self.filename is not None:
            text += f": {self.filename!r}"
            if self.filename2 is not None:
                text += f" -> {self.filename2!r}"
        return text

    def __repr__(self):
        return f"{type(self).__name__}({self.kind}, {str(self)!r})"

    def __reduce__(self):
        return (type(self), (self.code, self.errno, self.strerror, self.filename, self.filename2))


class OutOfMemoryError(Error, MemoryError):
    """The library ran out of memory ("Out of memory", lzwconv.OUT_OF_MEMORY):
    both an lzwconv.Error and a MemoryError. The library gives this failure
    also for a container with a chunk of length 0."""


Error.__module__ = OutOfMemoryError.__module__ = "lzwconv"
