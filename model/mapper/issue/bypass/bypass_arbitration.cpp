// The dispatch-bypass arbitration, run by the FX/LS manager in a cycle that
// claims name, before the claimants test their marks. Per half of the core it
// ranks the live claims of each kind, oldest queue position first; gives the
// even side's FXU and FPU to the first of their claimants; and chooses at most
// one op for the odd side's LU and one for the even side's LSU by fixed rules
// over the first two claims of each of the three queue positions.
#include <bit>
#include <cstdio>
#include <iterator>
#include <span>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/bypass/bypass_log.hpp"
#include "model/mapper/issue/bypass/claimed_places.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue::bypass {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

using Entry = Dsp_bypass_log_tag;
using Field = std::int64_t Entry::*;

constexpr Field kAny = &Entry::any_load_order;
constexpr Field kLsu = &Entry::lsu_load_order;
constexpr Field kLu = &Entry::lu_load_order;
constexpr Field kFx = &Entry::fxu_order;
constexpr Field kSimple = &Entry::simple_fx_order;
constexpr Field kStdata = &Entry::stdata_order;
constexpr Field kStagen = &Entry::stagen_order;
constexpr Field kFp = &Entry::fpu_order;

// The order fields in ranking order; the first-ranked claimant of some kinds
// gives up another claim.
struct RankStep {
  Field field;
  Field given_up_by_first;
};
constexpr RankStep kRanking[] = {{kLu, nullptr},     {kAny, kLsu},     {kLsu, nullptr},    {kFx, kSimple},
                                 {kSimple, nullptr}, {kStagen, nullptr}, {kStdata, nullptr}, {kFp, nullptr}};

// One half's row in cycle t, with its live places (claimed for t) in the
// order of their op numbers and its candidates: the first two live places
// of each queue position (x, u at 0; w, b at 1; z, c at 2). Only the places
// of `claimed` can be live. Nothing the arbitration writes makes a place
// live or not, so the later walks take the live places only.
class Half {
 public:
  Half(Entry* row, std::int64_t t, std::uint32_t claimed) : row_(row) {
    std::int64_t* slots[3][2] = {{&x, &u}, {&w, &b}, {&z, &c}};
    for (; claimed != 0; claimed &= claimed - 1) {
      const int k = std::countr_zero(claimed);
      if (row_[k].xtime != t) continue;
      live_[count_++] = k;
      if (row_[k].uuniq_order < 0 || row_[k].uuniq_order > 2) continue;
      std::int64_t** pair = slots[row_[k].uuniq_order];
      if (*pair[0] == kNone)
        *pair[0] = k;
      else if (*pair[1] == kNone)
        *pair[1] = k;
    }
  }

  std::span<const int> live() const { return {live_, static_cast<std::size_t>(count_)}; }
  static bool exists(std::int64_t k) { return k != kNone; }
  bool unblocked(std::int64_t k) const { return exists(k) && row_[k].blocked == 0; }
  bool blocked(std::int64_t k) const { return exists(k) && row_[k].blocked != 0; }
  bool claims(std::int64_t k, Field f) const { return exists(k) && row_[k].*f != kNone; }
  bool load(std::int64_t k) const { return claims(k, kLu) || claims(k, kAny); }
  bool at(std::int64_t k, std::int64_t position) const { return exists(k) && row_[k].uuniq_order == position; }
  Entry& operator[](std::int64_t k) const { return row_[k]; }

  std::int64_t x = kNone, u = kNone, w = kNone, b = kNone, z = kNone, c = kNone;

 private:
  Entry* row_;
  int live_[kPlaces];
  int count_ = 0;
};

bool debug_on(const stat_& st) { return issue_gate(st); }

// The debug lines, out of line: the arbitration runs every cycle and its
// lines are rarely on. The arbitration of a half asks once whether they are
// on (`debug`).
[[gnu::cold, gnu::noinline]] void print_fired(const char* unit, const char* rule) {
  std::fprintf(stderr, "DSP BYPASS %s rule %s at %f\n", unit, rule, pass_time());
}

