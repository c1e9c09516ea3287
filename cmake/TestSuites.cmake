# lkv_test_suites(<target> [PREFIX text] [RUN_SERIAL] [LABELS labels...] [ENVIRONMENT VAR=value...])
# registers a GoogleTest program with ctest as one test per suite, named PREFIX, the program's
# name without "_tests" and a dot, then the suite's (game_world.Effects), that runs the suite's
# tests in one process from the program's build folder (gtest's own report names each test that
# failed). A process per test costs more than most tests: a sanitized test program takes a
# tenth of a second to start and end, a third of the sanitized pass's test time when each of
# its two thousand tests had one. The suites are listed from the program after each link, as
# gtest_discover_tests lists tests; until the program is built ctest sees one test that fails.
#
# Run as a script (cmake -P, after a link): lists the suites of `program` into `out`.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${dir}" TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}${errors}")
  endif()
  # A suite's line starts the line and ends its name with a dot ("Inst/Suite." for a
  # parameterised one, perhaps followed by "  # TypeParam = ..."); tests' lines are indented.
  string(REGEX MATCHALL "\n[^ \n.#]+\\." lines "\n${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${line}")
    if(NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endforeach()
  file(WRITE "${out}" "set(lkv_suites [==[${suites}]==])\n")
  return()
endif()

set(LKV_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(lkv_test_suites target)
  cmake_parse_arguments(S "RUN_SERIAL" "PREFIX" "LABELS;ENVIRONMENT" ${ARGN})
  string(REGEX REPLACE "(_display)?_tests$" "" stem "${target}")
  set(S_PREFIX "${S_PREFIX}${stem}.")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-Dprogram=$<TARGET_FILE:${target}>" "-Dout=${base}.cmake"
            "-Ddir=${CMAKE_CURRENT_BINARY_DIR}" -P "${LKV_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${base}.cmake"
    VERBATIM)

  # A hang guard for a whole suite: the slowest (the UI pictures, 15 tests) took 140 s sanitized
  # beside the display runs on two cores.
  set(props "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] TIMEOUT 900")
  if(S_RUN_SERIAL)
    string(APPEND props " RUN_SERIAL TRUE")
  endif()
  if(S_LABELS)
    string(APPEND props " LABELS [==[${S_LABELS}]==]")
  endif()
  if(S_ENVIRONMENT)
    string(APPEND props " ENVIRONMENT [==[${S_ENVIRONMENT}]==]")
  endif()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[${base}.cmake]==])
  include([==[${base}.cmake]==])
  foreach(suite IN LISTS lkv_suites)
    add_test(\"${S_PREFIX}\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${S_PREFIX}\${suite}\" PROPERTIES ${props})
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
