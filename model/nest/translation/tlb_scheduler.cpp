// The TLB arbiter: one TLB serves the data table walk, the instruction-side
// translation and the SLB invalidation of the store-address stage. Each
// requester waits in a request slot; once a cycle the arbiter grants the TLB
// to at most one waiting slot (highest priority among the earliest requests),
// takes the token back from a holder whose grace has run out, and releases
// the replacement protection of first-level data-ERAT entries whose
// protecting operation has completed or been flushed.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/any_set.hpp"
#include "model/nest/translation/derat_words.hpp"
#include "model/nest/translation/erat_protection.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

// The first-level data-ERAT rows of the build (the one-thread core writes row
// 0 only) and the entries of a row.
constexpr std::int64_t kEratRows = CORVANE_THREADS == 1 ? 1 : std::extent_v<decltype(L1Dcache::erat_dir)>;
constexpr std::int64_t kEratEntries = std::extent_v<decltype(L1Dcache::erat_dir), 2>;

constexpr std::int64_t kGrace = 4;  // cycles a granted holder keeps the token
constexpr std::int64_t kProtectionReleased = 21;  // DC_TRANS event

struct Link {
  const char* name;
  FatPtr L1Dcache::*field;
};
constexpr Link kLinks[] = {{"L2", &L1Dcache::L2}, {"cmpl", &L1Dcache::cmpl}, {"stat", &L1Dcache::stat_}};

void require_links(const L1Dcache& dc) {
  for (const Link& link : kLinks) {
    if ((dc.*link.field).addr) continue;
    std::fprintf(stderr, "ERROR: the L1 data cache has no %s reference; the parameter file must set it\n", link.name);
    java_exit(pass_time());
  }
}

// A translation debug line of `level` is printed: print_emq_status above it
// inside the print window, in the builds with scroll prints (the lines of
// any level but 0 take translation::emq_lines).
bool emq_gate(const stat_& st, std::int64_t level) { return st.print_emq_status > level && in_print_window(st); }

// The slot granted this cycle: among the waiting slots, one at least as high
// in priority and at least as early as the best so far takes its place
// (ties to the later slot); -1 when none waits. The time bound starts above
// every stamp, so requests made past cycle 2^32 - 1 are granted too.
int choose(const L2cache& tlb) {
  std::int64_t best_priority = 0;
  std::uint64_t best_time = std::numeric_limits<std::uint64_t>::max();
  int best = -1;
  for (int i = 0; i < static_cast<int>(std::size(tlb.tlb_arb_req)); ++i) {
    const Tlb_arb_req_tag& r = tlb.tlb_arb_req[i];
    if (r.valid == 0 || r.priority < best_priority || static_cast<std::uint64_t>(r.tstamp) > best_time) continue;
    best_priority = r.priority;
    best_time = static_cast<std::uint64_t>(r.tstamp);
    best = i;
  }
  return best;
}

// The token goes back once a holder's grace has run out; while it lasts
// nothing is granted.
bool token_free(L2cache& tlb) {
  if (tlb.tlb_arb != 1) {
    tlb.tlb_arb_busy_count = 0;
    return true;
  }
  if (tlb.tlb_arb_busy_count == 0) {
    tlb.tlb_arb = 0;
    return true;
  }
  --tlb.tlb_arb_busy_count;
  return false;
}

// The protected first-level data-ERAT entries of a row, bit x for entry x,
// read only where the mark may hold one and kept as the row's mark. Nothing
// the walk calls protects an entry, so the walk takes each row's entries at
// its start.
static_assert(kEratEntries <= 64, "an entry a bit");
static_assert(std::extent_v<decltype(L1Dcache::erat_dir)> <= translation::EratProtections::kRows);
constexpr std::uint64_t kAllEntries = kEratEntries == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << kEratEntries) - 1;
std::uint64_t protected_in(const L1Dcache& dc, std::int64_t row) {
  const auto& entries = dc.erat_dir[row][0];
  std::uint64_t m = 0;
  for (std::uint64_t may = translation::EratProtections::maybe(&dc, row) & kAllEntries; may != 0; may &= may - 1) {
    const int x = std::countr_zero(may);
    if (entries[x].protect_id != 0) m |= std::uint64_t{1} << x;
  }
  translation::EratProtections::keep(&dc, row, m);
  return m;
}

