// The fixture of the data-ERAT lookup: recording stand-ins for the agents it
// starts (the tree update, the table walk), for the ERAT clear of the SLB
// invalidate-all and for the completion side's next-to-complete answers and
// EMQ pins; operations and ERAT entries made to measure; the miss queue in its
// start state.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {

constexpr std::int64_t kEmq = kFour ? 4 : 8;

// What a started agent or a called stand-in saw of its record.
struct Seen {
  std::int64_t id, trace, prefetch, v, y, repl_slot;
  const void* emq_held;
};

inline std::vector<Seen> tree_updates, walks, clears;
inline std::set<std::int64_t> next_to_complete;  // ids the completion side calls next to complete
inline int pins = 0, unpins = 0;

template <class Data>
Seen seen(const Data& r) {
  return {r.id, r.trace, r.prefetch, r.v, r.y, r.repl_slot, r.emq_held.addr};
}

inline kernel::Task<> tree_update(kernel::Ctx c) {
  tree_updates.push_back(seen(*c.data<model::ref>()));
  co_return;
}
inline kernel::Task<> walk(kernel::Ctx c) {
  walks.push_back(seen(*c.data<model::ref>()));
  co_return;
}
inline kernel::Task<> clear(kernel::Ctx c) {
  clears.push_back(seen(*c.data<model::inst>()));
  co_return;
}
inline kernel::Task<bool> ntc(kernel::Ctx c) { co_return next_to_complete.count(c.data<model::inst>()->id) != 0; }
inline kernel::Task<> pin(kernel::Ctx) {
  ++pins;
  co_return;
}
inline kernel::Task<> unpin(kernel::Ctx) {
  ++unpins;
  co_return;
}

inline const bool replaced = model::replace_method_for_test<&tree_update>(m::L1Dcache::make_tree_mru_ref) &&
                             model::replace_method_for_test<&walk>(m::L1Dcache::tlb_lookup_new_ref) &&
                             model::replace_method_for_test<&clear>(m::L1Dcache::clear_derat_inst) &&
                             model::replace_method_for_test<&ntc>(m::mapper::check_my_ntc_i_inst) &&
                             model::replace_method_for_test<&pin>(m::mapper::pin_emq_i_inst) &&
                             model::replace_method_for_test<&unpin>(m::mapper::unpin_emq_i_inst);

class TranslateTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    tree_updates.clear();
    walks.clear();
    clears.clear();
    next_to_complete.clear();
    pins = unpins = 0;
    for (std::int64_t i = 0; i < kEmq; ++i) {  // as the rename start-up leaves the queue
      dc->emq[i] = {};
      dc->emq[i].side = i & 1;
      dc->emq[i].locked_tr = 1000;
    }
  }

  // A load of thread `trace` (its thread group the ERAT row of the same
  // number) on side `side`, in congruence group `cg`.
  model::inst* op(std::int64_t id, std::int64_t trace = 0, std::int64_t side = 0, std::int64_t cg = 3) {
    auto* o = record<model::inst>();
    o->id = id;
    o->trace = trace;
    o->trace_grup = trace % kRows;
    o->myside = side;
    o->xaddr_a = cg << 24 | (id & 0xfff) << 12 | 0x678;  // a page of its own
    o->addr = o->xaddr_a;
    o->xaddr_b = 0x9abc;
    o->xaddr_c = 0x77;
    return o;
  }

  // Entry i of row `row`, holding the small page of the operation.
  model::Erat_dir_tag& entry(std::int64_t row, std::int64_t i, const model::inst& o) {
    model::Erat_dir_tag& e = dc->erat_dir[row][0][i];
    e = {};
    e.tag = (o.xaddr_a >> 12) & 0xffff;
    e.segment = o.xaddr_b;
    e.segment2 = o.xaddr_c;
    e.trace_erat = o.trace;
    e.tstamp = 5;
    e.path = e.number = i;
    return e;
  }

  std::int64_t translate_at(std::int64_t cycle, model::inst* o) {
    return call_at(cycle, m::L1Dcache::translate_inst, dc, o);
  }
  std::vector<std::int64_t> translate_each_at(std::int64_t cycle, std::vector<model::inst*> ops) {
    return call_each_at(cycle, m::L1Dcache::translate_inst, dc, ops);
  }

  // The entry the operation holds, or -1.
  std::int64_t held(const model::inst* o) const {
    for (std::int64_t i = 0; i < kEmq; ++i)
      if (o->emq_held.addr == &dc->emq[i]) return i;
    return -1;
  }
};

}  // namespace translation_test
