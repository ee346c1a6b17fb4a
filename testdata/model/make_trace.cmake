# cmake -DTRACE_GEN=... -DTRACEPREP=... -DTRACELIFT=... -P make_trace.cmake <listing> <passes> <output.zt>
# The listing's path as ff words, then ktrace records, then the zaravi trace
# whose first instruction address is 0x100. The intermediate files are removed.
math(EXPR last "${CMAKE_ARGC} - 1")
math(EXPR first "${CMAKE_ARGC} - 3")
set(arguments)
foreach(i RANGE ${first} ${last})
  list(APPEND arguments "${CMAKE_ARGV${i}}")
endforeach()
list(GET arguments 0 listing)
list(GET arguments 1 passes)
list(GET arguments 2 output)
get_filename_component(folder "${output}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")

# trace_gen and traceprep name each word whose kind the converter does not
# know (decimal floating point, for one); their lines show only on a failure.
execute_process(COMMAND "${TRACE_GEN}" "${listing}" "${passes}" "${output}.ff" RESULT_VARIABLE status
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "trace_gen failed on ${listing}:\n${said}")
endif()
execute_process(COMMAND "${TRACEPREP}" "${output}.ff" "${output}.kt" RESULT_VARIABLE status
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "traceprep failed on ${output}.ff:\n${said}")
endif()
# tracelift reads to the end of its input, which it reports with status 2.
execute_process(COMMAND "${TRACELIFT}" -IAR_EAright 0x100
                INPUT_FILE "${output}.kt" OUTPUT_FILE "${output}" RESULT_VARIABLE status)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "tracelift failed on ${output}.kt")
endif()
file(REMOVE "${output}.ff" "${output}.kt")