// Most cycles no first-level data-ERAT entry is protected: once the walk has
// found none, the entries are read again only after a protecting write.
bool none_protected(const L1Dcache& dc) { return translation::EratProtections::none(&dc, kEratRows); }

// The next cycle would change nothing unless a slot is filled, the token
// taken or an entry protected: no slot waits, the token is free with no grace
// left, no entry is known protected and no line prints every cycle.
bool arbiter_quiet(const L1Dcache& dc, const L2cache& tlb, const stat_& st) {
  return tlb.tlb_arb != 1 && tlb.tlb_arb_busy_count == 0 && none_protected(dc) &&
         !(kScrollPrints && st.print_emq_status > 3) && !any_set(tlb.tlb_arb_req, &Tlb_arb_req_tag::valid);
}

Task<> tlb_lookup_scheduler(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& rec = *c.data<ref>();
  require_links(dc);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(dc.SHL_TABLE)); ++i) dc.SHL_TABLE[i].number = i;
  L2cache& tlb = *deref<L2cache>(dc.L2);
  stat_& st = stat_of(dc);
  translation::EratProtections::drop();
  for (;;) {
    for (Tlb_arb_req_tag& r : tlb.tlb_arb_req) r.go = 0;

    if (!none_protected(dc))
      for (rec.y = 0; rec.y < kEratRows; ++rec.y)
        for (std::uint64_t m = protected_in(dc, rec.y); m != 0; m &= m - 1) {
          rec.x = std::countr_zero(m);
          Erat_dir_tag& e = dc.erat_dir[rec.y][0][rec.x];
          rec.id = e.protect_id;
          rec.trace = e.protect_trace;
          rec.gtag = e.protect_gtag;
          rec.z = 0;
          if (co_await test(methods::mapper::check_flush_ref, dc.cmpl)) ++rec.z;
          if (co_await test(methods::mapper::check_cmpl_ref, dc.cmpl)) ++rec.z;
          if (rec.z == 0) continue;
          e.protect_id = e.protect_trace = e.protect_gtag = 0;
          ++st.DC_TRANS[rec.trace][rec.prefetch][kProtectionReleased].count;
          ++st.DC_TRANS[all_threads_row()][rec.prefetch][kProtectionReleased].count;
          if (emq_gate(st, 1))
            std::fprintf(stderr, "FREE PROTECTED id %d trace %d prefetch %d addr %8x erat_dir[%d][%d][%d] at %f\n",
                         as_int(rec.id), as_int(rec.trace), as_int(rec.prefetch), static_cast<unsigned>(rec.addr),
                         as_int(rec.y), 0, as_int(rec.x), pass_time());
        }
    // Past the last row and entry, where a walk of every entry leaves them.
    rec.y = kEratRows;
    rec.x = kEratEntries;

    if (token_free(tlb)) {
      if (emq_gate(st, 3)) {
        std::fprintf(stderr, "tlb_scheduler trace %d check tlb_arb %f\n", as_int(rec.y), pass_time());
        co_await call(methods::L2cache::look_at_tlb_req_ref, dc.L2);
      }
      if (any_set(tlb.tlb_arb_req, &Tlb_arb_req_tag::valid)) {
        if (translation::emq_lines(st)) {
          std::fprintf(stderr, "tlb_scheduler saw someone waiting at %f\n", pass_time());
          co_await call(methods::L2cache::look_at_tlb_req_ref, dc.L2);
        }
        if (const int k = choose(tlb); k >= 0) {
          Tlb_arb_req_tag& r = tlb.tlb_arb_req[k];
          r.tstamp = static_cast<std::int64_t>(cycle());
          r.go = 1;
          tlb.tlb_arb_busy_count = kGrace;
          if (translation::emq_lines(st)) {
            std::fprintf(stderr, r.priority != 0 ? "tlb_scheduler NTC sent go to id %d trace %d slot %d at %f\n"
                                                 : "tlb_scheduler sent go to id %d trace %d slot %d at %f\n",
                         as_int(r.iid), as_int(r.ttrace), k, pass_time());
            co_await call(methods::L2cache::look_at_tlb_req_ref, dc.L2);
          }
        }
      }
    }
    co_await sleep_until_changed(translation::tlb_arbiter_sleepers(), arbiter_quiet(dc, tlb, st));
  }
}

const bool defined = define_method<&tlb_lookup_scheduler>(methods::L1Dcache::tlb_lookup_scheduler_ref);

}  // namespace
}  // namespace model
