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

long long ll(std::int64_t v) { return static_cast<long long>(v); }

void look_at_eats(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  const Thread_complete_tag& table = deref<mapper>(ifu.cmpl)->complete[ifu.trace_if];
  std::fprintf(stderr, " eats for trace %d t %f \n", static_cast<int>(ifu.trace_if), pass_time());
  for (std::size_t n = 0; n < std::size(table.eat); ++n) {
    const Eat_tag& e = table.eat[n];
    std::fprintf(stderr, " num %2d iid %8lld iid_op %8lld  acq_t %lld rel_t %lld reason %lld \n", static_cast<int>(n),
                 ll(e.iid), ll(e.iid_op), ll(e.acq_t), ll(e.rel_t), ll(e.normal));
  }
  std::fprintf(stderr, " \n");
}

void look_at_ifu_clb(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  std::fprintf(stderr, " fetches for trace %d t %f \n", static_cast<int>(ifu.trace_if), pass_time());
  for (std::size_t n = 0; n < std::size(ifu.ifu_clb); ++n) {
    const Ifu_clb_tag& e = ifu.ifu_clb[n];
    std::fprintf(stderr, " num %2d fetch_time %10lld ifx_t %10lld buf %lld \n", static_cast<int>(n), ll(e.fetch_time),
                 ll(e.ifx_fetch_time), ll(e.dec_buf_num));
  }
  std::fprintf(stderr, " \n");
}

void look_at_decode_buf(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const fetch::Group& g = fetch::ring_entry(ifu, ifu.decode_count);
  std::fprintf(stderr, " cur buf %8lld  vt %8lld  used %2lld  quart %2lld  duble %2lld  decode state %2lld  ptr %2lld ",
               ll(ifu.decode_count), ll(g.valid_time), ll(g.used), ll(g.quartets_used), ll(g.duble),
               ll(ifu.decode_state), ll(ifu.decode_slot_ptr));
}

const bool defined = define_method<&look_at_eats>(methods::ifetch_unit::look_at_eats_ctrl) &&
                     define_method<&look_at_ifu_clb>(methods::ifetch_unit::look_at_ifu_clb_ctrl) &&
                     define_method<&look_at_decode_buf>(methods::ifetch_unit::look_at_decode_buf_ctrl);

}  // namespace
}  // namespace model
