"""What the Python tests share: the command line, to compare with, and
seeded data."""
import os
import random
import re
import subprocess

PROGRAM = os.environ["LZWCONV_PROGRAM"]


def cli(*args, cwd=None):
    """Runs the command line; returns its one message ("Done!" or the failure),
    without the system's reason that it may add in brackets."""
    run = subprocess.run([PROGRAM, *map(str, args)], capture_output=True, text=True, cwd=cwd,
                         timeout=60)
    # A warning after the outcome (bytes after the container) is not the
    # library's to give.
    lines = [line for line in run.stderr.strip().splitlines()
             if not line.endswith(": bytes after the container ignored")]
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


def damaged_chunk(container, chunk):
    """The container with some codes of its chunk numbered `chunk` changed,
    so that the chunk does not decode to what the table says; the chunk's
    place comes from the table (entry i: the chunk's offset, then a running
    total)."""
    table = int.from_bytes(container[6:10], "little")
    count = int.from_bytes(container[2:6], "little")
    assert 0 <= chunk < count
    start = int.from_bytes(container[table + 8 * chunk:][:4], "little")
    end = table if chunk + 1 == count else int.from_bytes(container[table + 8 * chunk + 8:][:4],
                                                          "little")
    out = bytearray(container)
    for at in range(start + 2, min(start + 40, end)):
        out[at] ^= 0x5A
    return bytes(out)