void fired(bool debug, const char* unit, const char* rule) {
  if (debug) [[unlikely]]
    print_fired(unit, rule);
}

// Ranks every kind: the claimants, live, unblocked and still unranked, in
// order of queue position (compared unsigned), the higher op number first
// within a position. The ranks are given a claimant at a time, all kinds in
// ranking order, without a branch per kind: a kind's ranks depend only on
// the claimants before, and the claim a first-ranked claimant gives up is
// of a kind ranked after its own.
void rank(Half& h) {
  int order[kPlaces];
  int n = 0;
  for (const int k : h.live()) {
    if (h[k].blocked != 0) continue;
    const auto position = static_cast<std::uint64_t>(h[k].uuniq_order);
    int i = n++;
    for (; i > 0 && static_cast<std::uint64_t>(h[order[i - 1]].uuniq_order) >= position; --i) order[i] = order[i - 1];
    order[i] = k;
  }
  std::int64_t next[std::size(kRanking)];
  for (std::int64_t& first : next) first = 1;
  for (int i = 0; i < n; ++i) {
    Entry& e = h[order[i]];
    for (std::size_t k = 0; k < std::size(kRanking); ++k) {
      const RankStep& step = kRanking[k];
      const bool unranked = e.*step.field == 0;
      if (step.given_up_by_first) {
        const bool gives_up = unranked && next[k] == 1;
        e.*step.given_up_by_first = gives_up ? kNone : e.*step.given_up_by_first;
      }
      e.*step.field = unranked ? next[k] : e.*step.field;
      next[k] += unranked ? 1 : 0;
    }
  }
}

[[gnu::cold, gnu::noinline]] void print_mark(const Entry& e, std::int64_t side, const char* unit) {
  std::fprintf(stderr, "SCHED DSP BYPASS %s%d - id %d trace %d at %f\n", unit, w(side), w(e.iid), w(e.ttrace),
               pass_time());
}

[[gnu::cold, gnu::noinline]] void print_scan(const Half& h, std::int64_t half) {
  std::fprintf(stderr, "SCAN DSP BYPASS half %d - x %d (u %d) w %d (b %d) z %d (c %d) at %f\n", w(half), w(h.x),
               w(h.u), w(h.w), w(h.b), w(h.z), w(h.c), pass_time());
}

void mark(Entry& e, std::int64_t side, SelectedType type, const char* unit, bool debug) {
  e.selected = 1;
  e.selected_side = side;
  e.selected_type = type;
  if (debug) [[unlikely]]
    print_mark(e, side, unit);
}

// The first-ranked claimant of a kind, when there is one; chosen without a
// branch per claimant.
std::int64_t first_claimant(const Half& h, Field f) {
  std::int64_t best = kNone, best_rank = 0;
  for (const int k : h.live()) {
    const std::int64_t r = h[k].*f;
    const bool better = (h[k].blocked == 0) & (r != kNone) & ((best == kNone) | (r < best_rank));
    best = better ? k : best;
    best_rank = better ? r : best_rank;
  }
  return best;
}

// The LU's op (and, for a pair of loads, the LSU's): the first rule that fits.
void choose_lu(const Half& h, bool debug, std::int64_t& lu, std::int64_t& lsu) {
  const std::int64_t x = h.x, u = h.u, w = h.w, b = h.b, z = h.z, c = h.c;
  if (h.unblocked(x) && h.load(x)) {
    if (h.claims(x, kAny) && h.unblocked(w) && h.claims(w, kLu)) {
      lu = w, lsu = x;
      return fired(debug, "LU", "1a w, LSU x");
    }
    if (h.claims(x, kAny) && h.unblocked(z) && h.claims(z, kLu)) {
      lu = z, lsu = x;
      return fired(debug, "LU", "1b z, LSU x");
    }
    lu = x;
    return fired(debug, "LU", "1c x");
  }
  if (h.unblocked(w) && h.load(w)) {
    const bool x_leaves_lsu =
        !Half::exists(x) || h.unblocked(x) || !h.claims(x, kLsu) || h.claims(x, kStagen);
    if (h.unblocked(z) && h.claims(w, kAny) && h.claims(z, kLu) && x_leaves_lsu) {
      lu = z, lsu = w;
      return fired(debug, "LU", "2a z, LSU w");
    }
    lu = w;
    return fired(debug, "LU", "2b w");
  }
  if (h.unblocked(z) && h.load(z)) {
    lu = z;
    return fired(debug, "LU", "3 z");
  }
  if (h.unblocked(w) && h.claims(w, kSimple) && h[w].selected == 0) {
    lu = w;
    return fired(debug, "LU", "4 w");
  }
  if (h.unblocked(z) && h.claims(z, kSimple) && h[z].selected == 0) {
    lu = z;
    return fired(debug, "LU", "5 z");
  }
  const std::int64_t in_order[] = {x, u, w, b, z, c};
  for (const std::int64_t k : in_order)
    if (h.unblocked(k) && h.claims(k, kStdata)) {
      lu = k;
      return fired(debug, "LU", "6 store data");
    }
}

