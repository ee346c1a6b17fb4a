// The TAGE direction predictor of the branch unit, which nothing in the model
// starts: the fetch side (lookup, statistics against the direction tables,
// the TAGE queue entry, the choice of a table for allocation, all packed into
// the branch's tage_update) and the execution side (the provider's update and
// the allocation), with the index hash and tag for both agent types.
#include "model/front/branch/tage.hpp"

#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/random/random_streams.hpp"

namespace model {

namespace branch::tage {

// Builds the index part from up to two fields of the history. Each is cut out by a division by the
// offset and a mask, scaled, and joined by XOR. With mask 16, offset 4 and h 0xB4, 0xB4 / 4 is
// 0x2D and the low four bits give 0xD; a shift value of 2 makes that 0x1A.
std::int64_t history_hash(const br_unit& bru, std::int64_t t, std::uint64_t h) {
  std::uint64_t hash = 0;
  for (int k = 0; k < 2; ++k) {
    const auto mask = static_cast<std::uint64_t>(bru.tage_mask[t][k].val);
    const auto offset = static_cast<std::uint64_t>(bru.tage_offset[t][k].val);
    // A mask of 0 marks an unused field. It is tested before the offset, so an unused field may
    // have offset 0, while a used one would divide by zero.
    if (mask == 0) continue;
    if (offset == 0) {
      std::fprintf(stderr,
                   "ERROR: tage_mask[%d][%d].val is %llu and tage_offset[%d][%d].val 0; a used mask needs a "
                   "non-zero offset\n",
                   static_cast<int>(t), k, static_cast<unsigned long long>(mask), static_cast<int>(t), k);
      java_exit(kernel::pass_time());
    }
    std::uint64_t part = (mask - 1) & (h / offset);
    // The shift value is a factor, not a bit count: 2 moves the field up by one bit, and 0 or 1
    // leaves it in place.
    if (bru.tage_shift[t][k].val > 1) part *= static_cast<std::uint64_t>(bru.tage_shift[t][k].val);
    hash ^= part;
  }
  return static_cast<std::int64_t>(hash & kIndexMask);
}

namespace {

// 2^(n mod 32) - 1 in 32-bit arithmetic.
std::uint32_t low_bits(std::int64_t n) { return (std::uint32_t{1} << (static_cast<std::uint64_t>(n) % 32)) - 1; }

// The low `len` bits of h folded into `wid` bits by XOR.
std::int64_t fold(std::uint64_t h, std::int64_t len, std::int64_t wid, std::int64_t t, int k) {
  // With a width of 0 or less the loop below would never use up the length. A length of 0 needs no
  // width and folds to 0.
  if (len > 0 && wid <= 0) {
    std::fprintf(stderr, "ERROR: tage_tagx[%d][%d].wid is %lld and its len %lld; a folded length needs a width\n",
                 static_cast<int>(t), k, static_cast<long long>(wid), static_cast<long long>(len));
    java_exit(kernel::pass_time());
  }
  std::uint32_t folded = 0;
  std::int64_t left = len;
  // Takes wid bits at a time from the low end and XORs them; the remainder follows after the loop.
  // For h 0xABC, length 12 and width 5 the pieces are 0x1C, 0x15 and 0x2, which fold to 0xB.
  for (; left > wid; left -= wid) {
    folded ^= static_cast<std::uint32_t>(h) & low_bits(wid);
    // Shifting a 64-bit value by 64 or more is undefined in C++, hence the explicit 0.
    h = wid >= 64 ? 0 : h >> wid;
  }
  if (left > 0) folded ^= static_cast<std::uint32_t>(h) & low_bits(left);
  return folded;
}

}  // namespace

// Folds the history twice and mixes both with ten address bits. Folds of 0x0F and 0x11 with
// address 0x100 give 0x22 ^ 0x0F ^ 0x40 = 0x6D. Doubling the second fold keeps equal folds from
// cancelling out. The tag also stays in tag_cmp, where the callers read it, until the next call
// overwrites it.
std::int64_t tag_of(br_unit& bru, std::int64_t t, std::uint64_t h, std::int64_t addr) {
  bru.tage_ghv = static_cast<std::int64_t>(h);
  for (int k = 0; k < 2; ++k) bru.chv[k].val = fold(h, bru.tage_tagx[t][k].len, bru.tage_tagx[t][k].wid, t, k);
  bru.tag_cmp = ((bru.chv[1].val << 1) ^ bru.chv[0].val ^ ((addr >> 2) & 0x3ff)) & 0x3ff;
  return bru.tag_cmp;
}

}  // namespace branch::tage

namespace {

using namespace kernel;
using namespace branch;
using namespace branch::tage;

// Lies above every counter value, so tage_stats recognises a lookup without a hit by a tage_tkn of
// 4 or more.
constexpr std::int64_t kNoHit = 100;
// Counters run from 0 to 3; the direction counter says taken from 2 on.
constexpr std::int64_t kTopCounter = 3;
// Marks a tage_update whose branch got a queue entry. Below it are packed the provider table plus
// 1 (bits 0 to 4), its direction counter (from bit 5), its use (from bit 8) and the table to
// allocate in plus 1 (from bit 11).
constexpr std::int64_t kActive = std::int64_t{1} << 17;
constexpr std::int64_t kQueueFullSlot = 40;  // BIQ[3][thread] slot of a full TAGE queue

bool hits(const Tage_tag& e, std::int64_t tag, std::int64_t addr) { return e.tagx == tag && e.loc == location(addr); }

// What a branch record is looked up by: its address, its fetch-block address
// and its history word.
struct Key {
  std::int64_t addr, block;
  std::uint64_t h;
};
// For a ctrl record the address, block and history travel in general-purpose fields, which
// check_tage fills before its calls.
Key key_of(const ctrl& d) { return {d.dummy, d.dummy4, static_cast<std::uint64_t>(d.abcd)}; }
Key key_of(const inst& b) {
  return {b.iaddr, b.tage_addr, static_cast<std::uint64_t>(b.flush_info.ghist[b.flush_info.gclock & 3].pat)};
}

// The index hash of table x into the record's y, and the tag of table x.
template <class Data>
void get_tage_ghv(Ctx c) {
  auto& d = *c.data<Data>();
  if (d.x < 0 || d.x >= kTables) return fail_unhandled();
  d.y = history_hash(*c.self<br_unit>(), d.x, key_of(d).h);
}
template <class Data>
void get_tagx(Ctx c) {
  auto& d = *c.data<Data>();
  if (d.x < 0 || d.x >= kTables) return fail_unhandled();
  // The returned tag is dropped on purpose, as tag_of leaves it in the unit.
  tag_of(*c.self<br_unit>(), d.x, key_of(d).h, key_of(d).addr);
}

// The entry of table t that the key reaches, with its index.
Tage_tag& entry_for(br_unit& bru, std::int64_t t, const Key& k, std::int64_t& i) {
  // Leaves the index in tage_index[t] and the tag in tag_cmp. The hit test must come before the
  // next table is looked up, because tag_cmp holds one tag only.
  i = index_of(k.block, history_hash(bru, t, k.h));
  bru.tage_index[t].idx = i;
  tag_of(bru, t, k.h, k.addr);
  return bru.tage[t][i];
}

bool tage_predict(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const Key k = key_of(*c.data<ctrl>());
  bru.tage_tkn = kNoHit;
  bru.tage_hit = bru.tage_upd = 0;
  for (std::int64_t t = 0; t < kTables; ++t) {
    std::int64_t i = 0;
    const Tage_tag& e = entry_for(bru, t, k, i);
    if (!hits(e, bru.tag_cmp, k.addr)) continue;
    // The first hit, from table 0 upwards, provides the prediction. A second hit ends the search,
    // and if it points the other way, tage_upd names the provider plus 1. Hits in tables 2 and 5
    // with counters 3 and 1 give a tage_upd of 3.
    if (bru.tage_hit++ == 0) {
      bru.tage_tkn = e.tkn;
      bru.tage_use = e.use;
      bru.tage_hit_x = t;
      bru.tage_hit_y = i;
      continue;
    }
    if ((bru.tage_tkn > 1) != (e.tkn > 1)) bru.tage_upd = bru.tage_hit_x + 1;
    break;
  }
  return true;
}

// A missing table, from the last, is chosen with the probability of its
// victim's use.
bool find_install_tage(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const Key k = key_of(*c.data<ctrl>());
  bru.tage_replace_x = 0;
  for (std::int64_t t = kTables - 1; t >= 0; --t) {
    std::int64_t i = 0;
    Tage_tag& e = entry_for(bru, t, k, i);
    if (hits(e, bru.tag_cmp, k.addr)) continue;
    if (e.use < 0 || e.use > kTopCounter) {
      fail_unhandled();
      return false;
    }
    const auto draw = static_cast<std::int64_t>(select_random2(1000));
    // The victim's use picks the threshold that the draw is held against. A refusal is noted in
    // the entry's count and the search moves on to the next lower table.
    if (bru.tage_replace[e.use].prob >= draw) {
      bru.tage_replace_x = t;
      return true;
    }
    e.count += 1;
  }
  return false;
}

// TAGE against the direction tables for a correct-path branch.
bool tage_stats(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  const auto& bru = *deref<br_unit>(ifu.bru);
  auto& st = *deref<stat_>(ifu.stat_);
  const Inst_tag& r = current_group(ifu).inst[ifu.br_decode_ptr];
  if (r.id >= kWrongPath) return true;
  if (bru.tage_tkn >= 4) {
    st.BTAC[9].count += 1;
    return true;
  }
  const std::int64_t taken = r.actually_taken, guess = r.guess_info.guess_taken;
  if ((taken != 0 && taken != 1) || (guess != 0 && guess != 1)) {
    fail_unhandled();
    return false;
  }
  // Bit 0 says that TAGE was right, bit 1 that the direction tables were. A taken branch with
  // counter 3 and guess 0 gives 1 and counts in slot 11. Values 1 and 2 mean that the two
  // disagreed, which tage_predict reports as 2.
  const std::int64_t g = ((taken == 1) == (bru.tage_tkn > 1) ? 1 : 0) + (guess == taken ? 2 : 0);
  st.BTAC[(taken == 1 ? 10 : 14) + g].count += 1;
  ifu.tage_predict = g == 1 || g == 2 ? 2 : 1;
  return true;
}

// The fetch-block address of the branch in slot p of a group fetched at f,
// and the block half it lies in.
std::pair<std::int64_t, std::int64_t> fetch_block(std::int64_t f, std::int64_t p) {
  // The position of the fetch address within its 32 bytes, in instructions, decides where the next
  // block begins. For f 0x1008 it is 2, so slot 5 gives 0x1008 + 16 - 8 = 0x1010 in half 1; for f
  // 0x1014 it is 5, so slot 9 gives 0x1020.
  const std::int64_t d = (f >> 2) & 7;
  if (d < 4) return p < 4 ? std::pair{f, std::int64_t{0}} : std::pair{f + 16 - 4 * d, std::int64_t{1}};
  if (p < 8) return {f, 0};
  if (((f >> 4) & 7) == 3) return {f & 0xffffff80, 1};
  return {f + 32 - 4 * d, 1};
}

Task<bool> check_tage(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  auto& bru = *deref<br_unit>(ifu.bru);
  auto& st = *deref<stat_>(ifu.stat_);
  const std::int64_t t = now();
  Decode_buf_save0_tag& g = current_group(ifu);
  Inst_tag& r = g.inst[ifu.br_decode_ptr];
  const auto [block, half] = fetch_block(g.fetch_addr, ifu.br_decode_ptr);
  r.tage_addr = block;
  ifu.tage_clb = half;
  // The lookup methods see only this record, so history, block and address must be stored before
  // the first call.
  d.abcd = ifu.ghist[t & 3].pat;
  d.dummy4 = r.tage_addr;
  d.fetch_id = r.id;
  d.dummy = r.iaddr;
  ifu.tage_predict = 0;
  r.tage_update = 0;
  Done_tag& done = bru.tage_clb_predict[ifu.tage_clb];
  if (done.done != 0 && done.done != 1) co_await unhandled_value();
  // Once a half is marked done, later branches in it skip the lookup; tage_predict then stays 0
  // and no provider is packed.
  if (done.done == 0) {
    co_await call(methods::br_unit::tage_predict_ctrl, ifu.bru);
    co_await call(methods::ifetch_unit::tage_stats_ctrl, c.object);
    if (CORVANE_THREADS != 4 && ifu.tage_predict != 0 && bru.tage_use > 1) done.done = 1;
  }
  ifu.got_tage_biq = 0;
  // An iid of 0 marks a free queue entry. With none free, tage_update stays 0 and tage_write will
  // do nothing for this branch.
  for (Tage_biq_tag& q : bru.tage_biq) {
    if (q.iid != 0) continue;
    ifu.got_tage_biq = 1;
    r.tage_update = kActive;
    q = {r.id, ifu.trace_if, t};
    break;
  }
  if (ifu.got_tage_biq == 0) st.BIQ[3][ifu.trace_if][kQueueFullSlot].count += 1;
  if (ifu.tage_predict != 0 && ifu.got_tage_biq == 1) {
    // The provider is named only if the second hit or the direction tables disagreed with it;
    // otherwise the low field stays 0 and no counter is trained. Provider table 2 with counter 3
    // and use 1 packs as 3 + (3 << 5) + (1 << 8).
    if (bru.tage_upd != 0)
      r.tage_update += bru.tage_upd;
    else if (ifu.tage_predict == 2)
      r.tage_update += bru.tage_hit_x + 1;
    r.tage_update += bru.tage_tkn << 5;
    r.tage_update += bru.tage_use << 8;
  }
  // The search for a table comes last in the condition because it draws a random number and raises
  // counts. The chosen table is stored plus 1, so 0 means no allocation.
  if (ifu.got_tage_biq == 1 && r.id < kWrongPath &&
      co_await test(methods::br_unit::find_install_tage_ctrl, ifu.bru))
    r.tage_update += (bru.tage_replace_x + 1) << 11;
  if (ifu.tage_predict == 2) {
    // A confident disagreement has no defined override.
    if (bru.tage_use > 1) co_await unhandled_value();
    ifu.tage_predict = 0;
  }
  co_return true;
}

// The index this cycle's fetch read uses in table x.
void get_ifar_tage_index(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  const Ifar_read_tag& s = bru.ifar_read[now() % 10];
  bru.ifar_addr = s.iaddr;
  for (int k = 0; k < 4; ++k) bru.big_ghvc[k] = bru.big_ghvcc[k];
  bru.ifar_tage_index = index_of(bru.ifar_addr, history_hash(bru, b.x, static_cast<std::uint64_t>(s.ghv)));
}

// Whether the executed branch may write its entry of table t (at
// tage_index[t]): not when this cycle's fetch read uses its bank (sixteen
// banks by index bits 1 to 4).
Task<bool> may_write(Ctx c, std::int64_t t) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  for (int k = 0; k < 4; ++k) bru.big_ghvc[k].pat = b.flush_info.big_ghv[k].pat;
  const Key key = key_of(b);
  const std::int64_t i = index_of(key.block, history_hash(bru, t, key.h));
  bru.tage_index[t].idx = i;
  // The stamp shows that the slot was written in this cycle and not ten cycles earlier. Indices
  // 0x25 and 0x05 both fall into bank 2, so such a write would be dropped.
  if (bru.ifar_read[now() % 10].xt == now()) {
    b.x = t;
    co_await call(methods::br_unit::get_ifar_tage_index_inst, c.object);
    if (((i >> 1) & 0xf) == ((bru.ifar_tage_index >> 1) & 0xf)) co_return false;
  }
  // Leaves the branch's tag in tag_cmp, next to the index in tage_index[t]; update_tage and
  // install_tage use both right after the test.
  tag_of(bru, t, key.h, key.addr);
  co_return true;
}

[[noreturn]] void illegal(const char* what, const inst& b) {
  std::fprintf(stderr, " illegal tage %s id %d tr %d tage %d t %f \n", what, static_cast<int>(b.id),
               static_cast<int>(b.trace), static_cast<int>(b.tage_update), pass_time());
  java_exit(pass_time());
}

Task<bool> update_tage(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  const std::int64_t u = b.tage_update;
  const std::int64_t t = (u & 0x1f) - 1;
  if (t < 0 || t >= kTables) illegal("update", b);
  if (!co_await kernel::test<&may_write>(c.object, t)) co_return true;
  Tage_tag* e = &bru.tage[t][bru.tage_index[t].idx];
  // The entry may have been given to another branch since the lookup, and that branch's counters
  // must not be touched.
  if (!hits(*e, bru.tag_cmp, b.iaddr)) co_return true;
  // Training starts from the counters packed at fetch, not from those now in the table. Use is
  // settled first, as it judges the prediction that was made. With counter 1, use 2 and a taken
  // branch, use falls to 1 and then the counter rises to 2.
  e->tkn = (u >> 5) & 7;
  e->use = (u >> 8) & 7;
  const bool taken = b.actually_taken == 1;
  const bool says_taken = e->tkn >= 2;
  if (taken == says_taken) {
    if (e->use < kTopCounter) e->use += 1;
  } else if (e->use > 0) {
    e->use -= 1;
  }
  if (taken && e->tkn < kTopCounter) e->tkn += 1;
  if (!taken && e->tkn > 0) e->tkn -= 1;
  co_return true;
}

Task<bool> install_tage(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  const std::int64_t field = (b.tage_update >> 11) & 0x1f;
  if (field == 0) co_return true;
  if (field > kTables) illegal("install", b);
  const std::int64_t t = field - 1;
  if (!co_await kernel::test<&may_write>(c.object, t)) co_return true;
  // A new entry starts on the weak side of the direction just seen, so one contrary outcome is
  // enough to turn it.
  const std::int64_t tkn = b.actually_taken == 1 ? 2 : 1;
  bru.tage[t][bru.tage_index[t].idx] = {tkn, 0, location(b.iaddr), b.iaddr, b.id, b.trace, 0, bru.tag_cmp};
  co_return true;
}

Task<bool> tage_write(Ctx c) {
  const auto& b = *c.data<inst>();
  const std::int64_t u = b.tage_update;
  if ((u & kActive) == 0) co_return true;
  if ((u & 0x1f) != 0) co_await call(methods::br_unit::update_tage_inst, c.object);
  // Also allocates when the branch was predicted right but the provider's packed counter pointed
  // the other way. The update runs first, so it still finds the provider's entry as it was.
  if (b.branch_wrong == 1 || ((u & 0x1f) != 0 && (((u >> 5) & 7) > 1) != (b.actually_taken == 1)))
    co_await call(methods::br_unit::install_tage_inst, c.object);
  co_return true;
}

// Registration happens while this constant is initialised. The two templates are registered once
// for each agent type.
const bool defined = define_method<&check_tage>(methods::ifetch_unit::check_tage_ctrl) &&
                     define_method<&tage_stats>(methods::ifetch_unit::tage_stats_ctrl) &&
                     define_method<&tage_predict>(methods::br_unit::tage_predict_ctrl) &&
                     define_method<&find_install_tage>(methods::br_unit::find_install_tage_ctrl) &&
                     define_method<&get_tage_ghv<ctrl>>(methods::br_unit::get_tage_ghv_123_ctrl) &&
                     define_method<&get_tage_ghv<inst>>(methods::br_unit::get_tage_ghv_bcv_inst) &&
                     define_method<&get_tagx<ctrl>>(methods::br_unit::get_tagx_ctrl_ctrl) &&
                     define_method<&get_tagx<inst>>(methods::br_unit::get_tagx_inst) &&
                     define_method<&tage_write>(methods::br_unit::tage_write_inst) &&
                     define_method<&update_tage>(methods::br_unit::update_tage_inst) &&
                     define_method<&install_tage>(methods::br_unit::install_tage_inst) &&
                     define_method<&get_ifar_tage_index>(methods::br_unit::get_ifar_tage_index_inst);

}  // namespace
}  // namespace model
