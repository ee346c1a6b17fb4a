#include "model/front/fetch_stats/register_ports.hpp"

#include <utility>

#include "model/front/fetch_stats/sampling.hpp"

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

// Class K of both groups, its counters known when compiled.
template <std::size_t K>
void sample_class(stat_& st) {
  constexpr const PortClass& c = kClasses[K];
  for (int g = 0; g < 2; ++g) {
    capped(st.POWER_REG_READ[g][K], value(st, c.read, g), 9);
    capped(st.POWER_REG_WRITE[g][K], value(st, c.write, g), 9);
    const std::int64_t dispatch_cap = g == 0 ? 11 : 9;
    if constexpr (c.dispatch_read != nullptr)
      capped(st.POWER_DSP_READ[g][K], (st.*c.dispatch_read)[g].count, dispatch_cap);
    if constexpr (c.dispatch_write != nullptr)
      capped(st.POWER_DSP_WRITE[g][K], (st.*c.dispatch_write)[g].count, dispatch_cap);
  }
}

template <std::size_t K>
void clear_class(stat_& st) {
  constexpr const PortClass& c = kClasses[K];
  for (const Term& t : c.read)
    if (t.counter) clear(st.*t.counter);
  for (const Term& t : c.write)
    if (t.counter) clear(st.*t.counter);
  if constexpr (c.dispatch_read != nullptr) clear(st.*c.dispatch_read);
  if constexpr (c.dispatch_write != nullptr) clear(st.*c.dispatch_write);
}

}  // namespace

void sample_register_ports(stat_& st) {
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (sample_class<K>(st), ...);
    (clear_class<K>(st), ...);
  }(std::make_index_sequence<std::size(kClasses)>{});
}

}  // namespace model::fetch_stats
