// The L1I dump writes a directory entry's thread mask as one line per thread,
// "dir[s][w].trace_field[k].valid", while the directory keeps the mask as the
// one word dir[s][w].trace_field. Reading a dump back ORs those lines into it.
#pragma once

#include <string>

#include "kernel/structures.hpp"

namespace kernel {

// True when `path` is such a line of an L1Icache instance: ORs v into the
// entry's trace_field.
bool or_into_thread_mask(Header* structure, const std::string& path, std::int64_t v);

}  // namespace kernel
