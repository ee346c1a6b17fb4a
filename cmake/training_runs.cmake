# The training runs of the release build's two profiles: the compiler's branch
# counts (pgo_training.cmake) and the linked program's code layout
# (layout_training.cmake).
#
# corvane_run_training(<program> <build> <work> [<NAME=VALUE>...]) runs
# <program> on each trace below (in <build>) with the shipped finite parameter
# file, in the scratch folder <work> (made afresh), with the given variables
# in its environment.
#
# trace (in <build>) : instructions
set(corvane_training
  testdata/model/int_branch_long.zt:100000
  testdata/programs/sort-search.zt:40000
  testdata/programs/strings.zt:30000
  testdata/programs/matrix-fp.zt:30000)

function(corvane_run_training program build work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  foreach(file decode.map quorl.arch model1.parms zel.id)
    file(COPY ${build}/data/${file} DESTINATION ${work})
  endforeach()
  foreach(entry IN LISTS corvane_training)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 trace)
    list(GET entry 1 instructions)
    message(STATUS "Training run: ${trace}, ${instructions} instructions")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
              ${program} --WORKLOAD -format zaravi -name ${build}/${trace} --DRIVER -name model model1.parms
              ${instructions} training
      WORKING_DIRECTORY ${work}
      OUTPUT_QUIET ERROR_QUIET
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The training run on ${trace} stopped with status ${status}")
    endif()
  endforeach()
endfunction()
