// The preparation of a direction-table write at branch execution: the
// indices from the branch's fetch-time history, the global confidence, the
// write-queue entries and the new table states.
#include <algorithm>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {

void branch::refuse_bad_state_tables(const br_unit& bru) {
  const struct {
    const char* name;
    const Trans_tag (&table)[2][4];
  } tables[] = {{"BHT_state", bru.BHT_state}, {"GHT_state", bru.GHT_state}, {"ARB_state", bru.ARB_state}};
  for (const auto& t : tables)
    for (int o = 0; o < 2; ++o)
      for (int s = 0; s < kStates; ++s) {
        const std::int64_t v = t.table[o][s].trans;
        if (v >= 0 && v < kStates) continue;
        std::fprintf(stderr, "ERROR: %s[%d][%d].trans is %lld; a table state must be 0 to 3\n", t.name, o, s,
                     static_cast<long long>(v));
        java_exit(kernel::pass_time());
      }
}

namespace {

using namespace kernel;
using namespace branch;

void get_bht_ght_indices(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const DirectionIndices i = direction_indices(c.data<inst>()->iaddr, bru.global_history_vector);
  bru.b_ind = i.b;
  bru.g_ind = i.g;
  bru.g2_ind = i.g2;
  bru.a_ind = i.a;
  bru.lht_ind = i.lht;
  bru.lbt_ind = i.lbt;
}

// A queue entry for the branch: the one holding a newer state of its index
// (whose state the branch takes over), else a new one, skipping entries of
// mispredicted branches whose writes are still blocked. Returns entry + 1, 0
// for none.
template <class Entry>
std::int64_t take_queue_entry(Entry (&q)[4], std::int64_t& alloc_ptr, std::int64_t Entry::*index, const inst& b,
                              std::int64_t value, std::int64_t t, bool& found) {
  const int x = queued_entry(q, index, value, t);
  found = x >= 0;
  if (found) return x + 1;
  for (int k = 0; k < 4; ++k) {
    const std::int64_t n = (alloc_ptr + k) % 4;
    Entry& e = q[n];
    if (e.correct == 0 && e.collision != 0) continue;
    e = Entry{};
    e.correct = b.branch_wrong != 1;
    e.tstamp = t;
    e.*index = value;
    e.iid = b.id;
    e.addrx = b.iaddr;
    alloc_ptr = (n + 1) % 4;
    return n + 1;
  }
  return 0;
}

// The new states of the three tables after the outcome; sets the wanted
// writes in the mask.
Bad new_states(br_unit& bru, inst& b) {
  const Guess_info_tag& gi = b.guess_info;
  const std::int64_t x = gi.bht_bits, y = gi.ght_bits, z = gi.arb_bits, v = gi.barb_bits;
  for (std::int64_t s : {x, y, z, v})
    if (s < 0 || s >= kStates) return bad_here();
  if (b.actually_taken != 0 && b.actually_taken != 1) return bad_here();
  const std::int64_t o = b.actually_taken;
  const std::int64_t saturated = o == 1 ? kSaturatedUp : kSaturatedDown;
  bru.br_BIQ_lgt = x & 1;
  bru.br_BIQ_ggt = y & 1;
  bru.writ_b = x == saturated ? saturated : bru.BHT_state[o][x].trans;
  bru.writ_g = y == saturated ? saturated : bru.GHT_state[o][y].trans;
  if (x != saturated) b.rejected |= kBht.want;
  if (y != saturated) b.rejected |= kGht.want;
  bru.writ_a = z;
  bru.writ_ba = v;
  if (bru.br_BIQ_ggt != bru.br_BIQ_lgt) {
    // The selector moves toward the table that was right.
    const std::int64_t toward = bru.br_BIQ_ggt == o ? 1 : 0;
    const std::int64_t end = toward == 1 ? kSaturatedUp : kSaturatedDown;
    if (z != end) {
      b.rejected |= kSelector.want;
      bru.writ_a = bru.ARB_state[toward][z].trans;
    }
    if (v != end) bru.writ_ba = bru.ARB_state[toward][v].trans;
  }
  return {};
}

bool check_BHT_GHT_write(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  refuse_bad_state_tables(bru);
  if (b.bcp8 == 10) return false;
  bru.global_history_vector = b.flush_info.ghist[b.flush_info.gclock % 4].pat;
  run_now<methods::br_unit::get_bht_ght_indices_inst>(c.object);
  if (kernel::failed()) return false;
  const bool conditional = (b.br_type & 1) != 0 && (b.bcp8 == 0 || b.bcp8 == 12);
  if (conditional) {
    const std::int64_t t = now();
    std::int64_t& confidence = bru.GHT[bru.g_ind].confidence;
    if (b.branch_wrong != 0 && b.branch_wrong != 1) {
      fail_unhandled();
      return false;
    }
    confidence = b.branch_wrong == 1 ? 0 : std::min<std::int64_t>(confidence + 1, 4);
    bool found = false;
    bru.assign_ptr_bht =
        take_queue_entry(bru.last_br_bht, bru.alloc_ptr_bht, &Last_br_bht_tag::bl_ind, b, bru.b_ind, t, found);
    if (found) {
      b.guess_info.bht_bits = bru.last_br_bht[bru.assign_ptr_bht - 1].b_bits;
      b.guess_info.barb_bits = bru.last_br_bht[bru.assign_ptr_bht - 1].ba_bits;
    }
    bru.assign_ptr_ght =
        take_queue_entry(bru.last_br_ght, bru.alloc_ptr_ght, &Last_br_ght_tag::gl_ind, b, bru.g_ind, t, found);
    if (found) {
      b.guess_info.ght_bits = bru.last_br_ght[bru.assign_ptr_ght - 1].g_bits;
      b.guess_info.arb_bits = bru.last_br_ght[bru.assign_ptr_ght - 1].a_bits;
    } else if (bru.assign_ptr_ght != 0) {
      bru.last_br_ght[bru.assign_ptr_ght - 1].al_ind = bru.a_ind;
    }
  }
  if (Bad bad = new_states(bru, b)) {
    stop_at(bad);
    return false;
  }
  // The queue entries carry the new states for the retries; a branch that
  // found every entry blocked has none.
  if (conditional && bru.assign_ptr_bht != 0) {
    Last_br_bht_tag& e = bru.last_br_bht[bru.assign_ptr_bht - 1];
    e.b_bits = bru.writ_b;
    e.ba_bits = bru.writ_ba;
    e.w_bht += b.rejected & kBht.want;
  }
  if (conditional && bru.assign_ptr_ght != 0) {
    Last_br_ght_tag& e = bru.last_br_ght[bru.assign_ptr_ght - 1];
    e.g_bits = bru.writ_g;
    e.a_bits = bru.writ_a;
    e.w_ght += (b.rejected >> 1) & 1;
    e.w_aht += (b.rejected >> 8) & 1;
  }
  return b.rejected != 0;
}

void BHT_init(Ctx) {}

// Records the branch's new states in the oldest entry of last_br.
void update_br_last(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  int oldest = 0;
  for (int x = 1; x < 4; ++x)
    if (bru.last_br[x].tstamp <= bru.last_br[oldest].tstamp) oldest = x;
  Last_br_tag& e = bru.last_br[oldest];
  e.b_bits = bru.writ_b;
  e.g_bits = bru.writ_g;
  e.a_bits = bru.writ_a;
  e.bl_ind = bru.b_ind & 0x3fff;
  e.gl_ind = bru.g_ind & 0x3fff;
  e.al_ind = bru.a_ind & 0x3fff;
  e.tstamp = now();
  e.iid = b.id;
  e.addrx = b.iaddr;
}

const bool defined = define_method<&get_bht_ght_indices>(methods::br_unit::get_bht_ght_indices_inst) &&
                     define_method<&check_BHT_GHT_write>(methods::br_unit::check_BHT_GHT_write_inst) &&
                     define_method<&BHT_init>(methods::br_unit::BHT_init_bb) &&
                     define_method<&update_br_last>(methods::br_unit::update_br_last_inst);

}  // namespace
}  // namespace model
