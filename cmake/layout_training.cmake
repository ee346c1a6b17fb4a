# Lays the linked THREADS-thread PROGRAM (with its relocations) out by its
# training runs and rewrites it in place: BOLT (llvm-bolt) makes a copy with
# counters in OUT, the copy runs the training runs (training_runs.cmake, on the
# traces and parameter files of the build BUILD), MERGE (merge-fdata) adds up
# their counts, and BOLT lays PROGRAM out by them. Identical functions are not
# folded into one: the kernel tells methods apart by their functions' addresses.

include(${CMAKE_CURRENT_LIST_DIR}/training_runs.cmake)

function(corvane_run_tool what)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${OUT}/${what}.log ERROR_FILE ${OUT}/${what}.log RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} of ${PROGRAM} failed (status ${status}): see ${OUT}/${what}.log")
  endif()
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
corvane_run_tool(counters ${BOLT} ${PROGRAM} -o ${OUT}/with_counters -instrument
                 -instrumentation-file=${OUT}/counts -instrumentation-file-append-pid)
corvane_run_training(${OUT}/with_counters ${THREADS} ${BUILD} ${OUT}/runs)
file(GLOB counts ${OUT}/counts.*.fdata)
corvane_run_tool(merge ${MERGE} -q -o ${OUT}/counts.fdata ${counts})
corvane_run_tool(layout ${BOLT} ${PROGRAM} -o ${OUT}/laid_out -data=${OUT}/counts.fdata
                 -reorder-blocks=ext-tsp -reorder-functions=hfsort -split-functions -split-all-cold -split-eh
                 -use-gnu-stack -update-debug-sections)
file(RENAME ${OUT}/laid_out ${PROGRAM})
file(REMOVE_RECURSE ${OUT}/with_counters ${OUT}/runs ${counts})
