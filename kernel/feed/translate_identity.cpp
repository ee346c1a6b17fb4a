// Identity of a ring record: thread, thread groups, names and partition ids.
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/threads/thread_groups.hpp"

namespace feed {

void translate_identity(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  model::trace_read& R = t.reader;
  I.br_confidence = 0;
  if (R.switch_partition == 1) {
    I.br_confidence = 1;
    R.switch_partition = 2;
  }
  I.trace = R.trace_number;
  I.trace_grup = calc_trace_grup(t.thread);
  I.trace_grup_ifu = calc_trace_grup_ifu(t.thread);
  I.trace_grup_vsx = calc_trace_grup_vsx(t.thread);
  rewrite::set_name_text(I, t.rec.mnemonic);
  rewrite::set_inline_word(I, t.rec.iword);
  feed_state().instructions_read += 1;
  I.inst_flags = I.part_id = I.lpar_id = 0;
  if (p.partition_core > 0) {
    I.part_id = driver::stat_object->decoder[t.thread].selected;
    I.lpar_id = R.lpar_iid;
  }
  if (p.smtx_dual_ifetch_partition > 0) I.part_id = I.lpar_id = R.lpar_iid = I.trace_grup_ifu;
}

}  // namespace feed
