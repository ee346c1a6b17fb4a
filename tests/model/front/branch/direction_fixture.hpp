// Direction-table updates driven the way branch execution drives them: a
// stand-in for br_unit::br_inst prepares the write, plans it three cycles
// ahead and one cycle later starts the update sequence on a copy of the
// branch's record.
#pragma once

#include "model/common/common.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {

// The answer of the latest preparation the stand-in made.
inline std::int64_t prepared_answer = -1;

inline kernel::Task<> executed_branch(kernel::Ctx c) {
  auto& bru = *c.self<model::br_unit>();
  auto& b = *c.data<model::inst>();
  const auto t = static_cast<std::int64_t>(model::cycle());
  b.rejected = 0;
  const bool write = co_await model::test(m::br_unit::check_BHT_GHT_write_inst, c.object);
  prepared_answer = write ? 1 : 0;
  if (write) bru.BHT_write_block_ifetch = t + 1;
  if (b.rejected & 0x103) {
    model::BHT_update_t_tag& plan = bru.BHT_update_t[(t + 3) % 10];
    plan = {t + 3, b.id, b.rejected, bru.b_ind, bru.g_ind, bru.a_ind};
  }
  co_await kernel::wait_for(1);
  if ((b.br_type & 1) && (b.bcp8 == 0 || b.bcp8 == 12) && b.priori == 0) {
    model::spawn_on_copy(m::br_unit::update_BHT_GHT_sequence_inst, c.agent_data, c.object);
  }
}

class DirectionTest : public BranchTest {
 protected:
  // Executes a conditional branch at `iaddr` in the next cycle, with the
  // table states its fetch read and the history it saw.
  model::inst* execute(std::int64_t id, std::int64_t iaddr, std::int64_t taken, std::int64_t bht_bits,
                       std::int64_t ght_bits, std::int64_t history = 0) {
    auto* b = start<model::inst>(m::br_unit::br_inst, bru);
    b->id = id;
    b->iaddr = iaddr;
    b->br_type = 3;
    b->actually_taken = taken;
    b->branch_wrong = (bht_bits & 1) != taken;
    b->guess_info.bht_bits = bht_bits;
    b->guess_info.ght_bits = ght_bits;
    b->guess_info.guess_taken = bht_bits & 1;
    b->flush_info.gclock = static_cast<std::int64_t>(now());
    b->flush_info.ghist[b->flush_info.gclock % 4].pat = history;
    return b;
  }

  // Starts the router, which runs the retry machine every cycle.
  void start_router() { start<model::inst>(m::mapper::route_fx_ops_inst, map); }
};

}  // namespace branch_test
