// The store data queue: a store's data are in the queue when its SRQ entry's
// in_sdq is set. The data half of a store (fixed-point, floating-point,
// vector or fused) records their arrival here, through the SRQ index that the
// address half left in its GCT entry's stagen slot; the first write of an
// entry counts for the power statistics.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kNoSrq = 100000;  // a stagen slot without an SRQ index
constexpr std::int64_t kFused = 3;       // source kind of fused store data, counted as fixed-point
constexpr std::int64_t kVector = 2;
constexpr std::int64_t kShortWrites = 3;   // POWER_STORE_WRITE_SDQ[k + 3]: writes of at most 4 bytes
constexpr std::int64_t kQuadVector = 6;    // ... a 16-byte vector write
constexpr std::int64_t kForwardCodes = 99;  // norm_store_forward up to it: a code of its own
constexpr bool kQuadwordRule = CORVANE_THREADS != 4;

bool quadword_store(const inst& op) { return op.opcode == 62 && op.opcode_ext == 2; }

// 1 when any source of the data half is a floating-point or vector register.
std::int64_t data_type(const inst& op) {
  for (const std::int64_t r : {op.reg_read_A, op.reg_read_B, op.reg_read_C, op.reg_read_D, op.reg_read_E})
    if (reg_class(r) == 1) return 1;
  return 0;
}

std::int64_t length(const inst& op) { return op.addr_end + 1 - op.addr; }

// n writes of kind k; a half of a quadword store is no 16-byte vector write.
void count_write(stat_& st, const inst& op, std::int64_t k, std::int64_t n, bool quadword_half) {
  st.POWER_STORE_WRITE_SDQ[k].count += n;
  if (length(op) <= 4)
    st.POWER_STORE_WRITE_SDQ[k + kShortWrites].count += n;
  else if (length(op) == 16 && k == kVector && !quadword_half)
    st.POWER_STORE_WRITE_SDQ[kQuadVector].count += n;
}

void debug_line(const stat_& st, const char* text, const inst& op) {
  if (st.issue_debug > 1 && in_print_window(st))
    std::fprintf(stderr, text, as_int(op.z), as_int(op.a), as_int(op.id), as_int(op.trace), pass_time());
}

// Runtime error 15 at the given line; the body returns at once.
bool error_15(Line line) {
  kernel::fail_body(15, line.value);
  return false;
}

bool update_sdq(Ctx c) {
  mapper& m = *c.self<mapper>();
  L1Dcache& l1 = dcache_of(m);
  stat_& st = stat_of(m);
  inst& op = *c.data<inst>();
  const std::int64_t k = op.z == kFused ? 0 : op.z;
  st.tempa = k;
  if (k < 0 || k > kVector) return error_15(here());
  const Cmpl_tag* gct = gct_entry(m, op);
  if (gct == nullptr) return error_15(here());
  const bool quadword = kQuadwordRule && quadword_store(op);

  if (quadword) {
    op.a = op.op_number + 1 - op.expand_seq;
    op.z = gct->stagen[ring_index(op.a, std::size(gct->stagen))].srq;
  } else {
    const std::int64_t member = op.z == kFused ? op.op_number + op.a : op.op_number - 1;
    op.z = gct->stagen[ring_index(member, std::size(gct->stagen))].srq;
  }
  if (op.z == kNoSrq) return false;
  if (op.z < 0 || op.z >= static_cast<std::int64_t>(std::size(l1.SRQ))) return error_15(here());
  LRQ_tag& entry = l1.SRQ[op.z];
  const auto now = static_cast<std::int64_t>(cycle());

  if (quadword) {
    if (entry.in_sdq == 0) {  // the first half's data
      debug_line(st, "SDQ[%d] stq part one %d id %d trace %d at %f\n", op);
      entry.in_sdq = op.id;
      entry.type = data_type(op);
      count_write(st, op, k, 1, true);
    }
    if (entry.in_sdq == op.id || entry.in_sdq == op.norm_store_forward) {
      op.a = entry.in_sdq;
      return false;
    }
    debug_line(st, "SDQ[%d] ready 1 in_sdq %d id %d trace %d at %f\n", op);
    entry.in_sdq = op.norm_store_forward;
    entry.in_sdq_t = now;
    entry.type = data_type(op);
    count_write(st, op, k, 1, true);
    return true;
  }

  count_write(st, op, k, entry.in_sdq == 0 ? 1 : 0, false);
  if (k != 0)
    entry.in_sdq = k;
  else
    entry.in_sdq = op.norm_store_forward <= kForwardCodes ? op.norm_store_forward : 1;
  entry.in_sdq_t = now;
  entry.type = data_type(op);
  debug_line(st, "SDQ[%d] ready 2 in_sdq %d id %d trace %d at %f\n", op);
  return true;
}

const bool defined = define_method<&update_sdq>(methods::mapper::update_sdq_inst, 6951);

}  // namespace
}  // namespace model
