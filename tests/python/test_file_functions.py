"""compress_file(), restore_file(), test_file() and list_file(): their
failures as OSErrors with the system's reason and the file's name, and their
outputs, which leave a folder as `lzwconv -f` leaves it in every situation
at the output's name, a failure included."""
import errno
import os
import pathlib
import stat

import pytest

import lzwconv

from helpers import cli, damaged_chunk, text

SOURCE = text(300_000, 31)
CONTAINER = lzwconv.compress(SOURCE)
TIMES = (1_600_000_000, 1_600_000_000)  # every file set up here has these times


def write(path, data, mode=0o644):
    path.write_bytes(data)
    os.chmod(path, mode)
    os.utime(path, TIMES)


def state(folder):
    """What a folder holds: each name's kind, bytes or link target, mode,
    link count and modification time, and which names are one file."""
    entries = {}
    inodes = {}
    for name in sorted(os.listdir(folder)):
        path = folder / name
        info = os.lstat(path)
        inodes.setdefault(info.st_ino, []).append(name)
        if stat.S_ISLNK(info.st_mode):
            entries[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            entries[name] = ("folder", stat.S_IMODE(info.st_mode))
        else:
            entries[name] = ("file", path.read_bytes(), stat.S_IMODE(info.st_mode), info.st_nlink,
                             info.st_mtime_ns)
    return entries, sorted(names for names in inodes.values() if len(names) > 1)


# Each situation: the call, its input's name, and what the folder holds
# before it (besides the input, for compress_file).
def existing_file(folder, output):
    write(folder / output, b"an older output", 0o640)


def symbolic_link(folder, output):
    write(folder / "elsewhere.bin", b"the link's target, which must not change")
    os.symlink("elsewhere.bin", folder / output)


def dangling_link(folder, output):
    os.symlink("nothing-here", folder / output)


def hard_link(folder, output):
    write(folder / "other.bin", b"another file's bytes", 0o600)
    os.link(folder / "other.bin", folder / output)


def folder_there(folder, output):
    (folder / output).mkdir()
    (folder / output / "inside").write_bytes(b"kept")


SITUATIONS = {
    "compress, new name": ("compress_file", "report.txt", lambda f: None),
    "compress over a file": ("compress_file", "report.txt",
                             lambda f: existing_file(f, "report.txt.LZW")),
    "compress over a symbolic link": ("compress_file", "report.txt",
                                      lambda f: symbolic_link(f, "report.txt.LZW")),
    "compress over a dangling link": ("compress_file", "report.txt",
                                      lambda f: dangling_link(f, "report.txt.LZW")),
    "compress over a hard link": ("compress_file", "report.txt",
                                  lambda f: hard_link(f, "report.txt.LZW")),
    "compress over the input's own hard link": (
        "compress_file", "report.txt", lambda f: os.link(f / "report.txt", f / "report.txt.LZW")),
    "compress over a folder": ("compress_file", "report.txt",
                               lambda f: folder_there(f, "report.txt.LZW")),
    "restore, new name": ("restore_file", "report.txt.LZW", lambda f: None),
    "restore over a file": ("restore_file", "report.txt.LZW",
                            lambda f: existing_file(f, "report.txt")),
    "restore over a symbolic link": ("restore_file", "report.txt.LZW",
                                     lambda f: symbolic_link(f, "report.txt")),
    "restore over a hard link": ("restore_file", "report.txt.LZW",
                                 lambda f: hard_link(f, "report.txt")),
    "restore over the input's own hard link": (
        "restore_file", "report.txt.LZW",
        lambda f: os.link(f / "report.txt.LZW", f / "report.txt")),
    "restore failing midway over a good file": (
        "restore_file", "damaged.LZW",
        lambda f: write(f / "damaged", b"the good file that was there", 0o600)),
}


def input_of(name):
    if name == "report.txt":
        return SOURCE
    if name == "damaged.LZW":
        return damaged_chunk(CONTAINER, 20)
    return CONTAINER


@pytest.mark.parametrize("situation", SITUATIONS)
def test_outputs_leave_the_folder_as_the_command_line_does(situation, tmp_path):
    call, name, set_up = SITUATIONS[situation]
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    for folder in (ours, theirs):
        folder.mkdir()
        write(folder / name, input_of(name), 0o640)
        set_up(folder)
    assert state(ours) == state(theirs)
    before = state(ours)

    try:
        getattr(lzwconv, call)(ours / name)
        ours_said = "Done!"
    except lzwconv.Error as error:
        ours_said = error.message
        assert error.filename == str(ours / name)
        output = name + ".LZW" if call == "compress_file" else name.rpartition(".")[0]
        failed_output = error.kind.startswith(("CREATE_", "WRITE_"))
        assert error.filename2 == (str(ours / output) if failed_output else None)
    theirs_said = cli("-f", name, cwd=theirs)

    assert ours_said == theirs_said
    assert state(ours) == state(theirs)
    if ours_said != "Done!":
        assert state(ours) == before  # nothing changed, no temporary left


def test_a_private_source_gives_a_private_output(tmp_path):
    old = os.umask(0o022)
    try:
        write(tmp_path / "secret.txt", SOURCE, 0o600)
        lzwconv.compress_file(tmp_path / "secret.txt")
        made = os.stat(tmp_path / "secret.txt.LZW")
        assert stat.S_IMODE(made.st_mode) == 0o600
        assert made.st_mtime_ns == os.stat(tmp_path / "secret.txt").st_mtime_ns
        os.unlink(tmp_path / "secret.txt")
        lzwconv.restore_file(tmp_path / "secret.txt.LZW")
        assert stat.S_IMODE(os.stat(tmp_path / "secret.txt").st_mode) == 0o600
        assert (tmp_path / "secret.txt").read_bytes() == SOURCE
    finally:
        os.umask(old)


# ---- Failures -------------------------------------------------------------

CALLS = {
    "compress_file": ("SOURCE_NOT_FOUND", lzwconv.compress_file),
    "restore_file": ("CONTAINER_NOT_FOUND", lzwconv.restore_file),
    "test_file": ("CONTAINER_NOT_FOUND", lzwconv.test_file),
    "list_file": ("CONTAINER_NOT_FOUND", lzwconv.list_file),
    "open": ("CONTAINER_NOT_FOUND", lzwconv.open),
}


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("what", ["missing", "a folder"])
@pytest.mark.parametrize("spelling", [str, os.fsencode, pathlib.Path])
def test_an_input_that_cannot_be_read_names_the_systems_reason(call, what, spelling, tmp_path):
    kind, function = CALLS[call]
    path = tmp_path / ("missing.LZW" if what == "missing" else "folder.LZW")
    if what == "a folder":
        path.mkdir()
    number = errno.ENOENT if what == "missing" else errno.EISDIR
    with pytest.raises(OSError) as raised:
        function(spelling(str(path)))
    error = raised.value
    assert isinstance(error, lzwconv.Error)
    assert (error.kind, error.errno, error.strerror) == (kind, number, os.strerror(number))
    given = os.fspath(spelling(str(path)))
    assert error.filename == given
    assert str(error) == f"[Errno {number}] {os.strerror(number)}: {given!r}"
    assert error.message == ("Source file not found" if call == "compress_file" else
                             "LZW file not found")


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write into a read-only folder")
def test_a_read_only_folder_refuses_the_output(tmp_path):
    folder = tmp_path / "read-only"
    folder.mkdir()
    write(folder / "report.txt", SOURCE)
    write(folder / "archive.LZW", CONTAINER)
    os.chmod(folder, 0o555)
    try:
        before = state(folder)
        for function, kind in [(lzwconv.compress_file, "CREATE_CONTAINER"),
                               (lzwconv.restore_file, "CREATE_DESTINATION")]:
            name = folder / ("report.txt" if function is lzwconv.compress_file else "archive.LZW")
            with pytest.raises(lzwconv.Error) as raised:
                function(name)
            error = raised.value
            assert (error.kind, error.errno) == (kind, errno.EACCES)
            assert error.strerror == os.strerror(errno.EACCES)
            assert error.filename == str(name)
        assert state(folder) == before
    finally:
        os.chmod(folder, 0o755)


def test_a_damaged_container_has_no_systems_reason(tmp_path):
    path = tmp_path / "damaged.LZW"
    write(path, damaged_chunk(CONTAINER, 4))
    def read_through_open(path):
        with lzwconv.open(path) as f:
            f.read()

    for function in (lzwconv.restore_file, lzwconv.test_file, read_through_open):
        with pytest.raises(lzwconv.Error) as raised:
            function(path)
        error = raised.value
        assert (error.errno, error.strerror, error.kind) == (None, None, "DECOMPRESS")
        assert error.filename == str(path)
        assert str(error) == f"LZW decompress error: {str(path)!r}"
    assert sorted(os.listdir(tmp_path)) == ["damaged.LZW"]

    write(path, b"SR" + CONTAINER[2:])
    with pytest.raises(lzwconv.Error) as raised:
        lzwconv.list_file(path)
    assert (raised.value.errno, raised.value.kind) == (None, "WRONG_FORMAT")