// The LSU's op when the LU's rules left it open: the first rule that fits.
void choose_lsu(const Half& h, bool debug, std::int64_t lu, std::int64_t fxu, std::int64_t& lsu) {
  const std::int64_t x = h.x, w = h.w, z = h.z;
  auto pick = [&](std::int64_t k, const char* rule) {
    lsu = k;
    fired(debug, "LSU", rule);
  };
  if (h.unblocked(x) && h.claims(x, kLsu)) return pick(x, "1 x");
  if (Half::exists(w)) {
    if (h.unblocked(w) && (h.claims(w, kAny) || h.claims(w, kLsu)) && (h.claims(w, kLsu) || h.at(lu, 0)))
      return pick(w, "2a w");
    if (h.unblocked(w) && h.claims(w, kSimple) && w != lu && h.at(fxu, 0) &&
        (!Half::exists(z) || h.blocked(z) || h.at(lu, 2)))
      return pick(w, "2b w");
    if (h.unblocked(z) && (h.claims(z, kAny) || h.claims(z, kLsu)) && (h.claims(z, kLsu) || z != lu))
      return pick(z, "2c z");
    if (h.unblocked(x) && h.claims(x, kStagen)) return pick(x, "2d x");
    if (h.unblocked(w) && h.claims(w, kStagen)) return pick(w, "2e w");
    int g = h.unblocked(w) && (h.claims(w, kStagen) || h.claims(w, kLsu) || h.claims(w, kAny)) ? 1 : 0;
    if (h.unblocked(w) && h.claims(w, kSimple)) g = 2;
    if (g == 2) {
      const bool z_claims_none =
          !h.claims(z, kLsu) && !h.claims(z, kStagen) && !h.claims(z, kAny) && !h.claims(z, kSimple);
      if (h.at(fxu, 0) || !Half::exists(z) || h.blocked(z) || z_claims_none) g = 1;
    }
    if (g == 1 && w != fxu && w != lu) return pick(w, "2f w");
  } else if (h.unblocked(x) && h.claims(x, kStagen)) {
    return pick(x, "3 x");
  }
  if (!Half::exists(z)) return;
  if (h.unblocked(z) && (h.claims(z, kLsu) || h.claims(z, kAny))) return pick(z, "4a z");
  if (h.unblocked(z) && h.claims(z, kSimple)) {
    bool clear = false;
    if (Half::exists(fxu) && Half::exists(lu))
      clear = !h.at(fxu, 2) && !h.at(lu, 2);
    else if (Half::exists(fxu) || Half::exists(lu))
      clear = !h.at(Half::exists(fxu) ? fxu : lu, 2);
    const bool no_x_w = !Half::exists(x) && !Half::exists(w);
    const bool w_no_work = !Half::exists(x) && (h.blocked(w) || (!h.claims(w, kStagen) && !h.claims(w, kSimple)));
    const bool no_stagen = Half::exists(x) && !(h.unblocked(x) && h.claims(x, kStagen)) &&
                           !(h.unblocked(w) && h.claims(w, kStagen));
    if ((clear || no_x_w || w_no_work || no_stagen) && z != lu) return pick(z, "4b z");
  }
  if (h.unblocked(z) && h.claims(z, kStagen)) return pick(z, "4c z");
}

