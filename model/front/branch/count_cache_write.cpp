// The count-cache write of an executed branch to the count register: one
// attempt at both tables by the code of its prediction, each table skipped
// while fetch reads its bank in the same cycle (four threads: no bank test,
// the selector kept with the hashed table and a searched address table).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/count_cache.hpp"
#include "model/front/branch/groups.hpp"
#include "model/front/branch/pattern_rules.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/model_functions.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;
using namespace branch::count_cache;

// Each attempt first judges both tables afresh, then the prediction code decides which table
// writes run and in what order. With other than four threads, a table write refuses when fetch is
// reading its bank, and the caller must have cleared rq, rq_tag and val1 before the first attempt,
// because these marks carry the progress from one retry to the next. There, confidence and
// selector are worked out from the values the prediction read, carried in cnt_imfo; with four
// threads they are changed in place.
constexpr bool kFourThreads = CORVANE_THREADS == 4;
// Indices 0x13 and 0x2b both end in 3, so they share a bank and collide.
constexpr std::int64_t kBankMask = 7;  // eight banks by the low three index bits
constexpr std::int64_t kTopSelect = 3;
constexpr std::int64_t kTopConfidence = 3;  // four threads
constexpr std::int64_t kTopUse = 7;         // a pattern row's use (hybrid mode)
constexpr std::int64_t kReadsCount = 3;     // spr_usage of a branch that reads the count register

struct Write {
  ifetch_unit& ifu;
  inst& b;
  br_unit& bru;
  L1Icache& l1;
  stat_& st;
  explicit Write(Ctx c)
      : ifu(*c.self<ifetch_unit>()),
        b(*c.data<inst>()),
        bru(*deref<br_unit>(ifu.bru)),
        l1(*deref<L1Icache>(ifu.icache)),
        st(*deref<stat_>(ifu.stat_)) {}

  bool hashed_wrong() const { return ifu.cnt_cache_wrong == 1; }
  bool addressed_wrong() const { return ifu.cnt_cache2_wrong == 1; }
  // Compares the full target. hashed_wrong can differ: it may rest on a 4-bit fold when the other
  // table was chosen, and a branch that reads the count register can count as wrong even with the
  // right target.
  bool hashed_right_target() const {
    return b.guess_info.target_addr1 == b.target_addr && b.guess_info.target_addr1_up == b.target_addr_up;
  }
  bool addressed_right_target() const {
    return b.guess_info.target_addr2 == b.target_addr && b.guess_info.target_addr2_up == b.target_addr_up;
  }
  // This cycle's fetch read of the count cache, when there is one.
  const Ifar_read2_tag* fetch_read() const {
    // The ring is indexed by cycle modulo ten, so in cycle 57 slot 7 may still hold the read of
    // cycle 47; comparing xt with the present cycle rejects such a leftover.
    const Ifar_read2_tag& r = ifu.ifar_read[now() % 10];
    return r.xt == now() ? &r : nullptr;
  }
  void set_confid(bool right) { ifu.cnt_cache_confid = l1.cnt_cache_confid = right ? 1 : 0; }
  void replace(Cnt_cache_tag& e, std::int64_t tag, std::int64_t confidence) const {
    e.target = b.target_addr;
    e.target_up = b.target_addr_up;
    e.tag = tag;
    e.tstamp = now();
    e.confidence = confidence;
  }
  // An entry that starts at 0 is replaced by the next wrong outcome; one that starts at 1 survives
  // a first miss.
  std::int64_t new_confidence() const { return b.spr_usage == kReadsCount ? 0 : 1; }
};

void print_tracked(const Write& w, std::int64_t i1) {
  const inst& b = w.b;
  const Guess_info_tag& gi = b.guess_info;
  const std::int64_t i2 = (b.ifar_xaddr >> 5) & kAddressedMask;
  auto x = [](std::int64_t v) { return static_cast<unsigned>(v); };
  std::fprintf(stderr, " br exe: id %d wrong %d iaddr %8x ifar %8x addr1 %8x %8x ", static_cast<int>(b.id),
               static_cast<int>(b.branch_wrong), x(b.iaddr), x(b.ifar_xaddr), x(gi.target_addr1),
               x(gi.target_addr1_up));
  std::fprintf(stderr, " addr2 %8x %8x addr %8x %8x update %d \n", x(gi.target_addr2), x(gi.target_addr2_up),
               x(b.target_addr), x(b.target_addr_up), static_cast<int>(b.update_cnt_cache));
  std::fprintf(stderr, " br exe: select index2 %8x val %d index1 %8x ghv %8x t %f \n", x(i2),
               static_cast<int>(w.l1.cnt_cache_arb[i2].select), x(i1),
               x(b.flush_info.ghist[b.flush_info.gclock % 4].pat), pass_time());
}

