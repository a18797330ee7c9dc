"""lzwconv.open() and LZWFile: reading a container as its restored bytes
(at any offset where the file can seek, front to back from a pipe), and
writing one as its source's bytes come, checked against restore() and
compress()."""
import io
import os
import pathlib
import random
import threading
import time

import pytest

import lzwconv

from helpers import damaged_chunk, text

DATA = {
    "empty": b"",
    "one line": b"a single line without its end",
    "text of many chunks": text(400_000, 11),
    "random": random.Random(12).randbytes(150_000),
}


class Unseekable(io.RawIOBase):
    """A container's bytes from a file object that cannot seek, handed out
    `piece` bytes at a time at most."""

    def __init__(self, data, piece=1000):
        super().__init__()
        self._data = memoryview(data)
        self._position = 0
        self._piece = piece

    def readable(self):
        return True

    def seekable(self):
        return False

    def readinto(self, b):
        n = min(len(b), self._piece, len(self._data) - self._position)
        b[:n] = self._data[self._position:self._position + n]
        self._position += n
        return n


class UnseekableSink(io.RawIOBase):
    """A file object that cannot seek and takes at most `piece` bytes a
    write."""

    def __init__(self, piece=5000):
        super().__init__()
        self.data = bytearray()
        self._piece = piece

    def writable(self):
        return True

    def seekable(self):
        return False

    def write(self, b):
        with memoryview(b) as view:
            taken = view[:self._piece].tobytes()
        self.data += taken
        return len(taken)


def pieces(data, seed):
    rng = random.Random(seed)
    at = 0
    while at < len(data):
        n = rng.choice([1, 7, 100, 4096, 65_536, 300_000])
        yield data[at:at + n]
        at += n


def feed_pipe(data, piece=10_000):
    """A pipe's read end, as a binary file, with a thread writing `data`
    into the other end in pieces."""
    read_end, write_end = os.pipe()

    def write():
        with os.fdopen(write_end, "wb") as out:
            for at in range(0, len(data), piece):
                out.write(data[at:at + piece])

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    return os.fdopen(read_end, "rb"), writer


# ---- Reading ----------------------------------------------------------------

def openers(container, tmp_path):
    """The ways of opening one container for reading: by each kind of path,
    and through file objects that can seek and cannot."""
    path = tmp_path / "c.LZW"
    path.write_bytes(container)
    return {
        "str path": lambda: lzwconv.open(str(path)),
        "bytes path": lambda: lzwconv.open(os.fsencode(path), "r"),
        "Path": lambda: lzwconv.LZWFile(path),
        "BytesIO": lambda: lzwconv.open(io.BytesIO(container)),
        "file after a prefix": lambda: lzwconv.open(prefixed(container)),
        "file object with read() alone": lambda: lzwconv.open(ReadAlone(container)),
        "file object that cannot seek": lambda: lzwconv.open(Unseekable(container)),
        "buffered file that cannot seek": lambda: lzwconv.open(
            io.BufferedReader(Unseekable(container, 333))),
    }


class ReadAlone:
    """A file object that seeks, with read() but no readinto(), and that
    gives at most 5000 bytes a read."""

    def __init__(self, data):
        self._file = io.BytesIO(data)
        self.seek, self.tell, self.seekable = self._file.seek, self._file.tell, self._file.seekable

    def read(self, n=-1):
        return self._file.read(min(n, 5000) if n >= 0 else 5000)


def prefixed(container):
    """A file object that holds other bytes before the container, positioned
    at its start."""
    out = io.BytesIO(b"not the container" + container + b"nor this")
    out.seek(len(b"not the container"))
    return out


