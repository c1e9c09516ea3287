# Runs the simulator once with ARGS (a list); it must exit 0, and every regular expression in
# EXPECT (a list) must match its output.
execute_process(COMMAND ${SIM} ${ARGS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n${text}")
endif()
foreach(pattern IN LISTS EXPECT)
  string(REGEX MATCH "${pattern}" hit "${text}")
  if(NOT hit)
    message(FATAL_ERROR "no match for '${pattern}'\n${text}")
  endif()
endforeach()
