// The bodies of the rename pass's stage methods, for the pass to run them as
// functions (the staging sweeps of stage_sweeps.cpp and umapper_sweeps.cpp).
#pragma once

#include "kernel/method.hpp"

namespace model::rename {

void update_select_regs(kernel::Ctx c);
void update_hold_regs(kernel::Ctx c);
void update_buffer_regs(kernel::Ctx c);
void steal_hold_regs_xer(kernel::Ctx c);
void steal_hold_regs_gprf(kernel::Ctx c);
void steal_swap_rtag(kernel::Ctx c);
void check_select_regs_gprf(kernel::Ctx c);
void check_select_regs_other(kernel::Ctx c);
void check_select_regs_xer(kernel::Ctx c);

void update_select_umap(kernel::Ctx c);
void update_hold_umap(kernel::Ctx c);
void update_buffer_umap(kernel::Ctx c);
void steal_hold_umap(kernel::Ctx c);
void check_select_umap(kernel::Ctx c);

}  // namespace model::rename
