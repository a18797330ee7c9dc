# Cross-compiling to WebAssembly with Debian's Emscripten (the `web` preset).
# emcc runs JavaScript tools under the machine's node, which has to find
# Debian's node modules (acorn) in /usr/share/nodejs: the configure steps get
# NODE_PATH from here, and every compile and link goes through `env`.
set(LZWCONV_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where Emscripten is installed")
set(LZWCONV_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where emcc's node modules are")
set(ENV{NODE_PATH} "${LZWCONV_NODE_PATH}")
include("${LZWCONV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
set(CMAKE_CXX_COMPILER_LAUNCHER env "NODE_PATH=${LZWCONV_NODE_PATH}")
set(CMAKE_CXX_LINKER_LAUNCHER env "NODE_PATH=${LZWCONV_NODE_PATH}")
