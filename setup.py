"""The extension lzwconv._lzwconv for the package that pyproject.toml
describes: python/lzwconv_module.cpp compiled with the core's sources
(codec/, container/, platform/ with its POSIX part, lib/) into one shared
object, with the include roots of the CMake build: the checkout's root (for
"codec/...", "container/...", "platform/...", "lib/..."), lib/include, and
a folder holding lzwconv/version.h, written here from the version in
CMakeLists.txt's project(). POSIX systems only, as the CMake build of the
module.

setuptools works under build/setuptools, beside the CMake build's folders.
"""
import pathlib
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from pybind11.setup_helpers import build_ext as pybind11_build_ext
from setuptools import setup

ROOT = pathlib.Path(__file__).resolve().parent
WORK = pathlib.Path("build", "setuptools")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*lzwconv\s+VERSION\s+([0-9]+)\.([0-9]+)\.([0-9]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(lzwconv VERSION X.Y.Z)")
    return found.groups()


def headers():
    """The headers the sources include, so that a change to one rebuilds."""
    return sorted(path.relative_to(ROOT).as_posix()
                  for folder in ("codec", "container", "platform", "lib")
                  for path in (ROOT / folder).glob("**/*.h"))


def sources():
    """The core's sources, as the CMake build compiles them for the library:
    the codec without its reference copy, the container, the platform layer
    with its POSIX folder, and the library's C interface."""
    found = ["python/lzwconv_module.cpp"]
    for pattern in ("codec/*.cpp", "container/**/*.cpp", "platform/*.cpp", "platform/posix/*.cpp",
                    "lib/*.cpp"):
        found += sorted(path.relative_to(ROOT).as_posix() for path in ROOT.glob(pattern))
    return found


class build_ext(pybind11_build_ext):
    """Writes lzwconv/version.h, as CMake writes it from version.h.in, before
    compiling."""

    def build_extensions(self):
        major, minor, patch = project_version()
        template = (ROOT / "lib/include/lzwconv/version.h.in").read_text(encoding="utf-8")
        text = (template.replace("@PROJECT_VERSION_MAJOR@", major)
                .replace("@PROJECT_VERSION_MINOR@", minor)
                .replace("@PROJECT_VERSION_PATCH@", patch)
                .replace("@PROJECT_VERSION@", f"{major}.{minor}.{patch}"))
        generated = pathlib.Path(self.build_temp, "generated")
        (generated / "lzwconv").mkdir(parents=True, exist_ok=True)
        header = generated / "lzwconv" / "version.h"
        if not header.exists() or header.read_text(encoding="utf-8") != text:
            header.write_text(text, encoding="utf-8")
        for extension in self.extensions:
            extension.include_dirs.append(str(generated))
        super().build_extensions()


# Compiles the sources in parallel: LZWCONV_BUILD_JOBS jobs, or one per processor.
ParallelCompile("LZWCONV_BUILD_JOBS", default=0).install()

(WORK / "egg-info").mkdir(parents=True, exist_ok=True)
setup(
    version=".".join(project_version()),
    ext_modules=[
        Pybind11Extension(
            "lzwconv._lzwconv",
            sources(),
            depends=headers(),
            include_dirs=[".", "lib/include"],
            define_macros=[("LZWCONV_STATIC", None)],
            cxx_std=20,
            extra_compile_args=["-pthread", "-g0"],
            extra_link_args=["-pthread"],
        )
    ],
    cmdclass={"build_ext": build_ext},
    options={
        "build": {"build_base": str(WORK)},
        "egg_info": {"egg_base": str(WORK / "egg-info")},
    },
)