@pytest.mark.parametrize("name", DATA)
def test_reading_whole_in_pieces_and_by_line(name, tmp_path):
    data = DATA[name]
    container = lzwconv.compress(data)
    for how, opener in openers(container, tmp_path).items():
        with opener() as f:
            assert f.readable() and not f.writable(), how
            assert f.seekable() == ("cannot seek" not in how), how
            assert f.read() == data, how
            assert f.read() == b"" and f.read(10) == b"", how
        with opener() as f:
            got = bytearray()
            for n in (1, 0, 999, 5, 70_000, 1 << 20):
                got += f.read(n)
            while chunk := f.read1(12_345):
                got += chunk
            assert got == data, how
        with opener() as f:
            assert list(f) == io.BytesIO(data).readlines(), how
        with opener() as f:
            buffer = bytearray(50_000)
            got = bytearray()
            while n := f.readinto(buffer):
                got += buffer[:n]
            assert got == data and f.tell() == len(data), how


def test_text_through_a_wrapper(tmp_path):
    data = text(100_000, 13)
    (tmp_path / "t.LZW").write_bytes(lzwconv.compress(data))
    with io.TextIOWrapper(lzwconv.open(tmp_path / "t.LZW"), encoding="ascii") as f:
        assert f.readlines() == data.decode("ascii").splitlines(keepends=True)


def test_seek_and_tell_at_random_places(tmp_path):
    data = text(1_500_000, 14)
    whole = lzwconv.restore(lzwconv.compress(data))
    rng = random.Random(15)
    for how, opener in openers(lzwconv.compress(data), tmp_path).items():
        if "cannot seek" in how:
            continue
        with opener() as f:
            for _ in range(200):
                whence = rng.choice([io.SEEK_SET, io.SEEK_CUR, io.SEEK_END])
                target = rng.randrange(len(whole) + 100)
                base = {io.SEEK_SET: 0, io.SEEK_CUR: f.tell(), io.SEEK_END: len(whole)}[whence]
                assert f.seek(target - base, whence) == target
                assert f.tell() == target
                n = rng.choice([0, 1, 100, 5000, 100_000])
                assert f.read(n) == whole[target:target + n], (how, target, n)
                assert f.tell() == min(target + n, max(target, len(whole)))
                assert f.peek(1)[:1] == whole[f.tell():f.tell() + 1]
            assert f.seek(0) == 0 and f.readline() == whole[:whole.index(b"\n") + 1]
            with pytest.raises(ValueError):
                f.seek(-1)
            with pytest.raises(ValueError):
                f.seek(0, 3)


def test_reading_a_pipe_fed_by_a_thread():
    """Front to back, through more than the hand-over queues hold."""
    data = text(12 << 20, 16)
    container = lzwconv.compress(data)
    pipe, writer = feed_pipe(container)
    with pipe, lzwconv.open(pipe) as f:
        assert not f.seekable()
        assert f.fileno() == pipe.fileno()
        got = bytearray()
        while chunk := f.read(1 << 20):
            assert f.tell() == len(got) + len(chunk)
            got += chunk
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)
    writer.join()
    assert got == data


def system_threads(expected=None):
    """The process's threads once the count settles: a thread that was
    joined can stay listed for a moment. With `expected`, waits up to five
    seconds for that count."""
    deadline = time.monotonic() + 5
    while True:
        count = len(os.listdir("/proc/self/task"))
        if expected is None:
            time.sleep(0.02)
            if count == len(os.listdir("/proc/self/task")):
                return count
        elif count == expected or time.monotonic() > deadline:
            return count
        else:
            time.sleep(0.005)


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="no /proc/self/task")
def test_a_stream_closed_before_its_end_stops_its_worker():
    data = text(8 << 20, 17)
    container = lzwconv.compress(data)
    before = system_threads()
    for _ in range(3):
        with lzwconv.open(Unseekable(container, 1 << 16)) as f:
            assert f.read(10) == data[:10]
            assert system_threads(before + 1) == before + 1
        assert system_threads(before) == before
    f = lzwconv.open(Unseekable(container, 1 << 16))
    assert f.read(10) == data[:10]
    del f  # closed when it goes
    assert system_threads(before) == before


