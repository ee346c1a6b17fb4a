// Converted bc+8 branches at fetch and decode: the direction tables keep a
// conversion or undo it (the branch becomes an ordinary conditional branch
// again), and the skipped instruction after an undone branch, or at decode
// after a flush that asks for it, loses its predicated form.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kConverted = 10, kUndone = 12;
constexpr std::int64_t kKeptColumn = 3, kUndoneColumn = 4;
constexpr std::int64_t kKinds = std::extent_v<decltype(stat_::bcp8), 1>;
constexpr std::int64_t kNoRegister = ring::kNoRegister;

// The bcp8 counter of a conversion kind: row 0 for a bc+8, 1 for a bc+12.
Count_tag* bcp8_count(stat_& st, const Inst_tag& r, std::int64_t kind, std::int64_t column) {
  if (kind < 0 || kind >= kKinds) return nullptr;
  return &st.bcp8[(r.image & 0xfffc) == 8 ? 0 : 1][kind][column];
}

// The integer-select form, which fetch leaves alone.
bool is_select(const Inst_tag& r) { return r.opcode == 31 && r.opcode_ext == 15; }

// The converted branch becomes an ordinary conditional branch again.
Bad undo_branch(ifetch_unit& ifu, stat_& st, Inst_tag& r) {
  ifu.undo_bcp8 = r.id;
  if (r.id < kWrongPath) {
    if (r.val2 == 0)
      std::fprintf(stderr, " bcp8 off    id %d type ??? %d %f ", static_cast<int>(r.id), static_cast<int>(r.val2),
                   pass_time());
    Count_tag* n = bcp8_count(st, r, r.val2, kUndoneColumn);
    if (n == nullptr) return bad_here();
    n->count += 1;
  }
  r.br_type = 3;
  fetch_group::lookup_inputs_written(ifu.trace_if);
  r.bcp8 = kUndone;
  r.slot_0_op = 0;
  return {};
}

// Takes back the predicated form of a skipped instruction, by its kind;
// `next` is the record that follows it in its thread's trace ring. Kind 5 is
// taken back only when `with_five`.
void take_back(Inst_tag& r, const Inst_tag& next, bool with_five) {
  switch (r.bcp8) {
    case 1:
      r.reg_read_B = r.reg_read_C = kNoRegister;
      break;
    case 2:
    case 3:
      r.reg_read_A = r.reg_read_B = kNoRegister;
      break;
    case 6:
    case 7:
    case 8:
    case 9:
      r.reg_read_B = kNoRegister;
      break;
    case 5:
      if (!with_five) return;
      [[fallthrough]];
    case 4:
      r.expand_seq = r.expand_max == 2 ? 1 : 0;
      r.expand_max = 1;
      r.expand_type = 0;
      r.reg_write_A = next.reg_read_A;
      break;
    default:
      return;
  }
  r.bcp8 = 0;
}

const Inst_tag& ring_successor(const ifetch_unit& ifu, const Inst_tag& r) {
  return deref<trace_read>(ifu.trace_read)->I[(r.id + 1) % ring::kSlots];
}

// The table check of a converted branch: the tables predict it taken when
// the selector picks a table whose bit 0 is set. The caller tests
// kernel::failed() after it.
bool tables_predict_taken(Ctx c, std::int64_t a) {
  auto& ifu = *c.self<ifetch_unit>();
  const auto& bru = *deref<br_unit>(ifu.bru);
  const auto& d = *c.data<ctrl>();
  ifu.bht_pred_loc = (a >> 2) & kLocalMask;
  ifu.bht_pred = bru.BHT[ifu.bht_pred_loc].ctr & 1;
  run_now<methods::ifetch_unit::compute_xor_indices_ctrl>(c.object);
  if (kernel::failed()) return false;
  const std::int64_t hashed = (a >> 2) ^ (d.y << 3);
  ifu.ght_pred_loc = hashed & kGlobalMask;
  ifu.arb_pred_loc = hashed & kSelectorMask;
  ifu.ght_pred = bru.GHT[ifu.ght_pred_loc].ctr & 1;
  ifu.arb_pred = bru.ARB[ifu.arb_pred_loc].arb & 1;
  return ifu.arb_pred == 1 ? ifu.ght_pred == 1 : ifu.bht_pred == 1;
}

void check_bcp8(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& st = *deref<stat_>(ifu.stat_);
  Inst_tag& r = current_group(ifu).inst[ifu.br_decode_ptr];
  if (r.id > kWrongPath || is_select(r)) return;
  if (r.bcp8 == kConverted && r.val1 != 0) {
    Count_tag* n = bcp8_count(st, r, r.val1, kKeptColumn);
    if (n == nullptr) return fail_unhandled();
    n->count += 1;
    r.val1 = 0;
    return;
  }
  if constexpr (CORVANE_THREADS == 4) return;  // conversions stay as they are
  if (r.bcp8 == kConverted) {
    ifu.undo_bcp8 = 0;
    ifu.current_bcp8 = r.id;
    const bool taken = tables_predict_taken(c, r.iaddr);
    if (kernel::failed()) return;
    if (taken) {
      if (Bad bad = undo_branch(ifu, st, r)) return stop_at(bad);
    } else {
      Count_tag* n = bcp8_count(st, r, r.val2, kKeptColumn);
      if (n == nullptr) return fail_unhandled();
      n->count += 1;
    }
    return;
  }
  ifu.n = ifu.br_decode_ptr;
  if (ifu.undo_bcp8 != 0) take_back(r, ring_successor(ifu, r), false);
}

void undo_bcp8(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  if (Bad bad = undo_branch(ifu, *deref<stat_>(ifu.stat_), current_group(ifu).inst[ifu.br_decode_ptr]))
    return stop_at(bad);
}

void undo_bcp8_shadow(Ctx c) {
  const auto& ifu = *c.self<ifetch_unit>();
  Inst_tag& r = *decode::record_at(c.data<ctrl>()->inst_2);
  std::fprintf(stderr, " undoing shadow id %d bcp8 %d t %f ", static_cast<int>(r.id), static_cast<int>(r.bcp8),
               pass_time());
  take_back(r, ring_successor(ifu, r), true);
  fetch_group::lookup_inputs_written(ifu.trace_if);
}

const bool defined = define_method<&check_bcp8>(methods::ifetch_unit::check_bcp8_ctrl) &&
                     define_method<&undo_bcp8>(methods::ifetch_unit::undo_bcp8_ctrl) &&
                     define_method<&undo_bcp8_shadow>(methods::ifetch_unit::undo_bcp8_shadow_ctrl);

}  // namespace
}  // namespace model
