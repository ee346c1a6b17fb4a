// The two thread groups of the fetch and decode selections, built once when
// the master decoder is established (mapper::init_tr_grups_ctrl).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

inline constexpr int kListEntries = static_cast<int>(std::extent_v<decltype(mapper::tr_grup), 1>);
inline constexpr int kDecoderRecords = static_cast<int>(std::extent_v<decltype(stat_::decoder)>);

[[noreturn]] void refuse_member_list(int g, int m, const char* field, std::int64_t value, int limit) {
  std::fprintf(stderr, "ERROR: the mapper's tr_grup[%d][%d].%s is %lld; it must lie in 0 to %d\n", g, m, field,
               static_cast<long long>(value), limit - 1);
  java_exit(pass_time());
}

// The member lists index the decoder records by member and themselves by
// their links, also where the parameter file wrote them: the entries the
// selections read are checked. Built from the thread count, the selections
// read the members of a group by index; the file's lists (grup_from_assign
// 1) they follow by their links, which may name any entry.
inline constexpr int kMembersRead = kThreads > 1 ? kThreads / 2 : 1;

void check_member_lists(const mapper& map) {
  const bool linked = map.grup_from_assign == 1;
  for (int g = 0; g < 2; ++g)
    for (int m = 0; m < (linked ? kListEntries : kMembersRead); ++m) {
      const Tr_grup_tag& e = map.tr_grup[g][m];
      if (e.num < 0 || e.num >= kDecoderRecords) refuse_member_list(g, m, "num", e.num, kDecoderRecords);
      if (!linked) continue;
      if (e.next_ifu < 0 || e.next_ifu >= kListEntries) refuse_member_list(g, m, "next_ifu", e.next_ifu, kListEntries);
      if (e.next_dec < 0 || e.next_dec >= kListEntries) refuse_member_list(g, m, "next_dec", e.next_dec, kListEntries);
    }
}

bool init_tr_grups(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(map->stat_);
  map->tr_grup_select[0].next_decode = st->cosk_start_decode_rotate0;
  map->tr_grup_select[1].next_decode = st->cosk_start_decode_rotate1;
  constexpr std::int32_t kBadListModeLine[] = {64968, 65003};
  for (int g = 0; g < 2; ++g) {
    d->dummy1 = 0;
    for (d->dummy = 0; d->dummy < map->the_real_number_of_traces; ++d->dummy) {
      const auto t = static_cast<int>(d->dummy);
      if (calc_trace_grup_ifu(static_cast<std::uint64_t>(t)) != g) continue;
      std::fprintf(stderr, " grup %d tr %d \n", g, t);
      switch (map->grup_from_assign) {
        case 0: map->tr_grup[g][d->dummy1].num = t; break;
        case 1: break;  // the lists are the parameter file's
        default:
          kernel::fail_body(15, kBadListModeLine[g]);
          return false;
      }
      st->decoder[t].grup_num = g;
      d->dummy1 += 1;
    }
    std::fprintf(stderr, " number in grup %d %d \n", g, static_cast<int>(d->dummy1));
  }
  check_member_lists(*map);
  return true;
}

const bool defined = define_method<&init_tr_grups>(methods::mapper::init_tr_grups_ctrl);

}  // namespace
}  // namespace model
