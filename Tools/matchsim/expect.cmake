# Runs the simulator once with ARGS (a list); it must exit 0, and every regular expression in
# EXPECT (a list) must match its output.
include(${CMAKE_CURRENT_LIST_DIR}/run_sim.cmake)
run_sim(text "the run" ${ARGS})
foreach(pattern IN LISTS EXPECT)
  string(REGEX MATCH "${pattern}" hit "${text}")
  if(NOT hit)
    message(FATAL_ERROR "no match for '${pattern}'\n${text}")
  endif()
endforeach()
