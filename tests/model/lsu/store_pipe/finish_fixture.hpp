// Tests of the store pipe's last sections, from the finish to the hand-off:
// a store runs the whole pipe on the store fixture, with recording stand-ins
// for the two methods a completed store is handed to (the L1's store drain,
// which gives back the SRQ entry as the drain does, and the agent that waits
// for a merge entry).
#pragma once

#include <cstdint>

#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {

inline constexpr std::int64_t T = kIssue;
inline constexpr std::int64_t kFinish = kAgen + 3;  // the finish on the pipe

enum HandOff { ToDrain, ToNest, kHandOffs };
struct HandOffCall {
  int count = 0;
  std::int64_t cycle = -1;
  std::int64_t a = 0, b = 0, x = 0;
  std::int64_t merged = 0;   // the L1's merged then
  void* object = nullptr;    // its header
};
inline std::array<HandOffCall, kHandOffs> hand_offs;
inline const model::L1Dcache* hand_off_l1 = nullptr;

template <HandOff K>
kernel::Task<> hand_off_stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  HandOffCall& r = hand_offs[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.a = op->a;
  r.b = op->b;
  r.x = op->x;
  r.object = c.object;
  r.merged = hand_off_l1->merged;
  if constexpr (K == ToDrain) {
    if (auto* e = static_cast<model::LRQ_tag*>(op->cmp_slot_held.addr)) e->iid = 0;
  }
  co_await kernel::end_agent();
}

inline const bool hand_off_stand_ins =
    model::replace_method_for_test<&hand_off_stand_in<ToDrain>>(m::L1Dcache::store_data_to_L1_new_inst) &&
    model::replace_method_for_test<&hand_off_stand_in<ToNest>>(m::fx_unit::also_store_data_to_nest_inst);

class FinishTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    hand_offs = {};
    hand_off_l1 = l1;
    // Three SRQ entries in use: the store takes entry 3.
    for (int i = 0; i < 3; ++i) l1->SRQ[i].iid = 1;
  }

  // The helpers (open to the tables of cases).
 public:
  // A store of four bytes holding a real SRQ entry; its thread has one SRQ
  // entry in use, none completed.
  model::inst& plain_store(std::int64_t etype = 0x20) {
    model::inst& op = store(etype);
    op.uses_a_srq = 1;
    op.srq_used = 1;
    op.cmpl_r = 200;
    op.addr = 0x1000;
    op.addr_end = 0x1003;
    op.addr_b = 7;
    op.xaddr_a = 0x2080;
    l1->complete[0].r_srq_used = 1;
    l1->complete[0].r_srq_used_cmpl = 0;
    return op;
  }

  // A store-conditional's address part.
  model::inst& stwcx() {
    model::inst& op = plain_store();
    op.opcode = 31;
    op.opcode_ext = 150;
    op.store_agen_for_stwcx = 1;
    return op;
  }

  // The store's group has completed, or is the one completing; the entry's
  // first group is 40, `current` the thread's completing group.
  void group_completed() { map->complete[0].cmpl_gtag = 40; }
  void group_completing(std::int64_t current = 40) {
    map->complete[0].cur_gtag = current;
    map->cmpl[3].sub_gid[0].gid = 40;
  }

  // The store belongs to the group that shares the entry with group 40.
  void second_group_of_entry(model::inst& op) {
    op.gtag = 41;
    op.cmpl_sub_index = 1;
    map->cmpl[3].sub_gid[1].gid = 41;
  }

  // The L1 data directory holds the line of the store.
  void line_in_l1(const model::inst& op) {
    model::Dir4_tag& way = l1->dir[(op.xaddr_a >> 7) & 31][5];
    way.tag = (op.addr >> 7) & 0x1ffffff;
    way.tag2 = op.addr_b;
    way.valid = 1;
    way.tstamp = 1;
  }

  // The finish in the completion table has happened (the member's count is down).
  bool finished_in_table() const { return map->cmpl[3].count[0].count == 0; }
};

}  // namespace store_test
