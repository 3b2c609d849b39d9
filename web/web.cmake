# The browser build's toolchain settings and third-party targets, for emcmake with
# CMAKE_FIND_ROOT_PATH at the prefix web/deps.sh filled (scripts/web-build.sh passes it).

# The C++20 parts its libc++ lacks, in this build only.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat/cxx20_compat.h")
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/web/compat/include)
# Coroutines that hand over to another through await_suspend need tail calls. With them on, clang 14
# also turns calls that pass a struct by value into tail calls that read a freed frame: off.
add_compile_options(-mtail-call -fno-optimize-sibling-calls)
# Its clang asks for the coroutine traits in std::experimental, where the forwarding header leaves them.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Without it a throw aborts the page.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -mtail-call)
# Node runs the tests built here: tail calls are on from Node 20, behind a flag in Debian 12's Node 18.
execute_process(COMMAND node -p "process.versions.node.split('.')[0]" OUTPUT_VARIABLE node_major
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE node_failed)
set(QF_NODE_WASM_FLAGS)
if(NOT node_failed AND node_major LESS 20)
  set(QF_NODE_WASM_FLAGS --experimental-wasm-return_call)
endif()

list(GET CMAKE_FIND_ROOT_PATH 0 QF_WEB_PREFIX)

# Header-only: the copies web/deps.sh put in the prefix.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${QF_WEB_PREFIX}/include)

# SDL2 and its family, static, with what they are built on.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${QF_WEB_PREFIX}/include/SDL2 ${QF_WEB_PREFIX}/include)
foreach(lib SDL2_ttf SDL2_image SDL2_mixer SDL2 harfbuzz freetype png16 z)
  if(NOT EXISTS ${QF_WEB_PREFIX}/lib/lib${lib}.a)
    message(FATAL_ERROR "lib${lib}.a is not in ${QF_WEB_PREFIX}/lib: build the libraries with scripts/web-build.sh")
  endif()
  target_link_libraries(PkgConfig::SDL2 INTERFACE ${QF_WEB_PREFIX}/lib/lib${lib}.a)
endforeach()
# SDL2's audio reaches these from its JavaScript.
# (a file: their names begin with $, which no shell quoting keeps across make).
target_link_options(PkgConfig::SDL2 INTERFACE -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/web/sdl_library_funcs.json)
