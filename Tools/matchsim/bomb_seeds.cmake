# Plays Team Battle on the bomb arena once per seed in SEEDS, each run in its own process, with
# ARGS (a list) for the rest of the match. Every run must keep its invariants, and at least one
# round over all the runs must end with the bomb: exploded or defused.
if(NOT DEFINED SEEDS)
  set(SEEDS 1 2 3 4 5)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_sim.cmake)

set(resolved 0)
foreach(seed IN LISTS SEEDS)
  run_sim(text "seed ${seed}" --mode 0 --map arena-bomb ${ARGS} --seed ${seed})
  string(REGEX MATCH "bombs_planted=([0-9]+) bombs_exploded=([0-9]+) bombs_defused=([0-9]+)" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "seed ${seed}: no objectives line\n${text}")
  endif()
  message(STATUS "seed ${seed}: planted ${CMAKE_MATCH_1}, exploded ${CMAKE_MATCH_2}, defused ${CMAKE_MATCH_3}")
  math(EXPR resolved "${resolved} + ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3}")
endforeach()
if(resolved EQUAL 0)
  message(FATAL_ERROR "no round of seeds ${SEEDS} ended with the bomb")
endif()
