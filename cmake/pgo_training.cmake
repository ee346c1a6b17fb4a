# The training runs of the profile-guided build: the one-thread program with
# counters (PROGRAM, from the training build BUILD) runs each trace below with
# the shipped finite parameter file in a scratch folder beside OUT, and the
# counts are merged into OUT/corvane.profdata with PROFDATA.
#
# trace (in BUILD) : instructions
set(training
  testdata/model/int_branch_long.zt:100000
  testdata/programs/sort-search.zt:40000
  testdata/programs/strings.zt:30000
  testdata/programs/matrix-fp.zt:30000)

set(work ${OUT}/runs)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
foreach(file decode.map quorl.arch model1.parms zel.id)
  file(COPY ${BUILD}/data/${file} DESTINATION ${work})
endforeach()

foreach(entry IN LISTS training)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 trace)
  list(GET entry 1 instructions)
  message(STATUS "Training run: ${trace}, ${instructions} instructions")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LLVM_PROFILE_FILE=${work}/%p.profraw
            ${PROGRAM} --WORKLOAD -format zaravi -name ${BUILD}/${trace} --DRIVER -name model model1.parms
            ${instructions} training
    WORKING_DIRECTORY ${work}
    OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The training run on ${trace} stopped with status ${status}")
  endif()
endforeach()

file(GLOB counts ${work}/*.profraw)
execute_process(COMMAND ${PROFDATA} merge -o ${OUT}/corvane.profdata ${counts} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Merging the training counts failed")
endif()
file(REMOVE_RECURSE ${work})
