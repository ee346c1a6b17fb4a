# The build configurations of the model, declared once.
#
# The model is built for a fixed number of hardware threads. Code whose layout
# or rules depend on that number is compiled once per thread count; the scroll
# (per-event debug print) switch is decided at link time by one small object, so
# the scroll and non-scroll programs of a thread count share every other object.

# Thread counts the model is built for.
set(CORVANE_THREAD_COUNTS 1 2 4 8)

# Deliverable programs: name:thread count:scroll prints.
set(CORVANE_PROGRAMS
  corvane.scroll.java:1:ON
  corvane.scroll.java.smt:2:ON
  corvane.scroll.java.smt4:4:ON
  corvane.scroll.java.smt8:8:ON
  corvane.smt:2:OFF
  corvane.smt4:4:OFF
  corvane.smt8:8:OFF)

# The model programs carry the C++ runtime in themselves: the loader binds
# none of its symbols at each start, and the programs call it without a stub.
# The sanitizer build keeps it shared, as its runtime stands in for some of
# the C++ runtime's entry points.
option(CORVANE_STATIC_CXX_RUNTIME "Link the C++ runtime into the model programs" ON)

# The sanitizer build's model programs load the model from the tests' shared
# library of their thread build (corvane_add_model_test_libraries) instead of
# each holding a whole copy of it, which was about 50 MB a program there.
option(CORVANE_SHARED_MODEL_PROGRAMS "Link the model programs with the shared model library of the tests" OFF)

# corvane_threaded_library(<name> <sources>...)
# Makes one static library per thread count, <name>_t1 ... <name>_t8, each
# compiled with CORVANE_THREADS set. The programs link every model part whole,
# so each method's self-registration stays in the program.
function(corvane_threaded_library name)
  foreach(threads IN LISTS CORVANE_THREAD_COUNTS)
    set(target ${name}_t${threads})
    add_library(${target} STATIC ${ARGN})
    target_compile_definitions(${target} PUBLIC CORVANE_THREADS=${threads})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC corvane_warnings)
  endforeach()
endfunction()

# corvane_threaded_link(<name> <dependency>...)
# Links <name>_tN with <dependency> (plain targets) or <dependency>_tN (targets
# made by corvane_threaded_library), for every thread count.
function(corvane_threaded_link name)
  foreach(threads IN LISTS CORVANE_THREAD_COUNTS)
    foreach(dep IN LISTS ARGN)
      # Decided when the build is generated, so the order of the folders does not matter.
      target_link_libraries(${name}_t${threads} PUBLIC
        $<IF:$<TARGET_EXISTS:${dep}_t${threads}>,${dep}_t${threads},${dep}>)
    endforeach()
  endforeach()
endfunction()

# Libraries that make up a model program of one thread count, set by the
# folders as they are added (corvane_model_part).
set_property(GLOBAL PROPERTY CORVANE_MODEL_PARTS "")
function(corvane_model_part name)
  set_property(GLOBAL APPEND PROPERTY CORVANE_MODEL_PARTS ${name})
endfunction()

# corvane_link_model(<target> <threads>)
# Links every model part of a thread build into a program or test, each part
# whole, once, so that each method's self-registration stays in it; the plain
# links bring the dependencies. Call after every library folder is added.
function(corvane_link_model target threads)
  get_property(parts GLOBAL PROPERTY CORVANE_MODEL_PARTS)
  set(whole "")
  foreach(part IN LISTS parts)
    if(TARGET ${part}_t${threads})
      set(part ${part}_t${threads})
    endif()
    target_link_libraries(${target} PRIVATE ${part})
    string(APPEND whole " $<TARGET_FILE:${part}>")
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
endfunction()

# corvane_add_model_test_libraries()
# For the test programs: one shared library per thread build,
# corvane_model_shared_t<N>, holding every model part of that build whole, so
# that hundreds of unit-test programs load one copy of the model instead of
# each linking it whole (that was most of the build's link time and disk). A
# test links it first and gets the parts' usage requirements through it; the
# parts' own static dependencies follow it on the link line and only give what
# the library does not already hold. The deliverables stay static.
function(corvane_add_model_test_libraries)
  get_property(parts GLOBAL PROPERTY CORVANE_MODEL_PARTS)
  set(anchor ${CMAKE_BINARY_DIR}/model_shared_anchor.cpp)
  file(WRITE ${anchor} "// The model's shared test library holds only the model parts linked into it.\n")
  foreach(threads IN LISTS CORVANE_THREAD_COUNTS)
    set(target corvane_model_shared_t${threads})
    add_library(${target} SHARED ${anchor})
    set(whole "")
    foreach(part IN LISTS parts)
      if(TARGET ${part}_t${threads})
        set(part ${part}_t${threads})
      endif()
      target_link_libraries(${target} PUBLIC ${part})
      string(APPEND whole " $<TARGET_FILE:${part}>")
    endforeach()
    target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
  endforeach()
endfunction()

# The scroll switch, compiled once per build: corvane_scroll_on and
# corvane_scroll_off are object libraries that programs and tests link.
function(corvane_add_scroll_switches)
  foreach(switch on off)
    add_library(corvane_scroll_${switch} OBJECT ${PROJECT_SOURCE_DIR}/kernel/build/scroll_${switch}.cpp)
    target_include_directories(corvane_scroll_${switch} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(corvane_scroll_${switch} PRIVATE corvane_warnings)
  endforeach()
endfunction()

function(corvane_add_model_programs)
  foreach(entry IN LISTS CORVANE_PROGRAMS)
    string(REPLACE ":" ";" program ${entry})
    list(GET program 0 name)
    list(GET program 1 threads)
    list(GET program 2 scroll)
    if(scroll)
      set(scroll_switch corvane_scroll_on)
    else()
      set(scroll_switch corvane_scroll_off)
    endif()
    add_executable(${name} ${PROJECT_SOURCE_DIR}/kernel/build/program_main.cpp $<TARGET_OBJECTS:${scroll_switch}>)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE CORVANE_THREADS=${threads})
    target_link_libraries(${name} PRIVATE corvane_warnings)
    if(CORVANE_STATIC_CXX_RUNTIME)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    # Linked at a fixed address: the whole-program build then reads a global
    # table by a register index in one instruction and takes a global's
    # address as a constant, where position-independent code first forms it.
    target_link_options(${name} PRIVATE -no-pie)
    if(CORVANE_SHARED_MODEL_PROGRAMS)
      target_link_libraries(${name} PRIVATE corvane_model_shared_t${threads})
    else()
      corvane_link_model(${name} ${threads})
    endif()
    corvane_lay_out(${name} ${threads})
  endforeach()
endfunction()
