// The direction-table write of an executed conditional branch: the update
// sequence two cycles after execution, the write with its bank conflicts, the
// collision marks of the write queues and the write statistics.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// Blocks a wanted write, with the reason bit.
void block(inst& b, const TableBits& t, std::int64_t reason) {
  if (b.rejected & t.want) b.rejected |= reason;
}

// Counts the outcome of one table's write in its [branch_wrong][taken] row.
void count_write(Count_tag (&table)[2][2][10], const inst& b, const TableBits& t) {
  const std::int64_t r = b.rejected;
  if (!(r & t.want)) return;
  Count_tag* k = table[b.branch_wrong][b.actually_taken];
  const bool at4 = r & t.read_at_4, other = r & t.read_other, planned = r & t.planned;
  k[0].count += at4;
  k[1].count += other;
  k[2].count += planned;
  k[3].count += planned && other;
  k[4].count += other && at4;
  k[5].count += at4 && planned;
  k[6].count += at4 && (planned || other);
  k[7].count += 1;
}

void print_update(const br_unit& bru, const inst& b, const stat_& st) {
  if (!in_ifx_window(st, 4)) return;
  if (b.id < kWrongPath)
    std::fprintf(stderr, " BHT update: branch address %8x id %8d ", static_cast<unsigned>(b.iaddr),
                 static_cast<int>(b.id));
  else
    std::fprintf(stderr, " BHT update: branch address %8x id wrong pt ", static_cast<unsigned>(b.iaddr));
  std::fprintf(stderr, " b_ind %8x g_ind %8x a_ind %8x ", static_cast<unsigned>(bru.b_ind),
               static_cast<unsigned>(bru.g_ind), static_cast<unsigned>(bru.a_ind));
  const std::int64_t r = b.rejected;
  const int bht = static_cast<int>(bru.BHT[bru.b_ind].ctr);
  if (!(r & kBht.want))
    std::fprintf(stderr, "bht no change %3d ", bht);
  else if (bru.update_bht)
    std::fprintf(stderr, "bht %3d ", bht);
  else
    std::fprintf(stderr, "bht blocked ");
  const int ght = static_cast<int>(bru.GHT[bru.g_ind].ctr), arb = static_cast<int>(bru.ARB[bru.a_ind].arb);
  if ((r & (kGht.want | kSelector.want)) && !bru.update_ght) {
    std::fprintf(stderr, "ght/arb blocked ");
  } else if (r & kGht.want) {
    std::fprintf(stderr, "ght %3d ", ght);
    std::fprintf(stderr, (r & kSelector.want) ? "arb %3d " : "arb no change %3d ", arb);
  } else {
    // The line names a selector change only beside a GHT change.
    std::fprintf(stderr, "ght no change %3d arb no change %3d ", ght, arb);
  }
  std::fprintf(stderr, " time %f \n", pass_time());
}

void print_table(const char* what, const char* index, const inst& b, std::int64_t i, std::int64_t state) {
  std::fprintf(stderr, " %s: id %8d iaddr %8x %s_ind %8x %s_pre %d t %f \n", what, static_cast<int>(b.id),
               static_cast<unsigned>(b.iaddr), index, static_cast<unsigned>(i), index, static_cast<int>(state),
               pass_time());
}

// The branch's own update after the write: power counts and the transition of
// each entry just written.
Bad apply_transitions(br_unit& bru, inst& b, stat_& st) {
  const std::int64_t r = b.rejected;
  bru.br_BIQ_lgt = b.guess_info.bht_bits & 1;
  bru.br_BIQ_ggt = b.guess_info.ght_bits & 1;
  if (r & kBht.want) {
    st.POWER_IFU[10].count += 1;
    st.POWER_IFU[11].count += bru.update_bht;
  }
  if (r & kGht.want) {
    st.POWER_IFU[12].count += 1;
    st.POWER_IFU[13].count += bru.update_ght;
  }
  if (r & kSelector.want) {
    st.POWER_IFU[14].count += 1;
    st.POWER_IFU[15].count += bru.update_ght;
  }
  Bad bad;
  const std::int64_t o = b.actually_taken;
  if (bru.update_bht && (r & kBht.want)) {
    std::int64_t& ctr = bru.BHT[bru.b_ind].ctr;
    ctr = transition(bru.BHT_state, o, ctr, bad);
    if (st.bht_print) print_table("BRup  ", "b", b, bru.b_ind, ctr);
  }
  if (bru.update_ght) {
    if (r & kGht.want) {
      std::int64_t& ctr = bru.GHT[bru.g_ind].ctr;
      ctr = transition(bru.GHT_state, o, ctr, bad);
      if (st.bht_print) print_table("BRup  ", "g", b, bru.g_ind, ctr);
    }
    if (bru.br_BIQ_ggt != bru.br_BIQ_lgt) {
      st.BHT_ACC[1].count += 1;
      b.writing_BHT = 1;
      const std::int64_t toward_global = bru.br_BIQ_ggt == o ? 1 : 0;
      std::int64_t& garb = bru.GHT[bru.g_ind].arb;
      garb = transition(bru.GHT_state, toward_global, garb, bad);
      std::int64_t& arb = bru.ARB[bru.a_ind].arb;
      arb = transition(bru.ARB_state, toward_global, arb, bad);
      if (st.bht_print) print_table("BRup  ", "a", b, bru.a_ind, arb);
    }
  }
  return bad;
}

