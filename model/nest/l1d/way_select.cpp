// The pseudo tag of an effective address and the load pipe's two way-selection
// checks on it: a way is a candidate while it is valid, carries the load's
// pseudo tag, takes part in way selection and is valid for the load's thread.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

constexpr int kAddressShift = kFourThreads ? 12 : 13;  // the low address bits the pseudo tag leaves out
constexpr std::int64_t kPrefetchNoLookup = 5;          // a prefetch kind that never looks up a way
constexpr std::int64_t kSectorReload = 4;              // a load state that misses in sectored operation

// Leaves the pseudo tag in `v`, the shifted address in `u` and its three
// fields in `a`, `b` and `c`.
void pseudo_tag(inst& op) {
  op.u = (op.xaddr_a >> kAddressShift) | (op.xaddr_d << (32 - kAddressShift));
  op.a = op.u & 7;
  op.b = (op.u >> 3) & 0xFF;
  op.c = (op.u >> 11) & 0xFF;
  op.v = op.a | ((op.b ^ op.c) << 3);
}

bool candidate(const Dir4_tag& way, const inst& op) {
  return way.valid == 1 && way.pseudo_tag == op.v && way.part_iid == 0 && (way.thread_valid & op.x) != 0;
}

// The candidates of the load's set, counted into `c` after the pseudo tag.
Dir4_tag* candidates(L1Dcache& dc, inst& op) {
  pseudo_tag(op);
  op.x = std::int64_t{1} << op.trace;
  op.a = 0;
  Dir4_tag* set = dc.dir[set_of(op.xaddr_a)];
  op.c = 0;
  for (std::int64_t k = 0; k < kWays; ++k) op.c += candidate(set[k], op) ? 1 : 0;
  return set;
}

void invalidate_candidates(Dir4_tag* set, const inst& op) {
  for (std::int64_t k = 0; k < kWays; ++k)
    if (candidate(set[k], op)) invalidate(set[k]);
}

void get_ps_tag(Ctx c) {
  pseudo_tag(*c.data<inst>());
}

std::int64_t check_way_select(Ctx c) {
  inst& op = *c.data<inst>();
  if (op.prefetch == kPrefetchNoLookup) return 1;
  if (op.repl_slot < 0 || op.repl_slot >= kWays) { fail_body(15, __LINE__); return 0; }
  Dir4_tag* set = candidates(*c.self<L1Dcache>(), op);
  Dir4_tag& hit = set[op.repl_slot];
  if (op.c == 1 && hit.pseudo_tag == op.v && (hit.thread_valid & op.x) != 0) return 1;
  if (op.c >= 1) {
    op.super_load = 1;
    invalidate_candidates(set, op);
    return 0;
  }
  invalidate(hit);
  if (hit.pseudo_tag == op.v) op.super_load = 2;
  return 2;
}

std::int64_t check_way_hit(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  if (dc.sectored_dcache != 0 && op.lsu_state == kSectorReload) return 0;
  if (op.prefetch == kPrefetchNoLookup) return 0;
  Dir4_tag* set = candidates(*c.self<L1Dcache>(), op);
  if (op.c == 0) return 0;
  invalidate_candidates(set, op);
  op.super_load = 1;
  return 1;
}

const bool defined = define_method<&get_ps_tag>(methods::L1Dcache::get_ps_tag_inst) &&
                     define_method<&check_way_select>(methods::L1Dcache::check_way_select_inst) &&
                     define_method<&check_way_hit>(methods::L1Dcache::check_way_hit_inst);

}  // namespace
}  // namespace model
