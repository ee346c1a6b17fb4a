// The instruction record that `read_inst` fills: one for the program, since the
// trace adapter hands out every iop of an expansion before another thread reads.
#pragma once

#include "decode/tables/instr_record.hpp"

namespace feed {

instr_struct_type& last_record();

}  // namespace feed