Task<> update_BHT_GHT(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  auto& st = *deref<stat_>(bru.stat_);
  const std::int64_t t = now();
  const bool retry = b.stage >= kRetryStage;
  if (!retry) {
    bru.global_history_vector = b.flush_info.ghist[b.flush_info.gclock % 4].pat;
    co_await call(methods::br_unit::get_bht_ght_indices_inst, c.object);
  }
  bru.update_bht = bru.update_ght = 1;

  // A fetch read of this cycle: no write into a bank it reads.
  Ifar_read_tag& read = bru.ifar_read[t % 10];
  if (read.xt == t) {
    bru.b_ind_save = bru.b_ind;
    bru.g_ind_save = bru.g_ind;
    bru.a_ind_save = bru.a_ind;
    bru.iaddr_save = b.iaddr;
    b.iaddr = read.iaddr;
    bru.global_history_vector = read.ghv;
    co_await call(methods::br_unit::get_bht_ght_indices_inst, c.object);
    read.b_ind = bru.b_ind;
    read.g_ind = bru.g_ind;
    read.a_ind = bru.a_ind;
    const bool at4 = b.stage == 4;
    if (bank(read.b_ind) == bank(bru.b_ind_save)) {
      bru.update_bht = 0;
      block(b, kBht, at4 ? kBht.read_at_4 : kBht.read_other);
    }
    if (bank(read.g_ind) == bank(bru.g_ind_save)) {
      bru.update_ght = 0;
      block(b, kGht, at4 ? kGht.read_at_4 : kGht.read_other);
      block(b, kSelector, at4 ? kSelector.read_at_4 : kSelector.read_other);
    }
    bru.b_ind = bru.b_ind_save;
    bru.g_ind = bru.g_ind_save;
    bru.a_ind = bru.a_ind_save;
    b.iaddr = bru.iaddr_save;
  }
  if constexpr (CORVANE_THREADS != 4) {
    // A confident prediction trains only the local table.
    if (b.my_BIQ.br_confidence == 3) {
      bru.update_ght = 0;
      b.rejected &= ~(kGht.want | kSelector.want);
    }
  }
  if (bru.BHT_update_t[t % 10].xt == t && b.stage > 4) {
    bru.update_bht = bru.update_ght = 0;
    for (const TableBits& k : {kBht, kGht, kSelector}) block(b, k, k.planned);
  }
  if constexpr (CORVANE_THREADS != 4) {
    if (b.bcp8 == 12) {
      b.u = bru.b_ind;
      b.v = bru.g_ind;
      b.w = bru.a_ind;
      if (!co_await test(methods::br_unit::test_bcp8_confid_inst, c.object)) co_await end_agent();
      b.bcp8 = 0;
    }
  }

  const std::int64_t r = b.rejected;
  if (bru.update_bht && (r & kBht.want)) {
    bru.BHT[bru.b_ind].ctr = b.guess_info.bht_bits;
    bru.BHT[bru.b_ind].arb = b.guess_info.barb_bits;
  }
  if (bru.update_ght && (r & kGht.want)) bru.GHT[bru.g_ind].ctr = b.guess_info.ght_bits;
  if (bru.update_ght && (r & kSelector.want)) bru.GHT[bru.g_ind].arb = bru.ARB[bru.a_ind].arb = b.guess_info.arb_bits;
  if (retry) {
    if (st.bht_print) {
      if (bru.update_bht && (r & kBht.want)) print_table("BRupCo", "b", b, bru.b_ind, b.guess_info.bht_bits);
      if (bru.update_ght && (r & kGht.want)) print_table("BRupCo", "g", b, bru.g_ind, b.guess_info.ght_bits);
      if (bru.update_ght && (r & kSelector.want)) print_table("BRupCo", "a", b, bru.a_ind, b.guess_info.arb_bits);
    }
    co_return;
  }
  if (Bad bad = apply_transitions(bru, b, st)) co_await fail_at(bad);
  print_update(bru, b, st);
}

