// Tests of group completion on hand-built GCT entries: completion agents are
// started on the mapper in the groups' dispatch cycle with bb records that stay
// readable; the decode stage's stand-in clears the per-cycle completion counts
// first in every cycle, and stand-ins record what is asked of the fetch unit.
#pragma once

#include <string>

#include "decode/settings/settings.hpp"
#include "kernel/driver/run_state.hpp"
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {

// The fetch unit as completion sees it.
struct FetchSide {
  int empty_gct_agents = 0;
  std::int64_t empty_gct_u = -1, empty_gct_id = -1;
  std::int64_t progress = 3;  // check_ifu_progress_bb's answer
  std::int64_t cycle_count_preset = 0;  // groups already through the checks when a cycle starts
};
inline FetchSide fetch_side;

inline kernel::Task<> decode_stage_stand_in(kernel::Ctx c) {
  auto* map = model::deref<model::mapper>(c.self<model::ifetch_unit>()->mapper);
  for (;;) {
    map->grp_cmpl_count = fetch_side.cycle_count_preset;
    map->grp_cmpl_attempt = 0;
    for (model::Count_tag& k : map->grp_cmpl_count_tr) k.count = 0;
    for (model::Count_tag& k : map->grp_cmpl_count_trg) k.count = 0;
    co_await kernel::wait_for(1);
  }
}

inline kernel::Task<> empty_gct_stand_in(kernel::Ctx c) {
  ++fetch_side.empty_gct_agents;
  fetch_side.empty_gct_u = c.data<model::inst>()->u;
  fetch_side.empty_gct_id = c.data<model::inst>()->id;
  co_return;
}

inline kernel::Task<std::int64_t> ifu_progress_stand_in(kernel::Ctx) { co_return fetch_side.progress; }

inline const bool fetch_stand_ins =
    model::replace_method_for_test<&decode_stage_stand_in>(m::ifetch_unit::decode_ctrl) &&
    model::replace_method_for_test<&empty_gct_stand_in>(m::ifetch_unit::empty_gct_cpi_stack_inst) &&
    model::replace_method_for_test<&ifu_progress_stand_in>(m::ifetch_unit::check_ifu_progress_bb);

class GroupTest : public CompletionTest {
 protected:
  void SetUp() override {
    CompletionTest::SetUp();
    fetch_side = FetchSide{};
    decode::settings().counting = false;
    driver::stat_object = st;
    for (int t = 0; t < CORVANE_THREADS; ++t) {
      const std::string name = t == 0 ? "TR" : "TR" + std::to_string(t);
      driver::trace_readers[t] = instance<model::trace_read>(name.c_str());
    }
    start<model::ctrl>(m::ifetch_unit::decode_ctrl, instance<model::ifetch_unit>("IFU"));
  }

  // GCT entry ci of a thread: a group of `size` operations from `first_id`,
  // with tag gtag, all finished unless `unfinished` members are left.
  model::Cmpl_tag& entry(std::int64_t ci, std::int64_t thread, std::int64_t first_id, std::int64_t gtag,
                         std::int64_t unfinished = 0, std::int64_t size = 4) {
    model::Cmpl_tag& e = map->cmpl[ci];
    e.valid = 1;
    e.trace_cmp = thread;
    e.grup_cnt = 1;
    e.iid = e.sub_iid[0].iid = first_id;
    e.gid = e.sub_gid[0].gid = gtag;
    e.count[0].count = unfinished;
    e.grp_max_id[0].iid = first_id + size - 1;
    model::Grp_number_tag& n = e.grp_number[0];
    n.number_in_group = n.number_in_group_arch = n.slots_used = size;
    for (std::int64_t k = 0; k < 32; ++k) e.finished[k].cs_index = 99;  // no member of the group
    ++map->flush[thread].gct_used;
    return e;
  }

  // The completion agent of sub-group csi of entry ci, dispatched in the next
  // cycle; its record stays readable.
  model::bb& group(std::int64_t ci, std::int64_t csi = 0) {
    const model::Cmpl_tag& e = map->cmpl[ci];
    model::bb* b = kept_record<model::bb>();
    T_inject(b, map, model::method_fn(m::mapper::completion_bb), 1.0);
    b->cmpl_index = ci;
    b->cmpl_sub_index = csi;
    b->trace = e.trace_cmp;
    b->trace_grup = b->trace_grup_vsx = e.trace_cmp % 2;
    b->id = e.sub_iid[csi].iid;
    b->gtag = e.sub_gid[csi].gid;
    b->arch_id = e.sub_iid[csi].iid;
    return *b;
  }

  static int group_agents() { return agents_with_data(kernel::type_id::bb); }

  std::int64_t cpi(std::int64_t thread, int category) const { return st->PMU_CPI[thread][category].count; }
  std::int64_t cpi_total(std::int64_t thread) const {
    std::int64_t n = 0;
    for (const model::Count_tag& k : st->PMU_CPI[thread]) n += k.count;
    return n;
  }
};

}  // namespace completion_test
