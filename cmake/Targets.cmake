# One library target per folder; the folder's tests/ become one test executable.
include(GoogleTest)

# A target's sources compile together in batches, so that the standard library, Boost and
# GoogleTest are parsed and their templates instantiated once per batch rather than once per
# file. File-local names therefore differ across the files of one target.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
# Batches stay bounded so that a growing target still compiles on every core.
set(TESSARO_UNITY_BATCH 32 CACHE STRING "Sources compiled together in a library target")
set(TESSARO_TEST_UNITY_BATCH 64 CACHE STRING "Sources compiled together in a test target")
# Clang is handed a precompiled header in -Xclang arguments, whose absolute paths the compiler
# cache cannot make relative: a clone in another folder would miss the cache for every unit
# that takes one. Clang builds about 7 % faster with them, GCC (given -include) about 18 %.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(pch_default OFF)
else()
  set(pch_default ON)
endif()
option(TESSARO_PCH "Precompile the standard library and test framework headers" ${pch_default})
option(TESSARO_TESTS "Build the test programs" ON)

# Each test binary runs as this many processes, each taking every n-th test, instead of one
# process per test; GoogleTest still reports every test by name in the output.
set(TESSARO_TEST_SHARDS 2 CACHE STRING "Processes per test binary")

set(TESSARO_STD_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)

# Precompiled headers are built once and shared by every target: one of the standard library
# for the libraries and one that adds GoogleTest for the test programs.
if(TESSARO_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/anchor.cpp CONTENT "")
  add_library(tessaro_pch OBJECT ${CMAKE_BINARY_DIR}/pch/anchor.cpp)
  target_precompile_headers(tessaro_pch PRIVATE ${TESSARO_STD_HEADERS})
  if(TESSARO_TESTS)
    add_library(tessaro_test_pch OBJECT ${CMAKE_BINARY_DIR}/pch/anchor.cpp)
    target_link_libraries(tessaro_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(tessaro_test_pch PRIVATE ${TESSARO_STD_HEADERS} <gtest/gtest.h>)
  endif()
  # GCC takes a precompiled header only at the optimisation it was made with.
  if(TESSARO_SANITIZE)
    add_library(tessaro_pch_o1 OBJECT ${CMAKE_BINARY_DIR}/pch/anchor.cpp)
    target_compile_options(tessaro_pch_o1 PRIVATE -O1)
    target_precompile_headers(tessaro_pch_o1 PRIVATE ${TESSARO_STD_HEADERS})
  endif()
endif()

# The test programs' memmove, compiled once for all of them: it must be in each program
# itself, before the sanitizer runtime's.
if(TESSARO_SANITIZE AND TESSARO_TESTS)
  add_library(tessaro_checked_memmove OBJECT ${CMAKE_SOURCE_DIR}/libs/testing/CheckedMemmove.cpp)
  set_target_properties(tessaro_checked_memmove PROPERTIES UNITY_BUILD OFF)
endif()

function(tessaro_use_pch target donor)
  if(TESSARO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# A GoogleTest program over `sources`, run by ctest as TESSARO_TEST_SHARDS processes
# (SHARDS for a program whose long tests need more). DATA names the folder handed
# to the tests as TESSARO_TEST_DATA. COST: about the seconds one process takes on
# two busy cores, for a program whose processes run long. WAITS: a program whose
# tests spend most of their time waiting on the program they start, the display
# and the card's clock (the window tests take about a quarter of a processor);
# scripts/test lets ctest run two entries a processor, and the other test
# programs' entries count as two. Without a record of
# earlier runs (a fresh clone) ctest starts entries in the order they are declared,
# which leaves the longest, declared last, running alone at the end; it starts
# the costliest first, so that the short ones fill the end instead.
function(tessaro_test_program name)
  if(NOT TESSARO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WAITS" "DATA;SHARDS;COST" "SOURCES;LINK;INCLUDE" ${ARGN})
  set(processors 2)
  if(ARG_WAITS)
    set(processors 1)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS ${TESSARO_TEST_SHARDS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/libs/testing ${ARG_INCLUDE})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TESSARO_TEST_UNITY_BATCH})
  tessaro_use_pch(${name} tessaro_test_pch)
  if(TARGET tessaro_checked_memmove)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:tessaro_checked_memmove>)
  endif()
  foreach(index RANGE 1 ${ARG_SHARDS})
    math(EXPR shard "${index} - 1")
    # Without a runtime folder the sound server's library makes one in /tmp for
    # every fresh home and never removes it: the tests give it one in the build.
    # Without a session bus the windowing library's D-Bus client forks
    # dbus-launch from the threaded test process, and under the sanitizers the
    # child can wait forever on an allocator lock: no bus is named, as the
    # program itself does.
    set(environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard}
        PULSE_RUNTIME_PATH=${CMAKE_BINARY_DIR}/pulse-runtime
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/no-session-bus)
    if(ARG_DATA)
      list(APPEND environment TESSARO_TEST_DATA=${ARG_DATA})
    endif()
    add_test(NAME ${name}/${index} COMMAND ${name})
    set_tests_properties(${name}/${index} PROPERTIES ENVIRONMENT "${environment}" PROCESSORS ${processors})
    if(ARG_COST)
      set_tests_properties(${name}/${index} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# Keeps every shard of the test program `program`, declared in this folder, from
# running beside another test holding `lock` (a shared system resource).
function(tessaro_test_lock program lock)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(test MATCHES "^${program}/[0-9]+$")
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK ${lock})
    endif()
  endforeach()