// A local entry whose write is dropped unwritten (released on its third
// retry, or out of tries on four threads): it forwards the table's own state
// from now on, so that the branch's next execution starts from what the table
// holds and not from the dropped write. (A global entry is never released:
// its retries carry no local write to meet a planned one.)
void forward_table_state(const br_unit& bru, Last_br_bht_tag& e) {
  e.b_bits = bru.BHT[e.bl_ind].ctr;
  e.ba_bits = bru.BHT[e.bl_ind].arb;
}

// Marks the queue entry of a blocked write (a retry finds it by its mark) and
// clears the mark of a write that went ahead.
void collision_update_value(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  const std::int64_t t = now();
  for (std::int64_t queue : {0, 1}) {
    const bool local = queue == 0;
    if (!(b.rejected & (local ? kBht.want : kGht.want | kSelector.want))) continue;
    const int x = local ? queued_entry(bru.last_br_bht, &Last_br_bht_tag::bl_ind, bru.b_ind, t)
                        : queued_entry(bru.last_br_ght, &Last_br_ght_tag::gl_ind, bru.g_ind, t);
    if (x < 0) continue;
    std::int64_t& collision = local ? bru.last_br_bht[x].collision : bru.last_br_ght[x].collision;
    if ((local ? bru.update_bht : bru.update_ght) == 1) {
      collision = 0;
      continue;
    }
    collision += 1;
    if (b.stage != kThirdRetryStage) continue;
    b.a = queue;
    if (test_now<methods::br_unit::check_other_branch_inst>(c.object)) {
      collision = 0;
      if (local) forward_table_state(bru, bru.last_br_bht[x]);
    }
    if (kernel::failed()) return;
  }
}

// True when a blocked entry may be released: its write was blocked by a
// planned write, and this cycle's fetch read no longer shares that write's bank.
bool check_other_branch(Ctx c) {
  const auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  if (!(b.rejected & kBht.planned)) return false;
  const std::int64_t t = now();
  const Ifar_read_tag& read = bru.ifar_read[t % 10];
  if (read.xt != t) return true;
  const BHT_update_t_tag& planned = bru.BHT_update_t[t % 10];
  if (b.a == 0) {
    if (!(planned.rejected & kBht.want)) return true;
    return bank(planned.b_ind) != bank(read.b_ind);
  }
  if (!(planned.rejected & kGht.want)) return true;
  return bank(planned.g_ind) != bank(read.g_ind);
}

Task<> update_BHT_GHT_sequence(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  auto& st = *deref<stat_>(bru.stat_);
  for (b.x = 2; !on_flushed_path(bru, b) && b.x != 0; b.x -= 1) co_await wait_for(1);
  if (on_flushed_path(bru, b)) co_return;
  co_await call(methods::br_unit::update_BHT_GHT_inst, c.object);
  bool written = bru.update_bht;  // a try made the local write (four threads)
  if constexpr (CORVANE_THREADS != 4) co_await call(methods::br_unit::collision_update_value_inst, c.object);
  co_await wait_for(1);
  b.stage += 1;
  if (on_flushed_path(bru, b)) co_return;
  if constexpr (CORVANE_THREADS == 4) {
    // No collision marks here: the write step repeats while its stage allows,
    // two more tries for a right guess, three for a wrong one.
    const std::uint64_t tries = b.guess_info.guess_taken == b.actually_taken ? 2 : 3;
    for (;;) {
      const std::int64_t t = now();
      if (bru.BHT_update_t[t % 10].xt == t) {
        for (const TableBits& k : {kBht, kGht, kSelector}) block(b, k, k.planned);
        break;
      }
      if (static_cast<std::uint64_t>(b.stage - 4) >= tries) break;
      co_await call(methods::br_unit::update_BHT_GHT_inst, c.object);
      written = written || bru.update_bht;
      co_await wait_for(1);
      b.stage += 1;
      if (on_flushed_path(bru, b)) co_return;
    }
    // Out of tries, a wanted local write that no try made is dropped.
    if ((b.rejected & kBht.want) && !written) {
      const int x = queued_entry(bru.last_br_bht, &Last_br_bht_tag::bl_ind, local_index(b.iaddr), now());
      if (x >= 0) forward_table_state(bru, bru.last_br_bht[x]);
    }
  }
  if ((b.branch_wrong != 0 && b.branch_wrong != 1) || (b.actually_taken != 0 && b.actually_taken != 1))
    co_await unhandled_value();
  count_write(st.BHTW, b, kBht);
  count_write(st.GHTW, b, kGht);
  count_write(st.AHTW, b, kSelector);
}

const bool defined = define_method<&update_BHT_GHT_sequence>(methods::br_unit::update_BHT_GHT_sequence_inst) &&
                     define_method<&update_BHT_GHT>(methods::br_unit::update_BHT_GHT_inst) &&
                     define_method<&collision_update_value>(methods::br_unit::collision_update_value_inst) &&
                     define_method<&check_other_branch>(methods::br_unit::check_other_branch_inst);

}  // namespace
}  // namespace model