// Four threads: the one-bit selector of the hashed index and the hashed table.
void write_hashed_four(Write& w, std::int64_t i1) {
  std::int64_t& select = w.l1.cnt_cache_arb[i1].select;
  // The selector moves only when the tables disagree: 1 drops to 0 if just the addressed table was
  // wrong, and it becomes 1 if just the hashed table was.
  if (!w.hashed_wrong() && w.addressed_wrong() && select > 0) select -= 1;
  if (w.hashed_wrong() && !w.addressed_wrong()) select = 1;
  if (w.b.update_cnt_cache == kAddressedOnly) select = 0;
  w.set_confid(w.hashed_right_target());
  Cnt_cache_tag& e = w.l1.cnt_cache[i1][0];
  if (w.hashed_wrong()) {
    // Confidence delays replacement: an entry at 2 keeps its target through two misses, reaching
    // 0, and the third miss overwrites it.
    if (e.confidence != 0)
      e.confidence -= 1;
    else
      w.replace(e, (w.b.iaddr >> 9) & 0xff, w.new_confidence());
  } else {
    e.tstamp = now();
    if (e.confidence < kTopConfidence) e.confidence += 1;
  }
}

// True means this table needs no further attempt, even if nothing was written; false means a bank
// collision, and the caller may retry.
bool update_cnt_cache1(Ctx c) {
  Write w(c);
  inst& b = w.b;
  const std::int64_t i1 = b.guess_info.br_hash_ind;
  if (kFourThreads) {
    if (w.bru.track_br_addr != 0 && w.bru.track_br_addr == b.iaddr) print_tracked(w, i1);
    write_hashed_four(w, i1);
    return true;
  }
  // Without this test a retry made for the other table would shift the miss history a second time
  // for the same branch.
  if (b.rq != 0) return true;
  // The collision test comes before any change, so a refused attempt leaves no partial update
  // behind.
  if (const Ifar_read2_tag* r = w.fetch_read())
    if ((i1 & kBankMask) == (hashed_index(r->iaddr, r->ghv) & kBankMask)) return false;
  if (w.bru.track_br_addr != 0 && w.bru.track_br_addr == b.iaddr) print_tracked(w, i1);
  const std::int64_t code = b.update_cnt_cache;
  // With spr_usage 4 the miss is judged on the table the prediction chose, not on branch_wrong; a
  // branch that reads the count register always counts as missed.
  const bool missed = (b.branch_wrong == 1 && b.spr_usage == 0) || b.spr_usage == kReadsCount ||
                      (b.spr_usage == 4 && code == kHashedChosen && w.hashed_wrong()) ||
                      (b.spr_usage == 4 && code == kAddressedChosen && w.addressed_wrong());
  std::int64_t& history = w.l1.unpred[(b.ifar_xaddr >> 4) & 0x7f].wrong_cnt;
  // The newest outcome sits in bit 0: history 0b101 followed by a miss becomes 0b1011.
  history = (history << 1) | (missed ? 1 : 0);
  w.set_confid(w.hashed_right_target());
  const std::int64_t imfo = b.guess_info.cnt_imfo;
  // The address table was right and is strongly preferred: no write.
  if (w.hashed_wrong() && !w.addressed_wrong() && read_select(imfo) > 2) return true;
  Cnt_cache_tag& e = w.l1.cnt_cache[i1][0];
  // Starts from the confidence read at prediction, overwriting any change made since. Read as 1, a
  // miss stores 0 and keeps the target; read as 0, a miss installs the new target with confidence
  // 1.
  e.confidence = read_confidence(imfo);
  if (w.hashed_wrong()) {
    if (e.confidence == 0)
      w.replace(e, get_folded_tag(static_cast<int>(b.iaddr), 3, 32), 1);
    else
      e.confidence -= 1;
  } else {
    e.tstamp = now();
    e.confidence = 1;
  }
  return true;
}

