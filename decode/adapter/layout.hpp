// Laying out an iop list in the expansion buffer.
#pragma once

#include "decode/adapter/expansion.hpp"

// Slot 0 := a copy of `rec` with the list's count; slots 1.. := the iops with
// the record's top flag bits. `cracked` applies the cracked layout (every
// slot's count from the first iop, and the fusion of a two-iop pair). The
// list goes back to the pool. A null list leaves count 0: nothing to hand out.
int lay_out(instr_struct_type* buffer, const instr_struct_type* rec, instr_struct_type* list, bool cracked);
