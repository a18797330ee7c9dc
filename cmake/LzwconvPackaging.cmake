# Packages, made by cpack in a build folder:
#   Linux:   cpack -G DEB  one lzwconv .deb of everything installed: the
#            command line, the window with its desktop entry and icons, the
#            man pages, the library (shared, static, headers, CMake package,
#            lzwconv.pc) and the Python module, under /usr.
#   Windows: cpack -G ZIP  the two programs and README.txt on how to use them.
set(CPACK_PACKAGE_NAME lzwconv)
set(CPACK_PACKAGE_VENDOR "The lzwconv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/README-Windows.txt" DESTINATION .
          RENAME README.txt COMPONENT windows_readme)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  # The programs (whose install rules name no component) and the text only.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified windows_readme)
  set(CPACK_ARCHIVE_FILE_NAME "lzwconv-${PROJECT_VERSION}-win32")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The lzwconv authors")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "lzwconv compresses any file into a chunked LZW container (.LZW, beginning\n"
      "with the letters RS) beside it, and restores such containers. It comes as\n"
      "a command line, a converter window (Qt 6), a C library with a CMake\n"
      "package and a pkg-config file, and a Python module.")
  # Depends from the libraries the programs link (dpkg-shlibdeps), and the
  # shlibs and ldconfig trigger for liblzwconv.so.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  if(TARGET lzwconv_python)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3 (>= ${LZWCONV_PYTHON_VERSION})")
  endif()
endif()
include(CPack)
