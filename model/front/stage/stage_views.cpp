// Debug views of the stage side: the thread's effective-address table, the
// cache-line-buffer fetch ring and the buffer the decoder reads next.
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

// "%d" prints the low 32 bits of a word.
int d32(std::int64_t v) { return static_cast<int>(v); }

// stage_next_group runs this when it finds no free entry for a group, just before it stops the
// run. An entry is free there only with iid 0 and rel_t reached, so a row with iid 0 and a later
// rel_t still counts as taken.
void look_at_eats(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  const Thread_complete_tag& table = deref<mapper>(ifu.cmpl)->complete[ifu.trace_if];
  std::fprintf(stderr, " eats for trace %d t %f \n", static_cast<int>(ifu.trace_if), pass_time());
  for (std::size_t n = 0; n < std::size(table.eat); ++n) {
    const Eat_tag& e = table.eat[n];
    // The reason column is the get_eat value of the group that took the entry.
    std::fprintf(stderr, " num %2d iid %8d iid_op %8d  acq_t %d rel_t %d reason %d \n", static_cast<int>(n), d32(e.iid),
                 d32(e.iid_op), d32(e.acq_t), d32(e.rel_t), d32(e.normal));
  }
  std::fprintf(stderr, " \n");
}

void look_at_ifu_clb(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  std::fprintf(stderr, " fetches for trace %d t %f \n", static_cast<int>(ifu.trace_if), pass_time());
  for (std::size_t n = 0; n < std::size(ifu.ifu_clb); ++n) {
    const Ifu_clb_tag& e = ifu.ifu_clb[n];
    // Staging stamps both times with the cycle before its own, so a group staged at cycle 501
    // shows 500 twice; buf is the decode buffer's slot, not the running stager_count.
    std::fprintf(stderr, " num %2d fetch_time %10d ifx_t %10d buf %d \n", static_cast<int>(n), d32(e.fetch_time),
                 d32(e.ifx_fetch_time), d32(e.dec_buf_num));
  }
  std::fprintf(stderr, " \n");
}

void look_at_decode_buf(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const fetch::Group& g = fetch::ring_entry(ifu, ifu.decode_count);
  // cur buf shows decode_count itself, not the ring position looked up from it. The line has no
  // newline, so the next stderr output continues it.
  std::fprintf(stderr, " cur buf %8d  vt %8d  used %2d  quart %2d  duble %2d  decode state %2d  ptr %2d ",
               d32(ifu.decode_count), d32(g.valid_time), d32(g.used), d32(g.quartets_used), d32(g.duble),
               d32(ifu.decode_state), d32(ifu.decode_slot_ptr));
}

// Initializing this constant registers the bodies; && skips the remaining registrations once one
// returns false.
const bool defined = define_method<&look_at_eats>(methods::ifetch_unit::look_at_eats_ctrl) &&
                     define_method<&look_at_ifu_clb>(methods::ifetch_unit::look_at_ifu_clb_ctrl) &&
                     define_method<&look_at_decode_buf>(methods::ifetch_unit::look_at_decode_buf_ctrl);

}  // namespace
}  // namespace model
