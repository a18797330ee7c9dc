"""The Python module against the command line: the same containers byte for
byte, the same restored files, and the command line's message for every
failure, including every container of the restore fuzzer's corpus."""
import os
import pathlib
import random
import subprocess
import sys
import threading

import pytest

import lzwconv

from helpers import PROGRAM, cli, text

CORPUS = pathlib.Path(os.environ["LZWCONV_RESTORE_CORPUS"])


SOURCES = {
    "empty": b"",
    "one byte": b"A",
    "text of many chunks": text(300_000, 1),
    "random": random.Random(2).randbytes(60_000),
    "one byte repeated": b"\x07" * 200_000,
}


@pytest.mark.parametrize("name", SOURCES)
def test_round_trip_and_the_command_lines_bytes(name, tmp_path):
    data = SOURCES[name]
    container = lzwconv.compress(data)
    assert lzwconv.compress(data, threads=4) == container
    assert lzwconv.restore(container) == data
    assert lzwconv.restore(container, threads=4) == data

    source = tmp_path / "s.bin"
    source.write_bytes(data)
    assert cli(source) == "Done!"
    assert (tmp_path / "s.bin.LZW").read_bytes() == container


def test_bytes_like_inputs():
    data = text(10_000, 3)
    container = lzwconv.compress(data)
    assert lzwconv.compress(bytearray(data)) == container
    assert lzwconv.compress(memoryview(data)) == container
    assert lzwconv.restore(memoryview(container)) == data
    with pytest.raises(TypeError):
        lzwconv.compress("text is not bytes")
    with pytest.raises((TypeError, BufferError)):
        lzwconv.compress(memoryview(data)[::2])  # not contiguous


def test_files_as_the_command_line_names_them(tmp_path):
    data = text(50_000, 4)
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    ours.mkdir()
    theirs.mkdir()
    for folder in (ours, theirs):
        (folder / "report.txt").write_bytes(data)
    lzwconv.compress_file(ours / "report.txt")
    assert cli(theirs / "report.txt") == "Done!"
    assert (ours / "report.txt.LZW").read_bytes() == (theirs / "report.txt.LZW").read_bytes()

    (ours / "report.txt.LZW").rename(ours / "archive.lzw")
    (theirs / "report.txt.LZW").rename(theirs / "archive.lzw")
    lzwconv.restore_file(str(ours / "archive.lzw"))
    assert cli(theirs / "archive.lzw") == "Done!"
    assert (ours / "archive").read_bytes() == (theirs / "archive").read_bytes() == data

    summary = lzwconv.list_file(ours / "archive.lzw")
    assert summary["source_size"] == len(data)
    assert summary["container_size"] == (ours / "archive.lzw").stat().st_size
    assert summary["chunks"] >= 1
    (ours / "archive").unlink()
    lzwconv.test_file(ours / "archive.lzw")
    assert not (ours / "archive").exists()


def shown(error):
    """str() of an Error: an OSError's with the system's reason, else the
    converter's message, the library's reason and the file's name."""
    if error.errno is not None:
        where = f": {error.filename!r}" if error.filename is not None else ""
        return f"[Errno {error.errno}] {error.strerror}{where}"
    text = error.message + (f" ({error.strerror})" if error.strerror else "")
    return text + (f": {error.filename!r}" if error.filename is not None else "")


def error_of(call, *args, **kwargs):
    with pytest.raises(lzwconv.Error) as raised:
        call(*args, **kwargs)
    error = raised.value
    assert str(error) == shown(error)
    assert isinstance(error, OSError)
    return error


def put32(data, at, value):
    data[at:at + 4] = value.to_bytes(4, "little")


def damaged():
    """Containers damaged in each way that has a message of its own."""
    good = lzwconv.compress(text(20_000, 5))
    table = int.from_bytes(good[6:10], "little")
    cases = {}
    cases["empty"] = b""
    cases["header one byte short"] = good[:13]
    cases["magic reversed"] = b"SR" + good[2:]
    cases["table one byte short"] = good[:-1]
    equal = bytearray(good)
    put32(equal, table + 8, 14)  # the first chunk has length 0
    cases["offsets equal"] = bytes(equal)
    bad_total = bytearray(good)
    put32(bad_total, table + 4, 1)
    cases["first total wrong"] = bytes(bad_total)
    unfinished = bytearray(good)
    put32(unfinished, 2, 0)
    cases["compression never finished"] = bytes(unfinished)
    cases["header alone"] = good[:2] + bytes(4) + (14).to_bytes(4, "little") + good[10:14]
    return cases


