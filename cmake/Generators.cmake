# corvane_generated_source(<variable> <file name> <generator> <what> <inputs>...)
# A source written at build time by a host generator from its data files, as
# "<generator> <inputs>... <output>"; <variable> is set to the output's path.
function(corvane_generated_source variable name generator what)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${generator} ${ARGN} ${output}
    DEPENDS ${generator} ${ARGN}
    COMMENT "Generating ${what}"
    VERBATIM)
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
