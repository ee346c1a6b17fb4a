// Identity of a ring record: thread, thread groups, names and partition ids.
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/threads/kept_thread_groups.hpp"

namespace feed {

void translate_identity(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  model::trace_read& R = t.reader;
  I.br_confidence = 0;
  // A value of 1 is used up by one record: that record gets br_confidence 1, and the change to 2
  // leaves later records at 0 until something sets 1 again.
  if (R.switch_partition == 1) {
    I.br_confidence = 1;
    R.switch_partition = 2;
  }
  I.trace = R.trace_number;
  const thread_groups::Groups& groups = thread_groups::of(static_cast<std::uint64_t>(t.thread));
  I.trace_grup = groups.grup;
  I.trace_grup_ifu = groups.ifu;
  I.trace_grup_vsx = groups.vsx;
  rewrite::set_name_text(I, t.rec.mnemonic);
  rewrite::set_inline_word(I, t.rec.iword);
  feed_state().instructions_read += 1;
  I.inst_flags = I.part_id = I.lpar_id = 0;
  if (p.partition_core > 0) {
    I.part_id = driver::stat_object->decoder[t.thread].selected;
    I.lpar_id = R.lpar_iid;
  }
  // Runs last so that trace_grup_ifu replaces both ids chosen above; it is also stored in the
  // reader, so the value outlives this record.
  if (p.smtx_dual_ifetch_partition > 0) I.part_id = I.lpar_id = R.lpar_iid = I.trace_grup_ifu;
}

}  // namespace feed
