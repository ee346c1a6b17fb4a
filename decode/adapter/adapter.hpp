// The trace adapter: hands the model one instruction record per call, the
// next traced instruction or the next iop of an expanded one.
#pragma once

#include "decode/tables/instr_record.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

// 0: a record was filled; 1: end of trace (record flags 0x3); the non-zero
// result of the architecture-file reader on a first call that could not read
// it. A trace format error stops the run.
int next_instruction(zaravi_workload_handle_type* handle, instr_struct_type* rec, int flags, int trace);
void assign_reg_values(zaravi_workload_handle_type* handle, instr_struct_type* rec);
