# Code layout of the model programs by profiles of their training runs.
#
# CORVANE_LAYOUT (on with CORVANE_PGO unless set): each program is linked with
# its relocations kept, and after each link layout_training.cmake rewrites it
# in place with llvm-bolt-16: the training runs (training_runs.cmake) of a copy
# with counters give each block's and call's count, and the program's hot
# blocks are laid out in the order they run, the functions that call each
# other side by side and the cold blocks apart. The model's hot path spans far
# more code than the first-level instruction cache holds; this layout fetches
# it in fewer lines.

option(CORVANE_LAYOUT "Lay the model programs' code out by profiles of their training runs" ${CORVANE_PGO})

if(CORVANE_LAYOUT)
  find_program(CORVANE_LLVM_BOLT NAMES llvm-bolt-16 llvm-bolt REQUIRED)
  find_program(CORVANE_MERGE_FDATA NAMES merge-fdata-16 merge-fdata REQUIRED)
  # The tool finds its counters' runtime beside its own real location.
  file(REAL_PATH ${CORVANE_LLVM_BOLT} CORVANE_LLVM_BOLT_REAL)
endif()

# corvane_lay_out(<program> <threads>)
# Lays the <threads>-thread <program> out after each link; the training runs
# need the build's parameter files and traces.
function(corvane_lay_out program threads)
  if(NOT CORVANE_LAYOUT)
    return()
  endif()
  target_link_options(${program} PRIVATE -Wl,--emit-relocs)
  # A changed layout step or training list links and lays the program out again.
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/layout_training.cmake ${PROJECT_SOURCE_DIR}/cmake/training_runs.cmake)
  add_dependencies(${program} corvane_decode_data corvane_model_parms corvane_model_traces corvane_program_traces)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DTHREADS=${threads} -DBUILD=${CMAKE_BINARY_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/layout/${program} -DBOLT=${CORVANE_LLVM_BOLT_REAL}
            -DMERGE=${CORVANE_MERGE_FDATA} -P ${PROJECT_SOURCE_DIR}/cmake/layout_training.cmake
    COMMENT "Laying out ${program} by its training runs"
    VERBATIM)
endfunction()
