# lzwconv_layer_root(target folder): `target` and what links it include the
# headers of the source folder `folder` as "folder/...", and, through this
# root, nothing else of the tree. The root is a folder of the build tree
# that holds a link to `folder` alone. Each layer's library names its own
# folder this way and links only the layers below it, so that a header
# included against the layers' order ("container/..." from the codec, say)
# is not found: the build enforces the direction of the layers, as
# docs/design.md writes it down.
#
# The layers and the folders they name: codec, container, platform, then
# the faces, each over the layers below it and beside no other: cli, lib
# (and python over it), ui, web, and mount (lzw_mount, the portable part of
# lzwconv-mount, over the container; its FUSE program alone also links the
# platform layer and FUSE).
function(lzwconv_layer_root target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  if(NOT IS_SYMLINK "${root}/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}>")
endfunction()