// Four threads: the branch's set of the address table, searched by its tag.
void write_addressed_four(Write& w) {
  const inst& b = w.b;
  auto& set = w.l1.cnt_cache2[(b.iaddr >> 2) & 3];
  // Address 0x1238 gives set 2 and tag 0x123; the two low bits take no part.
  const std::int64_t tag = (b.iaddr >> 4) & 0xfffffff;
  Cnt_cache_tag* hit = nullptr;
  Cnt_cache_tag* oldest = &set[0];
  for (Cnt_cache_tag& e : set) {
    if (hit == nullptr && e.tag == tag) hit = &e;
    // The scan continues after a hit because each way is also compared by age. On equal stamps the
    // later way wins, so a set with identical stamps gives up its last way.
    if (e.tstamp <= oldest->tstamp) oldest = &e;
  }
  auto replace = [&w, tag](Cnt_cache_tag& e) { w.replace(e, tag, w.new_confidence()); };
  if (w.addressed_right_target()) {
    if (hit == nullptr) {
      replace(*oldest);
    } else {
      if (hit->confidence < kTopConfidence) hit->confidence += 1;
      hit->tstamp = now();
    }
  } else if (hit == nullptr || hit->confidence == 0) {
    // A matching entry is overwritten in place, which keeps the tag from occupying two ways; the
    // oldest way is used only when no tag matches.
    replace(hit == nullptr ? *oldest : *hit);
  } else {
    hit->confidence -= 1;
  }
}

// Returns true and false as update_cnt_cache1 does for a finished table and a bank collision. The
// selector is written here too, after the bank test, so a refused attempt leaves it unmoved.
bool update_cnt_cache2(Ctx c) {
  Write w(c);
  inst& b = w.b;
  if (kFourThreads) {
    write_addressed_four(w);
    return true;
  }
  if (b.rq_tag != 0) return true;
  const std::int64_t i2 = (b.ifar_xaddr >> 5) & kAddressedMask;
  // The addressed table is indexed without history, so fetch's bank comes from its address alone.
  if (const Ifar_read2_tag* r = w.fetch_read())
    if ((i2 & kBankMask) == ((r->iaddr >> 5) & kBankMask)) return false;
  w.ifu.cnt_cache_index = i2;
  const std::int64_t imfo = b.guess_info.cnt_imfo;
  std::int64_t& select = w.l1.cnt_cache_arb[i2].select;
  // Prediction takes the addressed table above 1. If 2 was read, a miss of the addressed table
  // alone stores 1 and turns the choice to the hashed table, while a miss of the hashed table
  // alone stores 3.
  select = read_select(imfo);
  if (!w.hashed_wrong() && w.addressed_wrong() && select > 0) select -= 1;
  if (w.hashed_wrong() && !w.addressed_wrong() && select < kTopSelect) select += 1;
  if (b.update_cnt_cache == kAddressedOnly) select = 1;
  Cnt_cache_tag& e = w.l1.cnt_cache2[i2][0];
  e.confidence = read_confidence2(imfo);

  if (!condition_ok(w.bru.hybrid_pattern_count_cache)) return false;
  const bool hybrid = w.bru.hybrid_pattern_count_cache == 1;
  Bcctr_pat_tag& row = w.bru.bcctr_pat[i2][0];
  if (hybrid && !condition_ok(row.pat_or_cc)) return false;
  if (hybrid && row.pat_or_cc == 1) {
    // The pattern cache owns the index: a mispredicted branch lowers its use
    // or, at the repl use or below, takes the index back.
    if (b.branch_wrong != 1) return true;
    // Decided before use is lowered. With pat_or_cc_repl_use at 2, a use of 3 drops to 2 and the
    // pattern cache keeps the index; the next misprediction finds 2 and gives the index back.
    const bool keep = row.use > w.bru.pat_or_cc_repl_use;
    if (keep) {
      row.use -= 1;
      w.st.PAT_CACHE[5].count += 1;
    } else {
      // Zero confidence makes the code below install this branch's target at once if the addressed
      // table was wrong. That replacement also lowers the fresh use of 5 to 4.
      e.confidence = 0;
      row.use = 5;
      row.pat_or_cc = row.tag = row.valid = 0;
      row.iaddr = b.iaddr;
      w.st.PAT_CACHE[6].count += 1;
    }
    if (pattern_debug(w.bru, w.st))
      std::fprintf(stderr, keep ? "  FLIPd id %9d tr %2d iaddr %8x index %5d to local t %f \n"
                                : "  FLIP  id %9d tr %2d iaddr %8x index %5d to local t %f \n",
                   static_cast<int>(b.id), static_cast<int>(b.trace), static_cast<unsigned>(b.iaddr),
                   static_cast<int>(i2), pass_time());
    if (keep) return true;
  }
  if (w.addressed_wrong()) {
    if (e.confidence != 0) {
      e.confidence -= 1;
      // Leaves before row.use and row.iaddr are touched: a miss that only costs confidence does
      // not change the pattern row.
      return true;
    }
    w.replace(e, get_folded_tag(static_cast<int>(b.iaddr), 1, 32) & 1, 1);
    if (hybrid && row.use > 0) row.use -= 1;
  } else {
    e.tstamp = now();
    e.confidence = 1;
    if (hybrid && row.use < kTopUse) row.use += 1;
  }
  if (hybrid) row.iaddr = b.iaddr;
  return true;
}

