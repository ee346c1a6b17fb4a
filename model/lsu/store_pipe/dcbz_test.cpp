// Whether a dcbz zeroes a line that a younger load of its thread already
// read: 1 for such a load of the dcbz's own completion-table entry (the first
// in LRQ order), 2 for the oldest of any other entry, 0 for none; the load's
// LRQ index in j. The four-thread core compares neither the line nor tag2.
#include <type_traits>

#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {
namespace {

using namespace kernel;
using U = std::uint64_t;

constexpr U kLineMask = 0x1ffffff;  // address bits 7 to 31: the 128-byte line
constexpr auto kLoads = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::LRQ)>);

std::int64_t dcbz_test_hit_load(Ctx c) {
  inst& op = *c.data<inst>();
  const L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  const U line = (U(op.addr) >> 7) & kLineMask;
  const auto younger_of_line = [&](const LRQ_tag& e) {
    if (e.iid == 0 || U(e.iid) <= U(op.id) || e.trace_cpr != op.trace) return false;
    return kFourThreads || (e.tag2 == op.addr_b && ((U(e.start) >> 7) & kLineMask) == line);
  };
  for (std::int64_t j = 0; j < kLoads; ++j)
    if (younger_of_line(l1.LRQ[j]) && l1.LRQ[j].cmpl_slot == op.cmpl_index) {
      op.j = j;
      return 1;
    }
  std::int64_t oldest = -1;
  for (std::int64_t j = 0; j < kLoads; ++j)
    if (younger_of_line(l1.LRQ[j]) && (oldest < 0 || U(l1.LRQ[j].iid) < U(l1.LRQ[oldest].iid))) oldest = j;
  if (oldest < 0) return 0;
  op.j = oldest;
  return 2;
}

const bool defined = define_method<&dcbz_test_hit_load>(methods::fx_unit::dcbz_test_hit_load_inst);

}  // namespace
}  // namespace model::store
