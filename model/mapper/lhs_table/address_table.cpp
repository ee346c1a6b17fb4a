// The mapper's load-hit-store table by address form (form, base and index
// register, displacement): a store's claim, the adjust step, a load's lookup,
// and the test whether the store queue is nearly full. Nothing in the model
// calls them. The table has no entries: a claim decodes and counts the store
// but writes nothing and leaves lhs_table_index at 0, and every lookup misses.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/address_form.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::lhs_table {
namespace {

using namespace kernel;
using operands::shows;
using operands::time_now;

constexpr int kClaims = 0;                     // LHS_TABLE column of the claims
constexpr std::int64_t kNearlyFullStores = 40;  // store_q_used from which the queue blocks

bool lines(const mapper& map) {
  const stat_& st = stat_of(map);
  return shows(st, st.shl_debug != 0);
}

bool log_lhs_table(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  const AddressForm f = address_form(op);
  ++st.LHS_TABLE[op.trace][kClaims].count;
  ++st.LHS_TABLE[all_threads_row()][kClaims].count;
  if (lines(map)) {
    std::fprintf(stderr, "Claim lhs_table[%d] by id %d trace %d ", as_int(map.lhs_table_index), as_int(op.id),
                 as_int(op.trace));
    std::fprintf(stderr, " form %d RA %d RB %d disp %d bytes %d at %f\n", as_int(f.form), as_int(f.ra),
                 as_int(f.rb), as_int(f.displacement), as_int(op.addr_end - op.addr + 1), time_now());
  }
  return true;
}

bool adjust_lhs_table(Ctx) { return true; }

bool check_lhs_table(Ctx c) {
  const mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  op.follow_store_id = 0;
  if (lines(map)) {
    const AddressForm f = address_form(op);
    std::fprintf(stderr, "Load id %d trace %d form %d RA %d RB %d disp %d missed lhs_table at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(f.form), as_int(f.ra), as_int(f.rb), as_int(f.displacement),
                 time_now());
  }
  return true;
}

// x holds the store queue's count.
bool check_block_store_deadlock(Ctx c) {
  inst& op = *c.data<inst>();
  op.x = dcache_of(*c.self<mapper>()).store_q_used;
  return op.x >= kNearlyFullStores;
}

const bool defined = define_method<&log_lhs_table>(methods::mapper::log_lhs_table_inst) &&
                     define_method<&adjust_lhs_table>(methods::mapper::adjust_lhs_table_inst) &&
                     define_method<&check_lhs_table>(methods::mapper::check_lhs_table_inst) &&
                     define_method<&check_block_store_deadlock>(methods::mapper::check_block_store_deadlock_inst);

}  // namespace
}  // namespace model::lhs_table
