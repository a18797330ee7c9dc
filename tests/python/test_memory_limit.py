"""Under a limit on the address space, the module's calls end with an
outcome on every thread count: success, or MemoryError with the message
"Out of memory", never an interpreter that aborts, and never a temporary
left beside the output. Each case runs in a child interpreter of its own,
whose limit is set above what it has mapped once the module is loaded."""
import os
import subprocess
import sys

import pytest

import lzwconv

from helpers import text

CHILD = r"""
import os, resource, sys
import lzwconv

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise SystemExit("no VmSize")

extra, threads, call, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = open(path, "rb").read() if call in ("compress", "restore") else None
limit = mapped() + extra
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    if call == "compress":
        lzwconv.compress(data, threads=threads)
    elif call == "restore":
        lzwconv.restore(data, threads=threads)
    elif call == "compress_file":
        lzwconv.compress_file(path, threads=threads)
    else:
        lzwconv.restore_file(path, threads=threads)
except MemoryError as error:
    print("MemoryError:", error, file=sys.stderr)
    sys.exit(1)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="RLIMIT_AS as Linux has it")
@pytest.mark.parametrize("extra_mib", [8, 32, 512])
@pytest.mark.parametrize("threads", [1, 4, 64])
def test_a_memory_limit_ends_in_an_outcome(tmp_path, extra_mib, threads):
    source = text(6_000_000, 17)
    (tmp_path / "plain.bin").write_bytes(source)
    (tmp_path / "packed.bin.LZW").write_bytes(lzwconv.compress(source))
    cases = [("compress", "plain.bin"), ("restore", "packed.bin.LZW"),
             ("compress_file", "plain.bin"), ("restore_file", "packed.bin.LZW")]
    for call, name in cases:
        # restore_file writes packed.bin; compress_file writes plain.bin.LZW.
        for made in ("packed.bin", "plain.bin.LZW"):
            (tmp_path / made).unlink(missing_ok=True)
        run = subprocess.run(
            [sys.executable, "-c", CHILD, str(extra_mib << 20), str(threads), call,
             str(tmp_path / name)],
            capture_output=True, text=True, timeout=120, env=os.environ)
        what = f"{call} under +{extra_mib} MiB on {threads} threads"
        assert run.returncode in (0, 1), f"{what}: status {run.returncode}\n{run.stderr}"
        if run.returncode == 1:
            assert "MemoryError: Out of memory" in run.stderr, f"{what}:\n{run.stderr}"
        left = sorted(p.name for p in tmp_path.iterdir() if p.name.startswith("."))
        assert left == [], f"{what}: temporaries left: {left}"
        if run.returncode == 0 and call == "restore_file":
            assert (tmp_path / "packed.bin").read_bytes() == source, what
