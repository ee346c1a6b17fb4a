// The name table of the run parameters: which "set_num" names apply in which
// block, and what a line does. Generated from kernel/parms/run_parameters.def.
#pragma once

#include <cstdint>

#include "kernel/parms/parm_file_reader.hpp"

namespace kernel {

struct RunParameterRow {
  const char* name;   // as written in set_num lines
  const char* block;  // the block the row applies in
  int id;             // the row's place in run_parameters.def
};

// The row of `name` (exact bytes) that applies in `block`, or null.
const RunParameterRow* find_run_parameter(const char* name, const char* block);

// Applies a set_num line with the value v to `run_parameters`, reading the
// row's further operands from `in`.
void apply_run_parameter(const RunParameterRow& row, std::int32_t v, ParmFileReader& in);

}  // namespace kernel
