# Build conventions shared by every layer.
#
# lkv_layer(<target> [DIRS subfolders...] [DEPS libs...] [TEST_DEPS libs...] [BENCH_DEPS libs...]
#           [FUZZ_DEPS libs...] [TEST_ENV VAR=value...] [TEST_LABELS labels...]
#           [ALONE files...] [POSIX_ONLY regexes...])
# called from a layer directory builds (from the listed sub-folders only, when DIRS is given: one
# library whose subsystems each keep a folder of their own):
#   <target>            static library of every *.cpp below the directory, except tests, fuzzers,
#                       benchmarks and the other platform's files (*_win32.cpp / *_posix.cpp, and
#                       on Windows the files matching a POSIX_ONLY regex: whole back ends
#                       that only POSIX builds have);
#   <target>_tests      one GoogleTest program of every *_test.cpp, registered with ctest a
#                       test per suite (cmake/TestSuites.cmake);
#   <target>_display_tests  the same for *_display_test.cpp: tests that open a window, labelled
#                       "display", run one at a time (windows on one X server take the focus
#                       from each other), and skip when no X display answers;
#   bench_<target>      one Google Benchmark program of the *_bench.cpp files without a main of their
#                       own, and bench_<name> for each one with its own main (LKV_BENCH); not run by
#                       ctest, and built by the target `benchmarks` rather than `all`;
#   fuzz_<name>         one libFuzzer program per *_fuzz.cpp (LKV_FUZZ);
# ALONE names files (relative to the layer's folder) compiled on their own in a batched build:
# their file-local names would clash with a neighbour's in the same batch, or (a file replacing
# operator new) a program must take the file from the library only when it uses the file.
#   <name>              one program per <name>_main.cpp, linked with the layer (the layer's
#                       commands: the server, the data tools). The game, `lkv`, is the top
#                       layer's (Game/Program): only it links the screen layers and the match
#                       world, handing the App their installers.

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

set(LKV_WARNINGS -Wall -Wextra)

# Precompiled headers, each made once a build tree and shared: GoogleTest's header with the
# standard library's most used ones for the test programs (a third of a test file's compile),
# and in unoptimised builds (the sanitized one) the standard library's for the layers, their
# programs and benchmarks (about a second and a half of every batch's compile, half of it at
# -O0). Optimised layers read the headers themselves: g++ 12 leaves the warning pragmas of
# libstdc++ out of a precompiled header, and at -O2 the -Warray-bounds that char_traits.h turns
# off for itself then fires falsely on string moves. g++ takes a shared header only where the
# macros it was made with are defined alike: every user defines SDL's _REENTRANT (obsolete in
# glibc, where _GNU_SOURCE covers it), whether it links SDL or not, and the headers are made
# without any target's own macros.
# Not under a compiler launcher (ccache caches whole compiles and does not take precompiled
# headers without extra settings), so they serve clean builds such as CI's; other compilers
# (clang for the fuzzers) precompile GoogleTest's header per test program instead.
if(NOT DEFINED LKV_TEST_PCH)
  set(LKV_TEST_PCH ON)
  if(CMAKE_CXX_COMPILER_LAUNCHER OR WIN32)
    set(LKV_TEST_PCH OFF)
  endif()
