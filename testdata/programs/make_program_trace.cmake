# cmake -DGZIP=... -DTRACELIFT=... -P make_program_trace.cmake <ktrace.gz> <instructions> <address> <comment> <output.zt>
# Decompresses the ktrace file and lets tracelift write the zaravi trace of its
# first <instructions> records, with the comment in the file header.
math(EXPR first "${CMAKE_ARGC} - 5")
set(arguments)
foreach(i RANGE 0 4)
  math(EXPR at "${first} + ${i}")
  list(APPEND arguments "${CMAKE_ARGV${at}}")
endforeach()
list(GET arguments 0 ktrace)
list(GET arguments 1 instructions)
list(GET arguments 2 address)
list(GET arguments 3 comment)
list(GET arguments 4 output)
get_filename_component(folder "${output}" DIRECTORY)
get_filename_component(name "${output}" NAME)
file(MAKE_DIRECTORY "${folder}")

execute_process(COMMAND "${GZIP}" -dc "${ktrace}" OUTPUT_FILE "${output}.kt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${ktrace}")
endif()
# tracelift takes a comment file name of at most 99 characters: a short one
# beside the output.
file(WRITE "${output}.comment" "${comment}\n")
execute_process(COMMAND "${TRACELIFT}" -Stop ${instructions} -IAR_EAright ${address} -CommentFile "${name}.comment"
                WORKING_DIRECTORY "${folder}"
                INPUT_FILE "${output}.kt" OUTPUT_FILE "${output}" RESULT_VARIABLE status)
file(REMOVE "${output}.kt" "${output}.comment")
if(NOT status EQUAL 0)
  file(REMOVE "${output}")
  message(FATAL_ERROR "tracelift failed on ${ktrace}")
endif()
