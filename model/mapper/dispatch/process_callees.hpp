// The plain methods of the mapper that an operation's dispatch process and
// its reject call on the mapper, for them to run their built bodies as
// functions (call_built, run_built_here); each is still defined as its method
// for its other callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

void log_grup_properties(kernel::Ctx c);
void update_delay_array(kernel::Ctx c);
bool test_virtual_hold(kernel::Ctx c);
void count_dsp_ops(kernel::Ctx c);
bool setup_read_dependency(kernel::Ctx c);
void log_dsp_dsp(kernel::Ctx c);
bool setup_write_dependency(kernel::Ctx c);
bool allocate_gct(kernel::Ctx c);
bool check_for_egpr(kernel::Ctx c);
bool check_for_ecr(kernel::Ctx c);
void get_fx_issue_q(kernel::Ctx c);
void get_fp_issue_q(kernel::Ctx c);
void report_dsp_mapped(kernel::Ctx c);
void assign_slot(kernel::Ctx c);
void log_slot(kernel::Ctx c);

// The steering of an op at the end of the decode pipe: its units, its vector
// units and its group's unit counts, in that order, each built body run as a
// function (a method a test put in its place runs by id); a failing one ends
// the step there, as it would end the body calling the three.
void assign_units(kernel::Ctx c);
void assign_vsx_units(kernel::Ctx c);
void log_units(kernel::Ctx c);
void steer_op(kernel::Ctx c);

// A rejected group's step back.
void reset_units(kernel::Ctx c);
void count_in_setup(kernel::Ctx c);
void assign_phantoms(kernel::Ctx c);

}  // namespace model