def test_damaged_containers_fail_where_the_damage_is(tmp_path):
    data = text(400_000, 18)
    container = lzwconv.compress(data)
    damaged = damaged_chunk(container, 3)
    for how, opener in openers(damaged, tmp_path).items():
        with opener() as f:
            # Random access: the chunks before the damage read as they are.
            if f.seekable():
                assert f.read(1000) == data[:1000]
            with pytest.raises(lzwconv.Error) as raised:
                f.read()
            error = raised.value
            assert isinstance(error, OSError), how
            assert (error.kind, error.errno) == ("DECOMPRESS", None), how
            assert error.message == "LZW decompress error"
            if "path" in how or how == "Path":
                path = tmp_path / "c.LZW"
                assert error.filename == (os.fsencode(path) if how == "bytes path" else str(path))
                assert str(error) == f"LZW decompress error: {error.filename!r}"

    for bad, message in [(b"SR" + container[2:], "Wrong file format"),
                         (container[:10], "LZW file read error")]:
        with pytest.raises(lzwconv.Error, match=message):
            lzwconv.open(io.BytesIO(bad))
        with pytest.raises(lzwconv.Error, match=message), lzwconv.open(Unseekable(bad)) as f:
            f.read()


def test_the_file_objects_own_failures_come_through():
    container = lzwconv.compress(text(400_000, 19))
    assert len(container) > 50_000

    class Failing(io.BytesIO):
        """Fails to read the chunks past the first 20 000 bytes, not the table."""

        def readinto(self, b):
            if self.tell() + len(b) > 20_000 and self.tell() < len(container) - 1000:
                raise OSError(5, "Input/output error")
            return super().readinto(b)

    with lzwconv.open(Failing(container)) as f:
        with pytest.raises(OSError) as raised:
            f.read()
        assert not isinstance(raised.value, lzwconv.Error)
        assert raised.value.errno == 5

    class FailingPipe(Unseekable):
        def readinto(self, b):
            if self._position > 20_000:
                raise ConnectionResetError("gone")
            return super().readinto(b)

    with lzwconv.open(io.BufferedReader(FailingPipe(container))) as f:
        with pytest.raises(ConnectionResetError):
            f.read()


# ---- Writing ----------------------------------------------------------------

def write_all(f, data, seed):
    for i, piece in enumerate(pieces(data, seed)):
        kind = (bytes, bytearray, memoryview)[i % 3]
        assert f.write(kind(piece)) == len(piece)


@pytest.mark.parametrize("name", DATA)
def test_writing_gives_compresss_container(name, tmp_path):
    data = DATA[name]
    expected = lzwconv.compress(data)
    path = tmp_path / "w.LZW"

    for mode in ("wb", "w", "xb", "x"):
        path.unlink(missing_ok=True)
        with lzwconv.open(path, mode) as f:
            assert f.writable() and not f.readable() and not f.seekable()
            assert f.mode == mode[0] + "b" and f.name == os.fspath(path)
            write_all(f, data, 1)
            assert f.tell() == len(data)
        assert path.read_bytes() == expected, mode

    path.write_bytes(b"longer than any container here" * 100_000)
    with lzwconv.LZWFile(str(path), "wb") as f:  # truncated, as open() does
        write_all(f, data, 2)
    assert path.read_bytes() == expected

    seekable = io.BytesIO()
    seekable.write(b"header before it")
    with lzwconv.open(seekable, "wb") as f:
        write_all(f, data, 3)
    assert seekable.getvalue() == b"header before it" + expected
    assert seekable.tell() == len(seekable.getvalue())  # left just past it
    assert not seekable.closed

    with open(path, "wb") as buffered:
        with lzwconv.open(buffered, "wb") as f:
            assert f.fileno() == buffered.fileno()
            write_all(f, data, 4)
        assert not buffered.closed
        buffered.write(b"after")
    assert path.read_bytes() == expected + b"after"

    sink = UnseekableSink()
    with lzwconv.open(sink, "wb") as f:
        write_all(f, data, 5)
        assert len(sink.data) == 0  # spooled until close()
    assert bytes(sink.data) == expected


