# Packages, made by cpack in a build folder:
#   Linux:   cpack -G DEB  one Debian package per part, of what the install
#            rules put in that part's component, under /usr:
#              lzwconv          cli          the command line and its man page
#              lzwconv-gui      gui          the window, its desktop entry,
#                                            icons and man page
#              liblzwconv1      library      liblzwconv.so.1 (shlibs, ldconfig
#                                            trigger)
#              liblzwconv-dev   development  the headers, the static library,
#                                            the .so link, the CMake package,
#                                            lzwconv.pc
#              python3-lzwconv  python_deb   the Python module
#              lzwconv-mount    mount        lzwconv-mount and its man page
#                                            (FUSE 3: depends on fuse3 too)
#            Each also holds its copyright, its changelog and the lintian
#            overrides of cmake/debian/, which `cmake --install` leaves out.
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
  # The programs and the text only.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL cli gui windows_readme)
  set(CPACK_ARCHIVE_FILE_NAME "lzwconv-${PROJECT_VERSION}-win32")
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
set(debian_dir "${PROJECT_SOURCE_DIR}/cmake/debian")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# lzwconv names no maintainer's address: a local placeholder stands in, and
# cmake/debian/lintian-overrides says why lintian's objection to its host
# is overridden.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "lzwconv maintainers <lzwconv@localhost>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries that each package's programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS "${debian_dir}/folder-permissions.cmake")

# The changelog, as each package carries it.
set(deb_changelog "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/debian")
find_program(LZWCONV_GZIP gzip REQUIRED)
execute_process(COMMAND "${LZWCONV_GZIP}" -9n -c "${debian_dir}/changelog" OUTPUT_FILE "${deb_changelog}"
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${debian_dir}/changelog")

# lzwconv_deb_package(COMPONENT NAME SECTION SUMMARY DESCRIPTION...): the
# Debian package NAME of what COMPONENT installs, with its copyright,
# changelog and lintian overrides. SUMMARY is the description's first line;
# each DESCRIPTION argument is a paragraph of the rest.
function(lzwconv_deb_package component name section summary)
  string(TOUPPER "${component}" var)
  list(JOIN ARGN "\n\n" paragraphs)
  set(CPACK_DEBIAN_${var}_PACKAGE_NAME "${name}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_SECTION "${section}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_DESCRIPTION "${summary}\n${paragraphs}" PARENT_SCOPE)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  install(FILES "${debian_dir}/copyright" "${deb_changelog}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${name}" COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES "${debian_dir}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
          RENAME "${name}" COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# The descriptions: a summary line, then paragraphs whose lines stay under
# 80 columns, as Debian wants them, and without semicolons, which CMake
# would take for list separators and split into paragraphs.
set(about_lzwconv [[
lzwconv compresses any file into a chunked LZW container beside it (named
as the file with .LZW added, and beginning with the letters RS), and
restores such containers to the file they hold.]])
set(CPACK_COMPONENTS_ALL)
if(TARGET lzwconv)
  lzwconv_deb_package(cli lzwconv utils
    "converter between files and chunked LZW containers"
    "${about_lzwconv}" [[
This package holds the command line program lzwconv, for files, folders and
pipes, which also checks and lists containers.]])
endif()
if(TARGET lzwconv-gui)
  lzwconv_deb_package(gui lzwconv-gui utils
    "converter window for files and chunked LZW containers"
    "${about_lzwconv}" [[
This package holds lzwconv-gui, a window (Qt 6) that converts the file
picked in it in the direction its name calls for, with a progress bar and
one message at the end.]])
endif()
if(TARGET lzwconv-mount)
  lzwconv_deb_package(mount lzwconv-mount utils
    "chunked LZW containers mounted as the files they hold"
    "${about_lzwconv}" [[
This package holds lzwconv-mount, a FUSE file system that shows a folder and
the folders below it, read-only, with each container as the file it holds,
under the name that restoring it gives.]])
  # fusermount3, with which it mounts as a user and is unmounted; the
  # library comes from dpkg-shlibdeps.
  set(CPACK_DEBIAN_MOUNT_PACKAGE_DEPENDS "fuse3")
endif()
if(TARGET lzwconv_shared)
  get_target_property(soversion lzwconv_shared SOVERSION)
  get_target_property(library_name lzwconv_shared OUTPUT_NAME)
  set(library_package "lib${library_name}${soversion}")
  lzwconv_deb_package(library ${library_package} libs
    "library for chunked LZW containers"
    "${about_lzwconv}" [[
This package holds the shared library liblzwconv, whose C calls compress,
restore, check and list containers on files, callbacks and buffers.]])
  lzwconv_deb_package(development lib${library_name}-dev libdevel
    "library for chunked LZW containers (development files)"
    "${about_lzwconv}" [[
This package holds what a program needs to build with liblzwconv: the
header lzwconv/lzwconv.h, the static library, the CMake package lzwconv and
the pkg-config file lzwconv.pc.]])
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${deb_version})")
  # What dpkg-shlibdeps reads to make a program that links liblzwconv.so.1
  # depend on this package, and the trigger that has dpkg run ldconfig
  # once the package is in or out. The package's Depends are found by
  # cpack-options.cmake, without CPack's ldconfig scripts.
  file(WRITE "${PROJECT_BINARY_DIR}/debian/shlibs"
       "lib${library_name} ${soversion} ${library_package} (>= ${PROJECT_VERSION})\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
      "${PROJECT_BINARY_DIR}/debian/shlibs" "${debian_dir}/triggers")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
  set(deb_shared_library "$<TARGET_FILE:lzwconv_shared>")
endif()
if(TARGET lzwconv_python)
  # Debian's place for a package's modules, which its python3 searches
  # under /usr; `cmake --install` uses LZWCONV_PYTHON_INSTALL_DIR instead.
  # The module's file name carries the ABI it was built for
  # (lzwconv/_lzwconv.cpython-311-x86_64-linux-gnu.so), and the package
  # depends on that Python version only.
  install(TARGETS lzwconv_python LIBRARY DESTINATION lib/python3/dist-packages/lzwconv
          COMPONENT python_deb EXCLUDE_FROM_ALL)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/python/lzwconv/"
          DESTINATION lib/python3/dist-packages/lzwconv
          COMPONENT python_deb EXCLUDE_FROM_ALL
          FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed")
  lzwconv_deb_package(python_deb python3-lzwconv python
    "Python 3 module for chunked LZW containers"
    "${about_lzwconv}" [[
This package holds the Python module lzwconv, which compresses, restores,
checks and lists containers in bytes and in files, with the interpreter's
lock released while it works.]])
  string(REPLACE "." ";" python_version "${LZWCONV_PYTHON_VERSION}")
  list(GET python_version 0 python_major)
  list(GET python_version 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_DEB_PACKAGE_DEPENDS
      "python3 (>= ${LZWCONV_PYTHON_VERSION}), python3 (<< ${python_major}.${python_next})")
endif()

configure_file("${debian_dir}/cpack-options.cmake.in" "${PROJECT_BINARY_DIR}/debian/cpack-options.cmake.in" @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/debian/cpack-options.cmake"
     INPUT "${PROJECT_BINARY_DIR}/debian/cpack-options.cmake.in")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/debian/cpack-options.cmake")
include(CPack)
