# Profile-guided optimisation of the model programs.
#
# CORVANE_PGO_GENERATE: every object and program of this build counts its
# branches (used by the training build below).
# CORVANE_PGO: before anything of this build compiles, a training build of the
# one-thread program with counters (build/<preset>/pgo/build) runs the shipped
# traces of the training list (pgo_training.cmake) and its counts are merged
# into build/<preset>/pgo/corvane.profdata; every object is then compiled with
# it. Functions the profile does not know (the tests, code compiled only for
# more threads, code changed since the training) are compiled as without it.
# The training runs once per build directory: remove build/<preset>/pgo and
# build from clean to train again on changed code.

option(CORVANE_PGO "Optimise with a profile of training runs of the one-thread program" OFF)
option(CORVANE_PGO_GENERATE "Build with profile counters (the training build)" OFF)

if(CORVANE_PGO_GENERATE)
  add_compile_options(-fprofile-instr-generate)
  add_link_options(-fprofile-instr-generate)
endif()

if(CORVANE_PGO)
  find_program(CORVANE_LLVM_PROFDATA NAMES llvm-profdata-16 llvm-profdata REQUIRED)
  include(ExternalProject)
  set(CORVANE_PGO_DIR ${CMAKE_BINARY_DIR}/pgo)
  set(CORVANE_PGO_PROFILE ${CORVANE_PGO_DIR}/corvane.profdata)
  set(training_build ${CORVANE_PGO_DIR}/build)
  set(forwarded)
  foreach(var CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
              CMAKE_BUILD_TYPE CMAKE_C_FLAGS_RELWITHDEBINFO CMAKE_CXX_FLAGS_RELWITHDEBINFO)
    if(DEFINED ${var})
      list(APPEND forwarded -D${var}=${${var}})
    endif()
  endforeach()
  # The build's own generators count too: their counts go to a folder nobody reads.
  ExternalProject_Add(corvane_pgo_training
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${training_build}
    STAMP_DIR ${CORVANE_PGO_DIR}/stamp
    TMP_DIR ${CORVANE_PGO_DIR}/tmp
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${forwarded} -DCORVANE_PGO=OFF -DCORVANE_PGO_GENERATE=ON
               -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_FUZZERS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} -E env LLVM_PROFILE_FILE=${CORVANE_PGO_DIR}/generators/%p.profraw
                  ${CMAKE_COMMAND} --build ${training_build} --target corvane.scroll.java corvane_decode_data
                  corvane_model_parms corvane_model_traces corvane_program_traces
    INSTALL_COMMAND ${CMAKE_COMMAND} -DPROGRAM=${training_build}/corvane.scroll.java
                    -DBUILD=${training_build} -DOUT=${CORVANE_PGO_DIR} -DPROFDATA=${CORVANE_LLVM_PROFDATA}
                    -P ${PROJECT_SOURCE_DIR}/cmake/pgo_training.cmake
    BUILD_BYPRODUCTS ${CORVANE_PGO_PROFILE}
    USES_TERMINAL_BUILD ON)
endif()

# corvane_use_profile()
# Call last: every compiled target of the build waits for the profile and is
# compiled with it.
function(corvane_use_profile)
  if(NOT CORVANE_PGO)
    return()
  endif()
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY)$")
        add_dependencies(${target} corvane_pgo_training)
        target_compile_options(${target} PRIVATE -fprofile-instr-use=${CORVANE_PGO_PROFILE}
                               -Wno-profile-instr-out-of-date -Wno-profile-instr-unprofiled)
      endif()
    endforeach()
  endwhile()
endfunction()
