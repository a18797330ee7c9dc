# The version is written in one place, project() at the top level. This
# writes it into lzwconv/version.h for the programs and the library, and
# gives the target lzw_version that puts that header on the include path.
include(GNUInstallDirs)
set(LZWCONV_GENERATED_INCLUDE "${PROJECT_BINARY_DIR}/include")
configure_file("${PROJECT_SOURCE_DIR}/lib/include/lzwconv/version.h.in"
               "${LZWCONV_GENERATED_INCLUDE}/lzwconv/version.h" @ONLY)
add_library(lzw_version INTERFACE)
target_include_directories(lzw_version INTERFACE
  "$<BUILD_INTERFACE:${LZWCONV_GENERATED_INCLUDE}>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

# lzwconv_versioned_man_page(SOURCE OUTPUT): a copy of a man page whose .TH
# line names this version, for installing.
function(lzwconv_versioned_man_page source output)
  file(READ "${source}" text)
  string(REGEX REPLACE "\"lzwconv [0-9][0-9.]*\"" "\"lzwconv ${PROJECT_VERSION}\"" text "${text}")
  file(WRITE "${output}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
