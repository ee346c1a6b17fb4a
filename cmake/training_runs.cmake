# The training runs of the release build's two profiles: the compiler's branch
# counts (pgo_training.cmake) and the linked programs' code layout
# (layout_training.cmake).
#
# corvane_run_training(<program> <threads> <build> <work> [<NAME=VALUE>...])
# runs the <threads>-thread <program> on the traces below (in <build>) with
# the shipped finite parameter file of its thread count, in the scratch folder
# <work> (made afresh), with the given variables in its environment. The
# one-thread program runs each trace of corvane_training alone; a program of
# more threads runs once, thread t on the (t mod 3)-th real-program trace.
#
# trace (in <build>) : instructions
set(corvane_training
  testdata/model/int_branch_long.zt:100000
  testdata/programs/sort-search.zt:40000
  testdata/programs/strings.zt:30000
  testdata/programs/matrix-fp.zt:30000)
set(corvane_spread_training
  testdata/programs/sort-search.zt
  testdata/programs/strings.zt
  testdata/programs/matrix-fp.zt)
# instructions of all threads
set(corvane_spread_instructions 100000)

function(corvane_run_training program threads build work)
  set(env ${ARGN})
  set(parms model${threads}.parms)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  foreach(file decode.map quorl.arch ${parms} zel.id)
    file(COPY ${build}/data/${file} DESTINATION ${work})
  endforeach()
  if(threads EQUAL 1)
    foreach(entry IN LISTS corvane_training)
      string(REPLACE ":" ";" entry ${entry})
      list(GET entry 0 trace)
      list(GET entry 1 instructions)
      corvane_training_run(${instructions} ${trace})
    endforeach()
  else()
    list(LENGTH corvane_spread_training count)
    math(EXPR last "${threads} - 1")
    set(traces)
    foreach(thread RANGE ${last})
      math(EXPR index "${thread} % ${count}")
      list(GET corvane_spread_training ${index} trace)
      list(APPEND traces ${trace})
    endforeach()
    corvane_training_run(${corvane_spread_instructions} ${traces})
  endif()
endfunction()

# One run of corvane_run_training's program on the given traces (one per
# thread).
function(corvane_training_run instructions)
  set(workloads)
  foreach(trace IN LISTS ARGN)
    list(APPEND workloads --WORKLOAD -format zaravi -name ${build}/${trace})
  endforeach()
  list(JOIN ARGN ", " traces)
  message(STATUS "Training run: ${traces}, ${instructions} instructions")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${program} ${workloads} --DRIVER -name model ${parms} ${instructions} training
    WORKING_DIRECTORY ${work}
    OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The training run of ${program} on ${traces} stopped with status ${status}")
  endif()
endfunction()