def test_writing_into_a_pipe(tmp_path):
    data = text(3 << 20, 20)
    read_end, write_end = os.pipe()
    got = bytearray()
    reader = threading.Thread(target=lambda: got.extend(os.fdopen(read_end, "rb").read()))
    reader.start()
    with os.fdopen(write_end, "wb") as pipe:
        with lzwconv.open(pipe, "wb") as f:
            write_all(f, data, 6)
    reader.join()
    assert bytes(got) == lzwconv.compress(data)


def test_exclusive_creation_and_failures_to_create(tmp_path):
    path = tmp_path / "there.LZW"
    path.write_bytes(b"kept")
    with pytest.raises(lzwconv.Error) as raised:
        lzwconv.open(path, "xb")
    error = raised.value
    assert isinstance(error, FileExistsError) or error.errno == 17
    assert (error.kind, error.filename) == ("CREATE_CONTAINER", os.fspath(path))
    assert str(error) == f"[Errno 17] File exists: {os.fspath(path)!r}"
    assert path.read_bytes() == b"kept"
    with pytest.raises(lzwconv.Error) as raised:
        lzwconv.open(tmp_path / "no folder" / "x.LZW", "wb")
    assert (raised.value.errno, raised.value.kind) == (2, "CREATE_CONTAINER")


# ---- The file's own ways ------------------------------------------------------

@pytest.mark.parametrize("mode", ["ab", "a", "rt", "wt", "r+b", "rb+", "w+b", "", "br", "rw",
                                  "RB", None, 1])
def test_modes_refused(mode, tmp_path):
    path = tmp_path / "c.LZW"
    path.write_bytes(lzwconv.compress(b"x"))
    with pytest.raises(ValueError):
        lzwconv.open(path, mode)
    with pytest.raises(ValueError):
        lzwconv.LZWFile(io.BytesIO(), mode)
    assert path.read_bytes() == lzwconv.compress(b"x")


def test_what_is_not_a_file_is_refused():
    for thing in (None, 3.5, object()):
        with pytest.raises(TypeError):
            lzwconv.open(thing)
    with pytest.raises(TypeError):
        lzwconv.open(io.BytesIO, "wb")


def test_context_manager_close_and_closed_files(tmp_path):
    path = tmp_path / "c.LZW"
    with lzwconv.open(path, "wb") as f:
        f.write(b"abc")
    assert f.closed
    with pytest.raises(ValueError):
        f.write(b"more")
    f.close()  # again: nothing happens
    assert path.read_bytes() == lzwconv.compress(b"abc")

    with lzwconv.open(path) as f:
        assert repr(f).startswith("<lzwconv.LZWFile")
        assert f.read(1) == b"a"
        with pytest.raises(io.UnsupportedOperation):
            f.write(b"x")
    for call in (f.read, f.readline, f.tell, f.fileno, f.readable, f.seekable,
                 lambda: f.seek(0), lambda: f.readinto(bytearray(1))):
        with pytest.raises(ValueError):
            call()

    # A file that the LZWFile opened is closed with it; a file object given
    # to it is not.
    given = io.BytesIO(path.read_bytes())
    with lzwconv.open(given) as f:
        inner = f._fp
    assert not given.closed and inner is given
    with lzwconv.open(path) as f:
        inner = f._fp
    assert inner.closed

    with pytest.raises(RuntimeError):
        with lzwconv.open(path, "wb") as f:
            f.write(b"the container is finished even so")
            raise RuntimeError("in the block")
    assert lzwconv.restore(path.read_bytes()) == b"the container is finished even so"


def test_a_failed_write_is_not_finished(tmp_path):
    class Full(io.BytesIO):
        def write(self, b):
            if self.tell() > 1000:
                raise OSError(28, "No space left on device")
            return super().write(b)

    target = Full()
    f = lzwconv.open(target, "wb")
    with pytest.raises(OSError) as raised:
        for _ in range(100):
            f.write(text(100_000, 21))
    assert raised.value.errno == 28
    f.close()  # no second failure
    assert f.closed