endif()
set(LKV_SHARED_PCH OFF)
set(LKV_STD_PCH OFF)
if(LKV_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(LKV_SHARED_PCH ON)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(LKV_STD_PCH ON)
  endif()
endif()
set(LKV_STD_HEADERS algorithm array atomic chrono cmath cstdint cstdio cstdlib cstring deque filesystem
    functional map memory mutex optional set span string string_view thread unordered_map utility vector)
list(TRANSFORM LKV_STD_HEADERS REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:<\\1>>")

# The target that makes one shared precompiled header (from an empty file) for its users.
function(lkv_pch_maker name)
  if(TARGET ${name})
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}.cpp
       CONTENT "// Only the precompiled headers that targets share are made from this.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_compile_options(${name} PRIVATE ${LKV_WARNINGS})
  target_precompile_headers(${name} PRIVATE ${LKV_STD_HEADERS} ${ARGN})
endfunction()

# A layer, program or benchmark: the standard library's headers.
macro(lkv_std_headers target)
  if(LKV_STD_PCH)
    lkv_pch_maker(lkv_std_pch)
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_precompile_headers(${target} REUSE_FROM lkv_std_pch)
  endif()
endmacro()

# Test programs: the precompiled header, and -Og for the test files themselves in optimised
# builds (the code under test keeps its own flags; test bodies gain nothing from -O2, which
# costs half again their compile time; -O1 costs the same as -Og but makes g++ 12 warn falsely
# of -Warray-bounds in inlined std::string moves).
macro(lkv_test_program target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-Og>)
  if(LKV_SHARED_PCH)
    if(NOT TARGET lkv_test_pch)
      lkv_pch_maker(lkv_test_pch <gtest/gtest.h>)
      target_link_libraries(lkv_test_pch PRIVATE GTest::gtest)
      target_compile_options(lkv_test_pch PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-Og>)
    endif()
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_precompile_headers(${target} REUSE_FROM lkv_test_pch)
  elseif(LKV_TEST_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
endmacro()

if(LKV_SANITIZE)
  # Without UBSan's object-size check: AddressSanitizer finds every access outside an object that
  # it would, and in clang the check keeps small functions (the vector maths) from being inlined,
  # which made the match simulations' tests take half again as long.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=object-size -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Sanitized programs are linked position-dependent: a position-independent one relocates every
  # pointer of the sanitizers' tables of globals (two million in a large test program) at each
  # start, which took half of a test process's start-up and a third of its link.
  add_link_options(-no-pie)
endif()
if(LKV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LKV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each layer's folder and declared dependencies, in the order the layers are added (lowest first),
# for the include check (scripts/tests/check_layers.py) that ctest runs.
set_property(GLOBAL PROPERTY LKV_LAYER_COUNT 0)
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers)
macro(lkv_record_layer target)
  get_property(order GLOBAL PROPERTY LKV_LAYER_COUNT)
  math(EXPR next "${order} + 1")
  set_property(GLOBAL PROPERTY LKV_LAYER_COUNT ${next})
  string(JOIN " " deps_text ${L_DEPS})
  string(JOIN " " test_deps_text ${L_TEST_DEPS} ${L_BENCH_DEPS} ${L_FUZZ_DEPS})
  file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(WRITE ${CMAKE_BINARY_DIR}/layers/${target}.txt
    "order=${order}\ndir=${rel_dir}\ndeps=${deps_text}\ntest_deps=${test_deps_text}\n")
endmacro()

function(lkv_layer target)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;TEST_DEPS;BENCH_DEPS;FUZZ_DEPS;TEST_ENV;TEST_LABELS;ALONE;POSIX_ONLY" ${ARGN})
  foreach(f ${L_ALONE})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "${target}: ALONE names ${f}, which is not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set(roots ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_DIRS)
    list(TRANSFORM L_DIRS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE roots)
  endif()
  set(patterns "")
  foreach(root ${roots})
    list(APPEND patterns ${root}/*.cpp ${root}/*.c)
  endforeach()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${patterns})
  set(sources "")
  set(tests "")
  set(display_tests "")
  set(benches "")
  set(fuzzers "")
  set(programs "")
  if(WIN32)
    set(other_platform "_posix\\.(c|cpp)$")
  else()
    set(other_platform "_win32\\.(c|cpp)$")
  endif()
  foreach(f ${all})
    if(f MATCHES "${other_platform}")
      continue()
    endif()
    if(WIN32)
      set(skip FALSE)
      foreach(pattern ${L_POSIX_ONLY})
        if(f MATCHES "${pattern}")
          set(skip TRUE)
        endif()
      endforeach()
      if(skip)
        continue()
      endif()
    endif()
    if(f MATCHES "_display_test\\.cpp$")
      list(APPEND display_tests ${f})
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_bench\\.cpp$")
      list(APPEND benches ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzzers ${f})
    elseif(f MATCHES "_main\\.cpp$")
      list(APPEND programs ${f})
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR})
  lkv_record_layer(${target})
  target_link_libraries(${target} ${scope} ${L_DEPS})
  if(sources)
    target_compile_options(${target} PRIVATE ${LKV_WARNINGS})
    if(LKV_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND target IN_LIST LKV_OPTIMISE_SANITIZED)
      # A header made at -O0 is refused at -O1 (__OPTIMIZE__ differs): these share one of their own.
      target_compile_options(${target} PRIVATE -O1)
      if(LKV_STD_PCH)
        if(NOT TARGET lkv_std_pch_o1)
          lkv_pch_maker(lkv_std_pch_o1)
          target_compile_options(lkv_std_pch_o1 PRIVATE -O1)
        endif()
        target_compile_definitions(${target} PRIVATE _REENTRANT)
        target_precompile_headers(${target} REUSE_FROM lkv_std_pch_o1)
      endif()
    else()
      lkv_std_headers(${target})
    endif()
  endif()

  foreach(f ${programs})
    get_filename_component(name ${f} NAME_WE)
    string(REGEX REPLACE "_main$" "" name ${name})
    add_executable(${name} ${f})
    target_compile_options(${name} PRIVATE ${LKV_WARNINGS})
    target_link_libraries(${name} PRIVATE ${target})
    lkv_std_headers(${name})
  endforeach()

  # The Windows cross-build runs no tests of its own (no GoogleTest for mingw here).
  if(WIN32)
    set(tests "")
    set(display_tests "")
  endif()
  if(tests)
    add_executable(${target}_tests ${tests})
    target_compile_options(${target}_tests PRIVATE ${LKV_WARNINGS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${L_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    lkv_test_program(${target}_tests)
    set(test_labels "")
    if(L_TEST_LABELS)
      set(test_labels LABELS "${L_TEST_LABELS}")
    endif()
    lkv_test_suites(${target}_tests ${test_labels} ENVIRONMENT ${L_TEST_ENV})
  endif()
  if(display_tests)
    add_executable(${target}_display_tests ${display_tests})
    target_compile_options(${target}_display_tests PRIVATE ${LKV_WARNINGS})
    target_link_libraries(${target}_display_tests PRIVATE ${target} ${L_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    lkv_test_program(${target}_display_tests)
    lkv_test_suites(${target}_display_tests PREFIX "display." LABELS display RUN_SERIAL
      ENVIRONMENT ${L_TEST_ENV})
  endif()

  if(LKV_BENCH)
    set(shared_benches "")
    foreach(f ${benches})
      file(READ ${f} text)
      if(text MATCHES "int main\\(")
        get_filename_component(name ${f} NAME_WE)
        string(REGEX REPLACE "_bench$" "" name ${name})
        add_executable(bench_${name} EXCLUDE_FROM_ALL ${f})
        add_dependencies(benchmarks bench_${name})
        target_compile_options(bench_${name} PRIVATE ${LKV_WARNINGS})
        lkv_std_headers(bench_${name})
        target_link_libraries(bench_${name} PRIVATE ${target} ${L_BENCH_DEPS} benchmark::benchmark)
      else()
        list(APPEND shared_benches ${f})
      endif()
    endforeach()
    if(shared_benches)
      add_executable(bench_${target} EXCLUDE_FROM_ALL ${shared_benches})
      add_dependencies(benchmarks bench_${target})
      target_compile_options(bench_${target} PRIVATE ${LKV_WARNINGS})
      lkv_std_headers(bench_${target})
      target_link_libraries(bench_${target} PRIVATE ${target} ${L_BENCH_DEPS} benchmark::benchmark_main)
    endif()
  endif()

  if(LKV_FUZZ)
    foreach(f ${fuzzers})
      get_filename_component(name ${f} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" name ${name})
      add_executable(fuzz_${name} ${f})
      target_link_libraries(fuzz_${name} PRIVATE ${target} ${L_FUZZ_DEPS})
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
  endif()
endfunction()

# lkv_display_test(<name> [TOOLS targets...]) registers display.<name>:
# scripts/tests/<name>_test.sh run with make_client_folder, lkv, the named tools and a work folder
# of its own, labelled display, one at a time (windows on one X server take the focus from each
# other), skipped (77) when no X display answers.
function(lkv_display_test name)
  cmake_parse_arguments(D "" "" "TOOLS" ${ARGN})
  set(tools "")
  foreach(tool ${D_TOOLS})
    list(APPEND tools $<TARGET_FILE:${tool}>)
  endforeach()
  add_test(NAME display.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/${name}_test.sh $<TARGET_FILE:make_client_folder> $<TARGET_FILE:lkv>
            ${tools} ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_tests_properties(display.${name} PROPERTIES
    LABELS display RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endfunction()
