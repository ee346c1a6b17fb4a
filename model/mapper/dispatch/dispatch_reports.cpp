// What dispatch reports of an operation: the viewer record of a cracked or
// expanded op, the register-file reads and writes of each dispatched op per
// thread group and class, the power count of a passed group one cycle later,
// and a copy of an op's group record that nothing asks for.
#include <iterator>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/post_dispatch.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kViewerRegisterLimit = 9999;  // register numbers the viewer annotates

void make_new_java(Ctx c) {
  const inst& op = *c.data<inst>();
  if (!kScrollPrints) return;
  const std::int64_t ctx = op.trace + 200;
  const std::int64_t id = op.id + op.sub_id;
  begin_create_24_32(ctx, id);
  annotate_16_32(0, op.id, ctx, id);
  annotate_16_32(1, op.arch_id, ctx, id);
  annotate_16_32(2, op.image, ctx, id);
  annotate_16_32(3, op.iaddr, ctx, id);
  associate_24_32(ctx, id, op.trace + 100, op.id);
  if (op.access != 0) annotate_16_32(4, op.addr, ctx, id);
  for (std::int64_t r : {op.reg_read_A, op.reg_read_B, op.reg_read_C})
    if (r <= kViewerRegisterLimit) annotate_16_32(10, r, ctx, id);
  for (std::int64_t r : {op.reg_write_A, op.reg_write_B})
    if (r <= kViewerRegisterLimit) annotate_16_32(11, r, ctx, id);
}

// The per-thread-group counter of a register class's reads or writes; null
// for FPSCR reads, which are not counted.
Count_tag* register_counter(stat_& st, const inst& op, std::int64_t cls, bool write) {
  const std::int64_t general = op.trace_grup;
  const std::int64_t vector = op.trace_grup_vsx;
  switch (cls) {
    case 0: return &(write ? st.dspw_gpr_this_cycle : st.dspr_gpr_this_cycle)[general];
    case 1: return &(write ? st.dspw_fpr_this_cycle : st.dspr_fpr_this_cycle)[vector];
    case 2: return &(write ? st.dspw_cr_this_cycle : st.dspr_cr_this_cycle)[general];
    case 3: return &(write ? st.dspw_lkct_this_cycle : st.dspr_lkct_this_cycle)[general];
    case 4: return &(write ? st.dspw_xer_this_cycle : st.dspr_xer_this_cycle)[general];
    case 5: return write ? &st.dspw_fpsc_this_cycle[general] : nullptr;
    case 6:
    case 7: return &(write ? st.dspw_spr_this_cycle : st.dspr_spr_this_cycle)[general];
    default: return &(write ? st.dspw_vmx_this_cycle : st.dspr_vmx_this_cycle)[vector];
  }
}

}  // namespace

void report_dsp_mapped(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = *deref<stat_>(c.self<mapper>()->stat_);
  for (std::int64_t r : {op.reg_read_A, op.reg_read_B, op.reg_read_C, op.reg_read_D, op.reg_read_E})
    if (r >= 0 && r < kNoRegister)
      if (Count_tag* n = register_counter(st, op, r / 100, false)) ++n->count;
  for (std::int64_t r : {op.reg_write_A, op.reg_write_B, op.reg_write_C})
    if (r >= 0 && r < kNoRegister) ++register_counter(st, op, r / 100, true)->count;
}

namespace {

// False after copying the op's group record into row 8 when only the op's
// thread has ops in the group; true otherwise.
bool check_my_grup(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  mapper& map = *d.map;
  inst& op = *d.op;
  const Grup_tag& g = *d.group();
  const int t = d.t();
  op.v = 0;
  for (const Iid_tag& h : g.has_trace) op.v += h.iid != 0;
  if (op.v != 1) return true;
  if (g.has_trace[t].iid != op.id) {
    op.v = g.has_trace[t].iid;
    std::fprintf(stderr,
                 "ERROR:  Could not find my self in has_trace[], id %d trace %d gtag %d but has_trace[%d] says "
                 "%d at %f\n",
                 w(op.id), w(op.trace), w(op.gtag), w(op.trace), w(op.v), pass_time());
    stop_run();
  }
  for (std::size_t n = 0; n < std::size(map.grup[t]); ++n) {
    const Grup_tag& r = map.grup[t][n];
    if (r.ttrace != t || r.ggtag != op.gtag) continue;
    op.v = static_cast<std::int64_t>(n);
    map.grup[8][n] = r;
    return false;
  }
  std::fprintf(stderr, "ERROR:  Could not find my self in grup[], id %d trace %d gtag %d at %f\n", w(op.id),
               w(op.trace), w(op.gtag), pass_time());
  stop_run();
}

const bool defined = define_method<&make_new_java>(methods::mapper::make_new_java_inst) &&
                     define_method<&report_dsp_mapped>(methods::mapper::report_dsp_mapped_inst) &&
                     define_method<&count_post_dsp<inst>>(methods::mapper::count_post_dsp_inst) &&
                     define_method<&check_my_grup>(methods::mapper::check_my_grup_inst);

}  // namespace
}  // namespace model
