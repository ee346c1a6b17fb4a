# Whole-program optimisation at link time.
#
# CORVANE_LTO: every object of the build is compiled to the compiler's
# intermediate form and each program and shared library is optimised as one
# module when it is linked (with lld). The model's hot path crosses many small
# files (a body and the steps it calls, the kernel's protocol entry points), so
# inlining across them matters. The training build of CORVANE_PGO goes without
# it: its counts are taken before inlining and serve the optimised build as they
# are.

option(CORVANE_LTO "Optimise each program as a whole when it is linked" OFF)

if(CORVANE_LTO)
  find_program(CORVANE_LLD NAMES ld.lld-16 REQUIRED)
  add_compile_options(-flto)
  add_link_options(-flto -fuse-ld=lld --ld-path=${CORVANE_LLD})
endif()
