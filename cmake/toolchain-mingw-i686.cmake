# Cross-compiles for 32-bit Windows with mingw-w64 (i686-w64-mingw32).
#
# The C and C++ run-time libraries (libgcc, libstdc++, winpthreads) are linked
# statically, so the programs need nothing but the DLLs that every Windows
# has (kernel32, user32, gdi32, comctl32, comdlg32, msvcrt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LZWCONV_MINGW_TRIPLE i686-w64-mingw32)

# Debian ships both thread models; the posix one has the whole of <thread>
# and <mutex> in C++20, through winpthreads.
find_program(CMAKE_C_COMPILER NAMES ${LZWCONV_MINGW_TRIPLE}-gcc-posix ${LZWCONV_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LZWCONV_MINGW_TRIPLE}-g++-posix ${LZWCONV_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LZWCONV_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${LZWCONV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and winpthreads from their archives.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The shipped programs carry no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
