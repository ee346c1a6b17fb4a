/*
 * Callbacks that print to standard output: one reports an error code with its line and ends the
 * process with status 1, the others trace a value going in or out of a structure.
 */
#include <cstdio>
#include <cstdlib>

#include "kernel/parms/parm_file.hpp"

// The line also goes to standard error, where the run's other stops are.
void runtime_code_error_cb(void*, std::int32_t code, std::int32_t line) {
  std::printf("(RUNTIME_CODE_ERROR) code %d at line %d\n", code, line);
  std::fprintf(stderr, "(RUNTIME_CODE_ERROR) code %d at line %d\n", code, line);
  // std::exit flushes the open C streams, so a buffered standard output still delivers the line
  // above.
  std::exit(1);
}

namespace {

// Only the low 32 bits of `second` are shown, in decimal and in hex: -1 prints as "-1 FFFFFFFF".
void print_ivalue(const char* arrow, void* structure, std::int64_t first, std::int64_t second) {
  std::printf("     (%8p) (%8p) %s %d %X\n", structure, reinterpret_cast<void*>(first), arrow,
              static_cast<int>(second), static_cast<unsigned>(second));
}

}  // namespace

void read_ivalue_cb(void*, std::int32_t, void* structure, std::int64_t first, std::int64_t second) {
  print_ivalue("-->", structure, first, second);
}

void write_ivalue_cb(void*, std::int32_t, void* structure, std::int64_t first, std::int64_t second) {
  print_ivalue("<--", structure, first, second);
}
