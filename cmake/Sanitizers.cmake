# The sanitizer build links the sanitizers' runtime as one shared library: a
# static copy in each of its hundreds of test programs was about 1.5 MB apiece,
# a fifth of the build's disk. The programs find it by their run path.
option(CORVANE_SHARED_SANITIZER_RUNTIME "Link the sanitizer runtime as a shared library" OFF)
if(CORVANE_SHARED_SANITIZER_RUNTIME)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
    message(FATAL_ERROR "no shared sanitizer runtime beside ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(runtime_dir ${runtime} DIRECTORY)
  add_link_options(-shared-libsan)
  list(APPEND CMAKE_BUILD_RPATH ${runtime_dir})
endif()