endfunction()

# Names `path` (a file, a folder or a target's $<TARGET_FILE:...>) to the program `target`
# (a test program, a fuzz replay or a benchmark) as the macro `name`, relative to the
# program's folder, for testing_support::besideProgram (libs/testing/BesideProgram.h).
# An absolute path compiled in would keep a clone in another folder from the compiler cache.
function(tessaro_test_path target name path)
  target_compile_definitions(${target} PRIVATE
    ${name}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>")
endfunction()

# FOLDERS: a large library whose topic subfolders (each with its own tests/) form one target.
# TEST_SHARDS: processes for its test program, when the default is too few; TEST_COST
# the COST of each (tessaro_test_program).
# CHECKED_AT_O1: the sanitizer build compiles the library at -O1, for signal processing
# that the tests run for minutes. The sanitizers check optimised code all the same; at
# -O0 their checks of every local and every inline accessor call double the tests' time.
function(tessaro_library name)
  cmake_parse_arguments(ARG "CHECKED_AT_O1" "INCLUDE_ROOT;TEST_SHARDS;TEST_COST" "FOLDERS;LINK;PRIVATE_LINK" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(sources "")
  set(test_sources "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    file(GLOB folder_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*.cpp)
    list(APPEND sources ${folder_sources})
    list(APPEND test_sources ${folder_tests})
  endforeach()
  add_library(${name} ${TESSARO_LIBRARY_TYPE} ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TESSARO_UNITY_BATCH})
  if(ARG_CHECKED_AT_O1 AND TESSARO_SANITIZE)
    # Without -O2's value ranges GCC takes bounded counters for any int and
    # warns of truncated text that cannot happen; the optimised builds check it.
    target_compile_options(${name} PRIVATE -O1 $<$<CXX_COMPILER_ID:GNU>:-Wno-format-truncation>)
    tessaro_use_pch(${name} tessaro_pch_o1)
  else()
    tessaro_use_pch(${name} tessaro_pch)
  endif()
  if(test_sources)
    # A folder's tests may use what its library uses privately.
    tessaro_test_program(${name}_tests SOURCES ${test_sources} LINK ${name} ${ARG_PRIVATE_LINK}
      DATA ${CMAKE_CURRENT_SOURCE_DIR}/tests/data SHARDS ${ARG_TEST_SHARDS} COST ${ARG_TEST_COST})
  endif()
endfunction()