@pytest.mark.parametrize("name", damaged())
def test_damaged_containers_fail_as_on_the_command_line(name, tmp_path):
    container = damaged()[name]
    path = tmp_path / "c.lzw"
    path.write_bytes(container)
    expected = cli("-t", path)
    if expected == "Done!":
        assert lzwconv.restore(container) == b""
    else:
        error = error_of(lzwconv.restore, container)
        assert error.message == expected
        assert error_of(lzwconv.test_file, path).message == expected
        assert error_of(lzwconv.restore_file, path).code == error.code


def test_the_test_suites_damaged_containers(tmp_path):
    """The damaged containers of the restore tests, written out by the test
    suite with the message that restoring each gives."""
    writer = os.environ.get("LZWCONV_WRITE_DAMAGED")
    if not writer:
        pytest.skip("the test suite's write_damaged_containers was not built")
    subprocess.run([writer, tmp_path], check=True, timeout=60)
    # Each line: the file's name, the message, ..., what it is.
    cases = [line.split("\t") for line in (tmp_path / "cases.tsv").read_text().splitlines()]
    assert len(cases) > 20
    for fields in cases:
        name, expected, what = fields[0], fields[1], fields[-1]
        container = (tmp_path / name).read_bytes()
        try:
            lzwconv.restore(container)
            got = "Done!"
        except lzwconv.Error as error:
            got = error.message
        assert got == expected, what
        assert cli("-t", tmp_path / name) == expected, what


def test_every_corpus_container_fails_as_on_the_command_line(tmp_path):
    messages = set()
    for entry in sorted(CORPUS.iterdir()):
        container = entry.read_bytes()
        path = tmp_path / "c.lzw"
        path.write_bytes(container)
        expected = cli("-t", path)
        try:
            lzwconv.restore(container)
            got = "Done!"
        except lzwconv.Error as error:
            got = error.message
        assert got == expected, entry.name
        messages.add(got)
    assert len(messages) >= 4


def test_codes_name_the_failures(tmp_path):
    assert error_of(lzwconv.compress_file, tmp_path / "missing").code == lzwconv.SOURCE_NOT_FOUND
    assert cli(tmp_path / "missing") == "Source file not found"
    assert cli(tmp_path / "missing.lzw") == "LZW file not found"
    assert error_of(lzwconv.compress_file, "").message == "Source file not found"
    assert error_of(lzwconv.restore_file, tmp_path / "missing.lzw").message == "LZW file not found"
    assert error_of(lzwconv.list_file, tmp_path / "missing.lzw").code == lzwconv.CONTAINER_NOT_FOUND
    assert error_of(lzwconv.restore, b"SR" + bytes(30)).code == lzwconv.WRONG_FORMAT
    container = lzwconv.compress(b"\x01" * 100_000)
    error = error_of(lzwconv.restore, container, max_size=99_999)
    assert (error.code, error.message) == (lzwconv.WRITE_DESTINATION,
                                           "Error writing destination file")
    assert lzwconv.restore(container, max_size=100_000) == b"\x01" * 100_000

    # No "." to cut the destination's name at: as the file operation says.
    (tmp_path / "noext").write_bytes(container)
    assert error_of(lzwconv.restore_file, tmp_path / "noext").code == lzwconv.CREATE_DESTINATION


def test_version_is_the_command_lines():
    run = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.startswith(f"lzwconv {lzwconv.__version__} ")


@pytest.mark.parametrize("call", ["compress", "restore"])
def test_other_threads_run_while_it_works(call):
    """With a switch interval far longer than the call, another Python thread
    runs during the call only if the call releases the interpreter lock."""
    data = text(1 << 20, 6) * 48
    argument = data if call == "compress" else lzwconv.compress(data)
    main_ran = threading.Event()
    seen = {}

    def work():
        getattr(lzwconv, call)(argument)
        seen["main ran during the call"] = main_ran.is_set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        worker = threading.Thread(target=work)
        worker.start()  # returns once the worker gives up the lock
        main_ran.set()
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen["main ran during the call"]


def public_callables():
    for name in lzwconv.__all__:
        value = getattr(lzwconv, name)
        if callable(value) and not (isinstance(value, type) and issubclass(value, BaseException)):
            yield name, value


