# Warnings, deterministic floating point, sanitizers, the linker and ccache for every target.

add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter -ffp-contract=off)
# GCC 12 reports false overlaps inside std::string's inlined copies at -O2 and above.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

option(TESSARO_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
if(TESSARO_SANITIZE)
  # Line tables are all a sanitizer report needs for file and line; full debug information
  # only costs compile and link time. A later -g level overrides the configuration's -g.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Checked builds link the libraries as shared objects. Each of some eighty test, bench and
# fuzz programs would otherwise carry its own copy of nearly the whole tree with its sanitizer
# data, some 16 GB in all; shared, the code is on disk once and each program links in seconds.
# Release and plain debug builds keep static libraries.
if(TESSARO_SANITIZE OR TESSARO_FUZZ)
  set(TESSARO_LIBRARY_TYPE SHARED)
  # A library's calls to its own functions stay in it. Otherwise the program's copy of
  # every inline function it also instantiates (an accessor, an array's index) takes
  # the calls: the tests' unoptimised copies ran inside the libraries built at -O1.
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")
  # Programs too, so that one precompiled header serves libraries and programs.
  add_compile_options(-fPIC)
else()
  set(TESSARO_LIBRARY_TYPE STATIC)
endif()

# The fuzz harnesses as libFuzzer programs (scripts/fuzz): every target gets the
# coverage the fuzzer steers by, the harnesses link its driver.
option(TESSARO_FUZZ "Build the fuzz harnesses as libFuzzer programs (clang only)" OFF)
if(TESSARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARO_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fastest linker at hand. mold links in the foreground, so that ninja's job count holds
# and the link's time is the build's.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold TESSARO_HAS_MOLD)
check_linker_flag(CXX -fuse-ld=lld TESSARO_HAS_LLD)
if(TESSARO_HAS_MOLD)
  add_link_options(-fuse-ld=mold LINKER:--no-fork)
elseif(TESSARO_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# tessaro_pack_relocations(target): relative relocations packed, for a program
# whose resident size counts. Unpacked, a position-independent program reads a
# megabyte of them at every start and keeps those pages. mold packs them without
# the C library's version that must go with them, so such a program links with
# GNU ld.
check_linker_flag(CXX "-fuse-ld=bfd;LINKER:-z,pack-relative-relocs" TESSARO_HAS_BFD_RELR)
function(tessaro_pack_relocations target)
  if(NOT TESSARO_HAS_BFD_RELR)
    return()
  endif()
  get_target_property(options ${target} LINK_OPTIONS)
  list(REMOVE_ITEM options -fuse-ld=mold -fuse-ld=lld LINKER:--no-fork)
  list(APPEND options -fuse-ld=bfd LINKER:-z,pack-relative-relocs)
  set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
endfunction()

# Optimised builds put each function in a section of its own, so that a
# program's link can place the code its start and idle blocks run together
# (tessaro_order_code). The code itself is the same.
add_compile_options($<$<CONFIG:Release,RelWithDebInfo>:-ffunction-sections>)

# tessaro_order_code(target list...): with GNU ld (after tessaro_pack_relocations),
# the functions the lists name come first in the program's code, side by side,
# in the lists' order.
# The kernel maps a faulting page's neighbours too, so code that runs at start
# and while idle, spread over the whole program, would keep nearly all of it
# resident. Names the code no longer has are passed over. The list goes at the
# head of .text in GNU ld's own script for such a link: in a section of their
# own, the functions would fall outside what profilers take for the code.
function(tessaro_order_code target)
  if(NOT TESSARO_HAS_BFD_RELR OR TESSARO_SANITIZE OR TESSARO_FUZZ)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -fuse-ld=bfd -Wl,-z,pack-relative-relocs -Wl,--verbose
                          -x c++ /dev/null -o /dev/null
                  OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE ignored)
  set(rule "==================================================")
  string(FIND "${verbose}" "${rule}\n" begin)
  string(FIND "${verbose}" "\n${rule}" end REVERSE)
  set(head "  .text           :\n  {\n")
  string(FIND "${verbose}" "${head}" text)
  if(begin LESS 0 OR end LESS_EQUAL begin OR text LESS begin OR text GREATER end)
    message(STATUS "GNU ld's script shows no .text to order: ${target} keeps the compiler's order")
    return()
  endif()
  string(LENGTH "${rule}\n" skip)
  math(EXPR begin "${begin} + ${skip}")
  math(EXPR length "${end} - ${begin} + 1")
  string(SUBSTRING "${verbose}" ${begin} ${length} script)
  set(includes "")
  foreach(list ${ARGN})
    string(APPEND includes "    INCLUDE ${list}\n")
  endforeach()
  string(REPLACE "${head}" "${head}${includes}" script "${script}")
  # Rewritten only when it changed, so that configuring again does not relink.
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}-code-order.ld)
  file(WRITE ${file}.new "${script}")
  configure_file(${file}.new ${file} COPYONLY)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:LINKER:-T,${file}>)
  # The script too: a list added or dropped relinks.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARGN} ${file})
endfunction()

# A fresh clone in another folder must still hit the cache: hash paths relative to the source
# root, and keep the clone's folder out of __FILE__ (the unity sources include every file by its
# full path, and the test framework records __FILE__). Precompiled headers are cached too; their
# compile-time macros are the build's own.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
