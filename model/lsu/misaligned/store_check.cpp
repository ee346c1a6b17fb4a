// The store check: by the stat variable misallign_store_alg, a store that
// crosses a 4 KB boundary (0) or no store (1) is misaligned. A misaligned
// store is marked for re-expansion, loses its bc+8 conversion and flushes
// its thread.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/misaligned/misaligned.hpp"

namespace model::misaligned {
namespace {

using namespace kernel;

constexpr std::int64_t kPageBit = 0x1000;
constexpr std::int64_t kPageCrossing = 1;  // x of a store crossing its page
constexpr std::int64_t kStoreColumns = 7;  // + x
constexpr std::int64_t kAllFlushes = 5, kStoreFlushes = 6;

// The store's record in the ring loses its bc+8 conversion: the first
// operation's record of an expanded store, else its own.
void clear_bcp8(View& v) {
  const inst& op = *v.op;
  std::fprintf(stderr, " id %d store misalligned .. bcp8 %d t %f \n", as_int(op.id), as_int(op.bcp8), pass_time());
  Inst_tag& r = ring_record(v, instruction_record_id(op));
  r.bcp8 = 0;
  r.reg_read_B = kNoRegister;
}

Task<bool> check_store(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(kFirstWrongPathId)) co_return true;
  op.x = 0;
  switch (v.st->misallign_store_alg) {
    case 0:
      if (((op.addr ^ op.addr_end) & kPageBit) != 0) op.x = kPageCrossing;
      break;
    case 1: break;
    default: co_await fail(15, Line{138363}); co_return false;
  }
  if (op.x == 0) co_return true;
  count(v, kStoreColumns + op.x);
  print_flush(v, "FLUSH_MISALIGNED_STORE");
  count(v, kAllFlushes);
  count(v, kStoreFlushes);
  if (Inst_tag* r = marked_record(v, Access::Store)) {
    r->expand_moi = length(op);
    r->bcp8 = 0;
    r->reg_read_B = kNoRegister;
  }
  if (op.bcp8 != 0) clear_bcp8(v);
  co_await kernel::call<&flush_thread_and_end>(c.object, Access::Store);
  co_return false;
}

const bool defined = define_method<&check_store>(methods::fx_unit::check_misalligned_store_inst);

}  // namespace
}  // namespace model::misaligned
