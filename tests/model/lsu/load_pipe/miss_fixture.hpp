// The fixture of the tests of the miss steps of the load pipe: a driver runs
// the miss section (from the set-predict check on) on a record as the plain
// miss leaves it, in cycle kIssue, with LMQ entries prepared by hand, and
// keeps the exit the section takes.
#pragma once

#include <optional>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {

using model::load_pipe::Exit;

inline constexpr std::int64_t kEntries = model::lsu::kLmqEntries;
inline constexpr std::int64_t kNow = kIssue;

inline std::optional<Exit> taken;
inline std::int64_t taken_at = -1;

inline kernel::Task<> drive(kernel::Ctx c) {
  taken = co_await kernel::call<&model::load_pipe::miss_path>(c.object);
  taken_at = static_cast<std::int64_t>(model::cycle());
}

// The driver stands in the place of a method these tests do not run.
inline constexpr model::MethodId kDriver = m::fx_unit::print_stride_table_inst;
inline const bool driver = model::replace_method_for_test<&drive>(kDriver);

class MissTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    taken.reset();
    taken_at = -1;
    for (auto& e : l1->LMQ) e = {};
    l1->sectored_dcache = 0;
    st->d_prefetch_select = 2;
  }

  // A demand load of 8 bytes at 0x1000 as the plain miss leaves it, of group
  // 40 in GCT entry 3 (not next to complete: the thread completes group 30).
  model::inst& missed(model::MethodId method = kDriver) {
    model::inst& op = load(method);
    op.addr = op.xaddr_a = 0x1000;
    op.addr_end = 0x1007;
    op.load_L1_miss = 1;
    op.lsu_state = 2;
    op.state = 2;
    map->cmpl[3].sub_gid[0].gid = 40;
    map->complete[0].cur_gtag = 30;
    return op;
  }
  // A prefetch operation of kind k for the same line.
  model::inst& prefetch(std::int64_t kind, model::MethodId method = kDriver) {
    model::inst& op = missed(method);
    op.id = 9000;
    op.prefetch = kind;
    op.myslot = 1;
    l1->L1_prefetch_machine[1].count = 1;
    return op;
  }

  // LMQ entry k in use, bringing the load's line since cycle 1.
  model::LMQ_tag& in_flight(std::int64_t k = 4) {
    model::LMQ_tag& e = l1->LMQ[k];
    e.using_ = 1;
    e.using_time = 1;
    e.miss_addr = 0x1000;
    e.inst_id = 300;
    return e;
  }
  // LMQ entry k reserved for the operation in this cycle.
  model::LMQ_tag& reserved(const model::inst& op, std::int64_t k = 2) {
    model::LMQ_tag& e = l1->LMQ[k];
    e.inst_id = op.id;
    e.prefetched = op.prefetch != 0 ? 1 : 0;
    e.alloc_time = kNow;
    e.dealloc_time = kNow + 1;
    e.miss_addr = op.addr;
    return e;
  }
  // An earlier load-and-reserve of thread 0 waits in entry 5: a lwarx that
  // gets past the other rules is rejected for it.
  void lwarx_ahead(model::inst& op) {
    op.lwarx = 1;
    model::LMQ_tag& e = l1->LMQ[5];
    e.using_ = 1;
    e.using_time = 1;
    e.miss_addr = 0x8000;
    e.lwarx_pending = 1;
  }

  void run() { run_until(kNow + 8); }
  static bool rejected_back() { return taken == Exit::IssueQueue; }
};

}  // namespace load_test
