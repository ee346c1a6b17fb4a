// Stage 5 of the store address pipe from the translation on: the store's
// translation and the flushes of younger loads its bytes hit. Until those
// land, the stage is the path of a store that needs no translation and hits
// no younger load: the wait statistics, the stream prefetcher's look at the
// address, the SRQ entry's addresses, and one cycle with a flush check before
// the finish.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {

using namespace kernel;

namespace {

constexpr std::int64_t kLastWaitColumn = 250;  // LOAD_TRAN_WAIT: cycles waited, this one for all longer waits
constexpr std::int64_t kNoShlScan = 9999;      // opcode_ext of an operation the store-hits-load scan skips
constexpr std::int64_t kShlScans = 13;         // LHS column
constexpr std::int64_t kStreamPrefetch = 2;    // d_prefetch_select of the stream prefetcher

}  // namespace

Task<> translate_and_check(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  op.x = 0;
  op.y = v.now() - op.start_wait_time;
  ++v.st->LOAD_TRAN_WAIT[op.y < kLastWaitColumn ? op.y : kLastWaitColumn].count;
  if (op.serialize != 0) --v.map->serializer_count;
  if (v.st->d_prefetch != 0 && v.st->d_prefetch_select == kStreamPrefetch && op.dcbt == 0)
    spawn_on_copy(methods::fx_unit::tessel_update_stream_inst, c.agent_data, c.object);
  op.serialize = 0;
  if ((op.etype & (kEtypeStore | kEtypeSync)) != 0) {
    auto* entry = static_cast<LRQ_tag*>(op.cmp_slot_held.addr);
    if (entry == nullptr) {
      std::fprintf(stderr, "ERROR - my cmp_slot disappeared id % d trace %d at time %f\n", as_int(op.id),
                   as_int(op.trace), pass_time());
      java_exit(pass_time());
    }
    entry->start = op.addr;
    entry->end = op.addr_end;
    entry->ea_start = op.xaddr_a;
    entry->ea_end = op.xaddr_a + op.addr_end - op.addr;
    entry->load_test_time = v.now();
  }
  if (op.dcbz == 0 && (op.etype & kEtypeStore) != 0 && op.opcode_ext != kNoShlScan) ++v.st->LHS[kShlScans].count;
  op.pause1 = 0;
  co_await wait_for(1);
  const Next n = co_await kernel::call<&check_cycle>(c.object, Check::Flush);
  if (n != Next::Go) co_await transfer(after(n), v.unit->cmpl);
  co_await kernel::transfer<&finish_store>(c.object);
}

}  // namespace model::store