@pytest.mark.parametrize("name", [name for name, _ in public_callables()])
def test_signatures_and_docstrings_read_as_python(name):
    import inspect
    import pydoc

    value = getattr(lzwconv, name)
    signature = inspect.signature(value)
    assert signature.parameters, name
    assert "handle" not in str(signature)
    assert "handle" not in pydoc.render_doc(value, renderer=pydoc.plaintext)
    assert value.__doc__ and len(value.__doc__.strip()) > 40
    if name in ("compress", "restore", "compress_file", "restore_file", "test_file", "open",
                "LZWFile"):
        assert signature.parameters["threads"].kind is inspect.Parameter.KEYWORD_ONLY
        assert signature.parameters["threads"].default == 0
    if name in ("compress_file", "restore_file"):
        assert "After a failure nothing under the output's name has changed." in " ".join(
            value.__doc__.split())


def test_the_package_carries_its_types():
    folder = pathlib.Path(lzwconv.__file__).parent
    assert (folder / "py.typed").read_bytes() == b""
    stubs = (folder / "__init__.pyi").read_text()
    for name in lzwconv.__all__:
        assert name in stubs, name


@pytest.mark.parametrize("threads", [-1, 65, 1000])
@pytest.mark.parametrize("call", ["compress", "restore", "compress_file", "restore_file",
                                  "test_file", "open"])
def test_a_thread_count_out_of_range_is_a_value_error(call, threads, tmp_path):
    source = tmp_path / "s.txt"
    source.write_bytes(text(1000, 7))
    container = lzwconv.compress(source.read_bytes())
    (tmp_path / "s.txt.LZW").write_bytes(container)
    argument = {"compress": source.read_bytes(), "restore": container, "compress_file": source,
                "open": tmp_path / "s.txt.LZW"}.get(call, tmp_path / "s.txt.LZW")
    with pytest.raises(ValueError, match="threads"):
        getattr(lzwconv, call)(argument, threads=threads)
    assert sorted(os.listdir(tmp_path)) == ["s.txt", "s.txt.LZW"]


def test_errors_are_oserrors_with_the_converters_failure():
    import pickle

    with pytest.raises(OSError) as raised:
        lzwconv.restore(b"SR" + bytes(30))
    error = raised.value
    assert type(error) is lzwconv.Error
    assert (error.code, error.kind, error.message) == (lzwconv.WRONG_FORMAT, "WRONG_FORMAT",
                                                       "Wrong file format")
    assert (error.errno, error.strerror, error.filename) == (None, None, None)
    assert str(error) == "Wrong file format"

    with_reason = lzwconv.Error(lzwconv.CONTAINER_NOT_FOUND, 2, "No such file or directory", "x")
    assert str(with_reason) == "[Errno 2] No such file or directory: 'x'"
    assert with_reason.message == "LZW file not found"
    library_reason = lzwconv.Error(lzwconv.SOURCE_NOT_FOUND, None, "Not a regular file", b"f")
    assert str(library_reason) == "Source file not found (Not a regular file): b'f'"
    output = lzwconv.Error(lzwconv.CREATE_CONTAINER, 28, "No space left on device", "a", "a.LZW")
    assert str(output) == "[Errno 28] No space left on device: 'a' -> 'a.LZW'"
    for made in (error, with_reason, library_reason, output):
        back = pickle.loads(pickle.dumps(made))
        assert (type(back), str(back), back.code, back.errno, back.filename, back.filename2) == (
            type(made), str(made), made.code, made.errno, made.filename, made.filename2)

    # "Out of memory", which a chunk of length 0 gives too: a MemoryError
    # as well as an lzwconv.Error.
    assert issubclass(lzwconv.OutOfMemoryError, MemoryError)
    assert issubclass(lzwconv.OutOfMemoryError, lzwconv.Error)
    good = bytearray(lzwconv.compress(text(20_000, 5)))
    table = int.from_bytes(good[6:10], "little")
    good[table + 8:table + 12] = (14).to_bytes(4, "little")
    with pytest.raises(MemoryError) as raised:
        lzwconv.restore(bytes(good))
    assert raised.value.kind == "OUT_OF_MEMORY"
    assert raised.value.message == "Out of memory"


def test_restore_into_a_buffer_of_the_tables_size():
    """The output is allocated at the size the table gives; the limit still
    cuts it where it says, and a container whose table the reader refuses
    still fails with the restore's own message."""
    data = text(2_000_000, 8)
    container = lzwconv.compress(data)
    restored = lzwconv.restore(bytearray(container), threads=3)
    assert type(restored) is bytes and restored == data
    for limit in (1, len(data) - 1):
        assert error_of(lzwconv.restore, container, max_size=limit).code == lzwconv.WRITE_DESTINATION
    assert lzwconv.restore(container, max_size=len(data) + 1) == data
    assert error_of(lzwconv.restore, container[:-3]).message == "LZW file read error"
