#include "model/front/fetch_stats/register_ports.hpp"

#include <utility>

#include "model/front/fetch_stats/sampling.hpp"
#include "stats/pending_samples.hpp"

namespace model::fetch_stats {
namespace {

using Counter = Count_tag (stat_::*)[2];

// A per-group counter that a class sums, for every group or for one.
struct Term {
  Counter counter = nullptr;
  int group = -1;  // -1: every group
};

// The counters of one register class; the last two classes have no dispatch
// counters.
struct PortClass {
  Term read[2], write[2];
  Counter dispatch_read = nullptr, dispatch_write = nullptr;
};

constexpr PortClass kClasses[] = {
    {{{&stat_::read_cr_this_cycle}}, {{&stat_::write_cr_this_cycle}}, &stat_::dspr_cr_this_cycle,
     &stat_::dspw_cr_this_cycle},
    {{{&stat_::read_gpr_this_cycle}}, {{&stat_::write_gpr_this_cycle}}, &stat_::dspr_gpr_this_cycle,
     &stat_::dspw_gpr_this_cycle},
    {{{&stat_::read_fpr_this_cycle}, {&stat_::read_vmx_this_cycle, 0}},
     {{&stat_::write_fpr_this_cycle}, {&stat_::write_vmx_this_cycle, 0}},
     &stat_::dspr_fpr_this_cycle,
     &stat_::dspw_fpr_this_cycle},
    {{{&stat_::read_xer_this_cycle}}, {{&stat_::write_xer_this_cycle}}, &stat_::dspr_xer_this_cycle,
     &stat_::dspw_xer_this_cycle},
    {{{&stat_::read_spr_this_cycle}}, {{&stat_::write_spr_this_cycle}}, &stat_::dspr_spr_this_cycle,
     &stat_::dspw_spr_this_cycle},
    {{{&stat_::read_vmx_this_cycle, 1}}, {{&stat_::write_vmx_this_cycle, 1}}, &stat_::dspr_vmx_this_cycle,
     &stat_::dspw_vmx_this_cycle},
    {{{&stat_::read_lkct_this_cycle_br}}, {{&stat_::write_lkct_this_cycle_br}}, &stat_::dspr_lkct_this_cycle,
     &stat_::dspw_lkct_this_cycle},
    {{{&stat_::read_lkct_this_cycle_or}}, {{&stat_::write_lkct_this_cycle_or}}},
    {{{&stat_::read_lkct_this_cycle_br}, {&stat_::read_lkct_this_cycle_or}},
     {{&stat_::write_lkct_this_cycle_br}, {&stat_::write_lkct_this_cycle_or}}},
};
static_assert(std::size(kClasses) == std::extent_v<decltype(stat_::POWER_REG_READ), 1>);

// The sum of a class's terms in group g; a term of one group counts only
// there.
std::int64_t value(const stat_& st, const Term (&terms)[2], int g) {
  std::int64_t v = 0;
  for (const Term& t : terms)
    if (t.counter && (t.group < 0 || t.group == g)) v += (st.*t.counter)[g].count;
  return v;
}

// Class K of group g, its counters known when compiled.
template <std::size_t K>
void sample_class(stat_& st, int g) {
  constexpr const PortClass& c = kClasses[K];
  capped(st.POWER_REG_READ[g][K], value(st, c.read, g), 9);
  capped(st.POWER_REG_WRITE[g][K], value(st, c.write, g), 9);
  const std::int64_t dispatch_cap = g == 0 ? 11 : 9;
  if constexpr (c.dispatch_read != nullptr)
    capped(st.POWER_DSP_READ[g][K], (st.*c.dispatch_read)[g].count, dispatch_cap);
  if constexpr (c.dispatch_write != nullptr)
    capped(st.POWER_DSP_WRITE[g][K], (st.*c.dispatch_write)[g].count, dispatch_cap);
}

// Calls f with each counter entry that class K samples in group g.
template <std::size_t K, class F>
void for_each_entry(stat_& st, int g, F f) {
  constexpr const PortClass& c = kClasses[K];
  for (const Term& t : c.read)
    if (t.counter && (t.group < 0 || t.group == g)) f((st.*t.counter)[g]);
  for (const Term& t : c.write)
    if (t.counter && (t.group < 0 || t.group == g)) f((st.*t.counter)[g]);
  if constexpr (c.dispatch_read != nullptr) f((st.*c.dispatch_read)[g]);
  if constexpr (c.dispatch_write != nullptr) f((st.*c.dispatch_write)[g]);
}

// The samples of a class whose counters of a group are all zero: each of its
// rows counts in bucket 0, every such cycle the same entries. They are counted
// here and added to the entries when a reader of the rows asks
// (stats::add_pending_samples) or the statistics object changes.
struct IdleClasses {
  stat_* st = nullptr;
  std::int64_t groups[2] = {};                        // every class of the group
  std::int64_t samples[2][std::size(kClasses)] = {};  // by group and class
};
constinit IdleClasses idle;

void add_idle_classes() {
  IdleClasses& s = idle;
  if (s.st == nullptr) return;
  stat_& st = *s.st;
  for (int g = 0; g < 2; ++g)
    for (std::size_t k = 0; k < std::size(kClasses); ++k) {
      const std::int64_t n = s.groups[g] + s.samples[g][k];
      s.samples[g][k] = 0;
      st.POWER_REG_READ[g][k][0].count += n;
      st.POWER_REG_WRITE[g][k][0].count += n;
      if (kClasses[k].dispatch_read != nullptr) st.POWER_DSP_READ[g][k][0].count += n;
      if (kClasses[k].dispatch_write != nullptr) st.POWER_DSP_WRITE[g][k][0].count += n;
    }
  s.groups[0] = s.groups[1] = 0;
}

const bool kept = stats::keeps_pending_samples(&add_idle_classes);

// Class K of group g: booked when its counters are zero (idle counts in the
// rows of st).
template <std::size_t K>
void sample_or_book(stat_& st, int g) {
  std::int64_t bits = 0;
  for_each_entry<K>(st, g, [&bits](const Count_tag& e) { bits |= e.count; });
  if (bits != 0)
    sample_class<K>(st, g);
  else
    ++idle.samples[g][K];
}

// The counters of every class of group g set to 0.
void clear_group(stat_& st, int g) {
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (for_each_entry<K>(st, g, [](Count_tag& e) { e.count = 0; }), ...);
  }(std::make_index_sequence<std::size(kClasses)>{});
}

}  // namespace

// Every class of a group samples before any counter is cleared: classes
// share counters. An idle group holds zero counters already.
void sample_register_ports(stat_& st) {
  if (idle.st != &st) {
    add_idle_classes();
    idle.st = &st;
  }
  constexpr auto kEveryClass = std::make_index_sequence<std::size(kClasses)>{};
  for (int g = 0; g < 2; ++g) {
    std::int64_t bits = 0;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (for_each_entry<K>(st, g, [&bits](const Count_tag& e) { bits |= e.count; }), ...);
    }(kEveryClass);
    if (bits == 0) {  // an idle group, most often the second
      ++idle.groups[g];
      continue;
    }
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (sample_or_book<K>(st, g), ...);
    }(kEveryClass);
    clear_group(st, g);
  }
}

void clear_register_ports(stat_& st) {
  for (int g = 0; g < 2; ++g) clear_group(st, g);
}

}  // namespace model::fetch_stats
