// The LSQA scheduler, once a cycle in the FX/LS issue-queue manager's agent:
// on each side that is not blocked this cycle it signals at most one asking
// operation back into its pipe, and at most one for the sides of a unit,
// scanning the first half of the issue queue from the top or round robin, and
// it samples the LSQA histogram.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/lsqa/lsqa.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::lsqa {
namespace {

using namespace kernel;

constexpr int kBlockRing = static_cast<int>(std::extent_v<decltype(mapper::lsqa_block), 1>);
enum IssueMode : std::int64_t { kFromTop = 0, kRoundRobin = 1 };

[[noreturn]] void refuse(const char* name, std::int64_t value, const char* range) {
  std::fprintf(stderr, "ERROR: the mapper's %s is %lld; with use_lsqa it must %s\n", name,
               static_cast<long long>(value), range);
  java_exit(now());
}

// A size of 0 would refuse every operation for ever. The entry totals take
// any value (0 sets no limit) and counts past the histogram's last bucket
// are sampled into it.
void check_parameters(const mapper& map) {
  if (map.lsqa_size < 1) refuse("lsqa_size", map.lsqa_size, "be at least 1");
  for (const auto& row : map.addr_to_lsqa)
    for (const Index_tag& e : row)
      if (e.index < 0 || e.index >= kSides) {
        char name[48];
        std::snprintf(name, sizeof name, "addr_to_lsqa[%d][%d].index", static_cast<int>(&row - map.addr_to_lsqa),
                      static_cast<int>(&e - row));
        char range[24];
        std::snprintf(range, sizeof range, "lie in 0 to %d", kSides - 1);
        refuse(name, e.index, range);
      }
}

// Under the NTC-please lock, with the hang rule on, only operations of the
// locked thread's next-to-complete group or older may be signalled.
bool may_signal(const mapper& map, const Fx_slot_tag& s) {
  if (map.cur_ntc_plz_gtag == 0 || map.lsqa_hang_detect == 0) return true;
  return s.trace_iss == map.cur_ntc_plz_tr &&
         static_cast<std::uint64_t>(s.gtag) <= static_cast<std::uint64_t>(map.complete[s.trace_iss].cur_gtag);
}

// True when the operation of slot p asks on the side and may be signalled.
bool asks(const mapper& map, int side, int p) {
  const Fx_slot_tag& s = fx_entry(map, 0, p);
  return live(s) && may_signal(map, s) && s.side == side && go_of(s) == kAsking;
}

// The slot the side would signal: from the top, or round robin after the
// last one signalled; -1 when none asks. It changes nothing, so that the
// sides of a unit can be weighed before either is signalled.
int asking_slot(const mapper& map, int side) {
  if (map.lsqa_issue_mode == kFromTop) {
    for (int p = kSlots - 1; p >= 0; --p)
      if (asks(map, side, p)) return p;
    return -1;
  }
  const std::int64_t last = map.lsqa_issue[side].next;
  for (int k = 1; k <= kSlots; ++k)
    if (const int p = static_cast<int>(ring_index(last + k, kSlots)); asks(map, side, p)) return p;
  return -1;
}

void signal(mapper& map, int side, int p) {
  const Fx_slot_tag& s = fx_entry(map, 0, p);
  static_cast<Mail_tag*>(s.exec.addr)->go = kInLsqa;
  map.lsqa_issue[side].next = p;
  if (shows(map, kStateLines))
    std::fprintf(stderr, " signal to lsqa access %d id %d tr %d new side %d index %d t %f \n", d(s.access_fx),
                 d(s.iid), d(s.trace_iss), side, p, now());
}

// The sides of a unit (side mod kLoadStoreUnits) share its pipe, which takes
// one load or store a cycle (a second would share its request port, result
// bus and LMQ reservation of the cycle): the unit takes the asking side that
// is first in the cycle's turn. A side of 0 to 3 comes first in even cycles
// and one of 4 to 7 in odd ones; in the four-thread core, whose two units run
// two sides of each half, the lower of them in cycles 4k and 4k + 1 and the
// upper in the next two. Every side comes first once in four cycles, so none
// waits for ever while others keep asking. The sides are then signalled, and
// their lines printed, in side order.
constexpr int kUnits = static_cast<int>(kLoadStoreUnits);
constexpr int kHalf = kSides / 2, kLanes = kHalf / kUnits;  // sides of a unit in a half
static_assert(kHalf == kLanes * kUnits && (kLanes == 1 || kLanes == 2), "one or two sides of a unit in a half");

// The side's place in cycle t's turn among the sides of its unit, 0 first.
int turn(int side, std::uint64_t t) {
  const auto half = static_cast<std::uint64_t>(side / kHalf), lane = static_cast<std::uint64_t>(side % kHalf / kUnits);
  return static_cast<int>(((half ^ t) & 1) * kLanes + ((lane ^ (t >> 1)) & (kLanes - 1)));
}

void signal_sides(mapper& map, std::uint64_t t) {
  const auto blocked = [&](int side) {
    return static_cast<std::uint64_t>(map.lsqa_block[side][t % kBlockRing].xt) == t;
  };
  int chosen[kSides];
  for (int side = 0; side < kSides; ++side) chosen[side] = blocked(side) ? -1 : asking_slot(map, side);
  for (int unit = 0; unit < kUnits; ++unit) {
    int first = -1;
    for (int side = unit; side < kSides; side += kUnits)
      if (chosen[side] >= 0 && (first < 0 || turn(side, t) < turn(first, t))) first = side;
    for (int side = unit; side < kSides; side += kUnits)
      if (side != first) chosen[side] = -1;
  }
  for (int side = 0; side < kSides; ++side) {
    if (blocked(side)) {
      if (shows(map, kMoveLines)) std::fprintf(stderr, " DW BLOCK lsqa issue slice %d  t %f \n", side, now());
    } else if (chosen[side] >= 0) {
      signal(map, side, chosen[side]);
    }
  }
}

bool lsqa_issue(Ctx c) {
  mapper& map = *c.self<mapper>();
  stat_& st = stat_of(map);
  check_parameters(map);
  if (map.lsqa_issue_mode != kFromTop && map.lsqa_issue_mode != kRoundRobin) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const std::uint64_t t = cycle();
  signal_sides(map, t);
  for (int side = 0; side < kSides; ++side) {
    sample(st, side, kPlacesRow, occupancy(map, side));
    sample(st, side, kLoadRow, map.lsqa_lrq_used[side].cnt);
    sample(st, side, kStoreRow, map.lsqa_srq_used[side].cnt);
  }
  return true;
}

const bool defined = define_method<&lsqa_issue>(methods::mapper::lsqa_issue_inst);

}  // namespace
}  // namespace model::lsqa
