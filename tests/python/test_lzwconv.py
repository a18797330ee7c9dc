"""The Python module against the command line: the same containers byte for
byte, the same restored files, and the command line's message for every
failure, including every container of the restore fuzzer's corpus."""
import os
import pathlib
import random
import re
import subprocess
import sys
import threading

import pytest

import lzwconv

PROGRAM = os.environ["LZWCONV_PROGRAM"]
CORPUS = pathlib.Path(os.environ["LZWCONV_RESTORE_CORPUS"])


def cli(*args, cwd=None):
    """Runs the command line; returns its one message ("Done!" or the failure),
    without the system's reason that it may add in brackets."""
    run = subprocess.run([PROGRAM, *map(str, args)], capture_output=True, text=True, cwd=cwd,
                         timeout=60)
    lines = run.stderr.strip().splitlines()
    assert len(lines) == 1, run.stderr
    message = lines[0].split(": ", 2)[2] if lines[0].startswith("lzwconv: ") else lines[0]
    return re.sub(r" \([^()]*\)$", "", message)


def text(size, seed):
    rng = random.Random(seed)
    words = [b"lzw", b"container", b"chunk", b"table", b"dictionary", b"the", b"of", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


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


def error_of(call, *args, **kwargs):
    with pytest.raises(lzwconv.Error) as raised:
        call(*args, **kwargs)
    error = raised.value
    assert str(error) == error.message
    assert isinstance(error, Exception)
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