// One write attempt of both tables; the wrong-path rules may skip it.
Task<bool> update_cnt_cache(Ctx c) {
  Write w(c);
  inst& b = w.b;
  const bool wrong_path = b.id > kWrongPath;
  if (wrong_path && w.st.ifx_recording == 2) co_return true;
  if (wrong_path) {
    // Wrong-path branches write nothing under 0, write as usual under 1, and under 2 write only if
    // their thread's fetch_wg counter 3 is not zero.
    switch (w.bru.wg_use_count_cache) {
      case 0:
        co_return true;
      case 1:
        break;
      case 2:
        if (w.st.fetch_wg[b.trace][3].count != 0) break;
        if (pattern_debug(w.bru, w.st))
          std::fprintf(stderr, " count cache wg avoid update id %d tr %d  t %f \n", static_cast<int>(b.id),
                       static_cast<int>(b.trace), pass_time());
        co_return true;
      default:
        co_await unhandled_value();
    }
  }
  // A branch that was not taken gives no target to learn, and a perfect count cache does not
  // predict from these tables.
  if (w.st.perfect_count_cache != 0 || b.actually_taken == 0) co_return true;
  // The wrong flags are shared by the unit's branches and may have been overwritten since this
  // branch was first judged, so they are set again before either table write reads them.
  co_await call(methods::ifetch_unit::cnt_cache_outcome_inst, c.object);
  const auto self = c.object;
  const auto hashed = [self] { return call(methods::ifetch_unit::update_cnt_cache1_inst, self); };
  const auto addressed = [self] { return call(methods::ifetch_unit::update_cnt_cache2_inst, self); };
  switch (b.update_cnt_cache) {
    case kHashedOnly:
    case kNeitherRead:
      co_await hashed();
      co_await addressed();
      break;
    case kAddressedOnly:
      co_await addressed();
      // A branch the addressed table already predicts correctly takes no hashed entry.
      if (!w.addressed_right_target()) co_await hashed();
      break;
    case kHashedChosen:
    case kAddressedChosen: {
      Count_tag(&counts)[2][10] = w.st.CNTW[w.bru.xx];
      // val1 is 0 and 1 in the two announced cycles and stays 2 during the bank hold, so refusals
      // land in columns 0 to 2 and completions in 3 to 5. A table already written is counted as
      // complete again on each retry.
      const std::int64_t attempt = b.val1;
      if (co_await hashed()) {
        counts[0][attempt + 3].count += 1;
        // This mark makes later hashed attempts return at once and, with rq_tag, lets the update
        // sequence end its bank hold early.
        b.rq = 1;
      } else {
        counts[0][attempt].count += 1;
      }
      if (co_await addressed()) {
        counts[1][attempt + 3].count += 1;
        b.rq_tag = 1;
      } else {
        counts[1][attempt].count += 1;
      }
      break;
    }
    default:
      co_await unhandled_value();
  }
  co_return true;
}

const bool defined = define_method<&update_cnt_cache>(methods::ifetch_unit::update_cnt_cache_inst) &&
                     define_method<&update_cnt_cache1>(methods::ifetch_unit::update_cnt_cache1_inst) &&
                     define_method<&update_cnt_cache2>(methods::ifetch_unit::update_cnt_cache2_inst);

}  // namespace
}  // namespace model
