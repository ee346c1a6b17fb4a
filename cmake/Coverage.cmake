# The coverage view of the model unit tests (the `coverage` preset).
#
# CORVANE_COVERAGE: every object is compiled with clang's source-based coverage
# counters. The target coverage_report builds the model unit tests and the
# shared model libraries they load, runs the tests and writes what they reach
# of model/ (tools/coverage_report.sh) into <build>/coverage/. It sets no
# target figure and CI does not build it.

option(CORVANE_COVERAGE "Compile with source-based coverage counters and add the coverage_report target" OFF)

if(CORVANE_COVERAGE)
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()

# corvane_add_coverage_report()
# After the tests: the report target over every model unit test registered by
# corvane_add_model_unit_test (the global property CORVANE_MODEL_UNIT_TESTS).
function(corvane_add_coverage_report)
  if(NOT CORVANE_COVERAGE)
    return()
  endif()
  find_program(CORVANE_LLVM_PROFDATA NAMES llvm-profdata-16 llvm-profdata REQUIRED)
  find_program(CORVANE_LLVM_COV NAMES llvm-cov-16 llvm-cov REQUIRED)
  get_property(tests GLOBAL PROPERTY CORVANE_MODEL_UNIT_TESTS)
  list(JOIN tests "\n" names)
  file(WRITE ${CMAKE_BINARY_DIR}/coverage_tests.txt "${names}\n")
  set(libraries)
  foreach(threads IN LISTS CORVANE_THREAD_COUNTS)
    list(APPEND libraries $<TARGET_FILE:corvane_model_shared_t${threads}>)
  endforeach()
  add_custom_target(coverage_report
    COMMAND ${CMAKE_COMMAND} -E env LLVM_PROFDATA=${CORVANE_LLVM_PROFDATA} LLVM_COV=${CORVANE_LLVM_COV}
            ${PROJECT_SOURCE_DIR}/tools/coverage_report.sh ${CMAKE_BINARY_DIR} ${libraries}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Coverage of model/ by the model unit tests")
  add_dependencies(coverage_report ${tests})
endfunction()