// Ranks and marks the claims of one half in cycle t, and forgets the row's
// claims: the next claims of the row are for a later cycle. Kept out of the
// coroutine, whose frame the compiler would read again in every walk.
[[gnu::noinline]] void arbitrate_half(mapper& m, std::int64_t half, std::int64_t t) {
  stat_& st = stat_of(m);
  std::uint32_t& claims = claimed(m).row[half][t % kRows];
  Half h(m.dsp_bypass_log[half][t % kRows], t, claims);
  claims = 0;
  st.tempx = st.tempy = st.tempa = st.tempb = kNone;
  // Without a live claim nothing is ranked, marked or chosen: only the scan's
  // debug line would be written.
  const bool debug = debug_on(st);
  if (h.live().empty() && !debug) return;
  rank(h);
  const std::int64_t even = 2 * half;
  st.tempa = first_claimant(h, kFx);
  if (Half::exists(st.tempa)) mark(h[st.tempa], even, kFxu, "FXU", debug);
  st.tempb = first_claimant(h, kFp);
  if (Half::exists(st.tempb)) mark(h[st.tempb], even, kFpu, "FPU", debug);
  if (debug) [[unlikely]]
    print_scan(h, half);
  choose_lu(h, debug, st.tempx, st.tempy);
  if (st.tempy == kNone) choose_lsu(h, debug, st.tempx, st.tempa, st.tempy);
  if (Half::exists(st.tempx)) mark(h[st.tempx], even + 1, kLoadStorePipe, "LSU", debug);
  if (Half::exists(st.tempy)) mark(h[st.tempy], even, kLoadStorePipe, "LSU", debug);
}

Task<bool> sched_dsp_bypass(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  if constexpr (kFourThreads) {
    c.data<inst>()->myhalf = 0;  // this build has no bypass to arbitrate
    co_await unhandled_value();
    co_return false;
  }
  if (issue_gate(st, 5)) std::fprintf(stderr, "IN sched_dsp_bypass at %f\n", pass_time());
  for (std::int64_t half = 0; half < 2; ++half) {
    arbitrate_half(m, half, t);
    if (debug_on(st)) {
      c.data<inst>()->myhalf = half;
      co_await call(ids::look_at_dsp_bypass_log_inst, c.object);
    }
  }
  co_return true;
}

// The live places of the half in the agent data's myhalf, op numbers 0 to 15.
bool look_at_dsp_bypass_log(Ctx c) {
  mapper& m = *c.self<mapper>();
  if (!debug_on(stat_of(m))) return true;
  const std::int64_t half = c.data<inst>()->myhalf, t = issue::now();
  std::fprintf(stderr, "+---- State of dsp bypass ops side %d at %f\n", w(half), pass_time());
  for (const Entry& e : std::span(m.dsp_bypass_log[half][t % kRows]).first(16)) {
    if (e.xtime != t) continue;
    std::fprintf(stderr,
                 "+ id %8d tr %d side %d - uniq %3d blocked %d any %3d lu %3d lsu %3d fxu %3d simFX %3d stdata %3d "
                 "stagen %3d fpu %3d | Selected %d Type %d Side %d\n",
                 w(e.iid), w(e.ttrace), w(e.mmyside), w(e.uuniq_order), w(e.blocked), w(e.any_load_order),
                 w(e.lu_load_order), w(e.lsu_load_order), w(e.fxu_order), w(e.simple_fx_order), w(e.stdata_order),
                 w(e.stagen_order), w(e.fpu_order), w(e.selected), w(e.selected_type), w(e.selected_side));
  }
  std::fprintf(stderr, "+---- \n");
  return true;
}

const bool defined = define_method<&sched_dsp_bypass>(ids::sched_dsp_bypass_inst) &&
                     define_method<&look_at_dsp_bypass_log>(ids::look_at_dsp_bypass_log_inst);

}  // namespace
}  // namespace model::issue::bypass
