#include "model/front/fetch_stats/register_ports.hpp"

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

std::int64_t value(const stat_& st, const Term (&terms)[2], int g) {
  std::int64_t v = 0;
  for (const Term& t : terms)
    if (t.counter && (t.group < 0 || t.group == g)) v += (st.*t.counter)[g].count;
  return v;
}

void clear_counter(stat_& st, Counter c) {
  if (c) clear(st.*c);
}

}  // namespace

void sample_register_ports(stat_& st) {
  for (int g = 0; g < 2; ++g) {
    const std::int64_t dispatch_cap = g == 0 ? 11 : 9;
    for (std::size_t k = 0; k < std::size(kClasses); ++k) {
      const PortClass& c = kClasses[k];
      capped(st.POWER_REG_READ[g][k], value(st, c.read, g), 9);
      capped(st.POWER_REG_WRITE[g][k], value(st, c.write, g), 9);
      if (c.dispatch_read) capped(st.POWER_DSP_READ[g][k], (st.*c.dispatch_read)[g].count, dispatch_cap);
      if (c.dispatch_write) capped(st.POWER_DSP_WRITE[g][k], (st.*c.dispatch_write)[g].count, dispatch_cap);
    }
  }
  for (const PortClass& c : kClasses) {
    for (const Term& t : c.read) clear_counter(st, t.counter);
    for (const Term& t : c.write) clear_counter(st, t.counter);
    clear_counter(st, c.dispatch_read);
    clear_counter(st, c.dispatch_write);
  }
}

}  // namespace model::fetch_stats
