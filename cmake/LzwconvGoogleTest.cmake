# GoogleTest for the test programs: GTest::gtest and GTest::gtest_main.
#
# The Linux build uses the installed package, except under the sanitizers:
# with _GLIBCXX_SANITIZE_VECTOR a vector grown both in the prebuilt library
# and in a test's inlined code looks overrun, so GoogleTest is compiled from
# Debian's sources, /usr/src/googletest, with our flags. The Windows build
# (mingw-w64) compiles the same sources with its own toolchain, and CTest
# runs every test program under Wine through
# tests/windows/wine-test, which keeps one Wine prefix in the build tree for
# them (made while building). Under Wine the tests are listed when CTest
# starts, not each time a test program is linked.
set(LZWCONV_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH
    "GoogleTest's sources, for the builds that compile it")
set(windows_build OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(windows_build ON)
endif()
if(NOT windows_build AND NOT (LZWCONV_SANITIZE AND NOT LZWCONV_LIBFUZZER))
  find_package(GTest QUIET)
  return()
endif()
if(NOT EXISTS "${LZWCONV_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(STATUS "No GoogleTest sources at ${LZWCONV_GOOGLETEST_SOURCE}")
  if(NOT windows_build)
    find_package(GTest QUIET)
  endif()
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory("${LZWCONV_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest_main)  # older GoogleTest has no namespaced names
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

if(windows_build AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(LZWCONV_WINE_PROGRAM wine REQUIRED)
  set(wine_test "${PROJECT_SOURCE_DIR}/tests/windows/wine-test")
  set(wine_test_prefix "${CMAKE_BINARY_DIR}/wine/tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${wine_test};${wine_test_prefix}")
  # Made while building (once), so that listing the tests does not wait.
  add_custom_target(lzwconv_wine_test_prefix ALL COMMAND "${wine_test}" "${wine_test_prefix}"
                    COMMENT "Wine prefix for the test programs" VERBATIM)
endif()
if(windows_build)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
