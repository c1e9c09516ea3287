# Runs the simulator with seed 42 twice and with seed 43 once, each in its own process: the two
# 42 digests must agree and the 43 digest must differ.
function(digest_of seed out)
  execute_process(COMMAND ${SIM} --mode 1 --seed ${seed} --seconds 60
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "seed ${seed}: exit ${rc}\n${text}")
  endif()
  string(REGEX MATCH "digest ([0-9a-f]+)" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "seed ${seed}: no digest\n${text}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

digest_of(42 first)
digest_of(42 second)
digest_of(43 other)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "seed 42 gave ${first} and ${second}")
endif()
if(first STREQUAL other)
  message(FATAL_ERROR "seeds 42 and 43 gave the same digest ${first}")
endif()
