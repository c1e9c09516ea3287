# run_sim(OUT LABEL ARG...): runs the simulator ${SIM} with the arguments; a run that does not exit
# 0 fails the test with its output, labelled. OUT receives the output.
function(run_sim out label)
  execute_process(COMMAND ${SIM} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: exit ${rc}\n${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
