// The dual decode selection of the two- and eight-thread builds: one thread
// of each thread group may decode in the cycle.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "model/mapper/decode_select/selection_steps.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

inline constexpr int kMembers = kThreads > 1 ? kThreads / 2 : 1;  // members per thread group

// The thread chosen for group g: marked selected and left in x.
void choose(stat_& st, ctrl& d, int t) {
  st.decoder[t].selected = 1;
  d.x = t;
}

// Group g's choice when it cannot use the rotation: the candidate, else the
// member with the highest priority, else thread 0.
int fallback(const stat_& st, std::int64_t g) {
  const auto member = [&st, g](int t) { return st.decoder[t].grup_num == g; };
  int t = highest_priority(st, [&](int k) { return member(k) && decode_candidate(st, k); });
  if (t < 0) t = highest_priority(st, member);
  return t < 0 ? 0 : t;
}

void select_one(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(map->stat_);
  const std::int64_t g = map->trx;
  if (g < 0 || g > 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  const auto member = [st, g](int t) { return st->decoder[t].grup_num == g; };
  const int milli = lowest([&](int t) { return member(t) && st->decoder[t].milli != 0; });
  if (map->decode_stage[0][g].used != 0) {  // the group's first decode stage is busy
    for (int t = 0; t < kThreads; ++t)
      if (member(t)) st->decoder[t].tie = 0;
    choose(*st, *d, milli >= 0 ? milli : fallback(*st, g));
    return;
  }
  if (milli >= 0) {
    choose(*st, *d, milli);
    return;
  }
  Tr_grup_select_tag& rotation = map->tr_grup_select[g];
  map->decode_rotate_sel_cosk = rotation.next_decode;
  const std::int64_t start = ring_index(rotation.next_decode, kMembers);
  switch (map->grup_from_assign) {
    case 0: rotation.next_decode = map->decode_rotate_sel_cosk + 1; break;
    case 1: rotation.next_decode = map->tr_grup[g][start].next_dec; break;
    default:
      kernel::fail_body(15, 64177);
      return;
  }
  for (int k = 0; k < kMembers; ++k) {
    Decoder_tag& r = st->decoder[map->tr_grup[g][(start + k) % kMembers].num];
    r.priorty += map->decoder_cyc_pri[k].value;
    r.tie = map->decoder_cyc_pri[k].value;
  }
  const int chosen = highest_priority(*st, [&](int t) { return member(t) && decode_candidate(*st, t); });
  if (chosen >= 0) {
    choose(*st, *d, chosen);
    map->decode_won[chosen][cycle() % 4].cnt = 1;
    return;
  }
  if constexpr (kThreads > 3) {
    rotation.next_decode = map->decode_rotate_sel_cosk;  // nobody chosen: the rotation stays
  } else {
    choose(*st, *d, fallback(*st, g));
  }
}

// Records the group's choice and whether the chosen thread is ready to decode.
void record_choice(Ctx c, int g) {
  auto* map = c.self<mapper>();
  const std::int64_t t = c.data<ctrl>()->x;
  map->dual_dec[g].trx = t;
  map->dual_dec[g].clbs = 0;
  if (t >= 0 && t < kThreads)
    map->dual_dec[g].clbs = test_now<methods::ifetch_unit::check_decode_ctrl>(map->traces[t].ifu) ? 1 : 0;
}

}  // namespace

// The choice of both groups. Its steps never wait: it runs as a plain method
// at the master decoder's call (as coroutines they would cost three frames
// and kernel calls a cycle).
void decode_select::select_centralized_decoder9(Ctx c) {
  auto* map = c.self<mapper>();
  auto* st = deref<stat_>(map->stat_);
  for (Decoder_tag& r : st->decoder) r.selected = 0;
  map->trx = 0;
  run_built_here<methods::mapper::select_one_ctrl, &select_one>(c);
  if (kernel::failed()) return;
  record_choice(c, 0);
  if (kernel::failed()) return;
  map->trx = 1;
  run_built_here<methods::mapper::select_one_ctrl, &select_one>(c);
  if (kernel::failed()) return;
  int selected = 0;
  for (const Decoder_tag& r : st->decoder) selected += r.selected == 1;
  st->decode_sent[0][selected].count += 1;
  record_choice(c, 1);
  if (kernel::failed()) return;
  for (Dual_dec_tag& p : map->dual_dec) p.doubl = 0;
}

namespace {

const bool defined = define_method<&select_one>(methods::mapper::select_one_ctrl) &&
                     define_method<&select_centralized_decoder9>(methods::mapper::select_centralized_decoder9_ctrl);

}  // namespace
}  // namespace model
