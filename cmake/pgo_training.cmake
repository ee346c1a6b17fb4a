# The training runs of the profile-guided build: the one-thread program with
# counters (PROGRAM, from the training build BUILD) runs the training runs
# (training_runs.cmake) in a scratch folder beside OUT, and the counts are
# merged into OUT/corvane.profdata with PROFDATA.

include(${CMAKE_CURRENT_LIST_DIR}/training_runs.cmake)

set(work ${OUT}/runs)
corvane_run_training(${PROGRAM} 1 ${BUILD} ${work} LLVM_PROFILE_FILE=${work}/%p.profraw)

file(GLOB counts ${work}/*.profraw)
execute_process(COMMAND ${PROFDATA} merge -o ${OUT}/corvane.profdata ${counts} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Merging the training counts failed")
endif()
file(REMOVE_RECURSE ${work})
