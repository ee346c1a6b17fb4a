// The fixture of the L1 data cache's back end: the shipped model's L1 data
// cache ("L1D"), its core record and statistics object at hand, hand-set
// directory ways, and a method run as a sub-call in a record's own agent in a
// chosen cycle.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace l1d_test {

namespace m = model::methods;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kSets = kFour ? 32 : 64;
constexpr std::int64_t kEntries = kFour ? 8 : 16;

inline std::vector<model::MethodId> pending;
inline std::vector<std::int64_t> results;

// The test's caller: a sub-call of each pending method in turn, then the end.
template <class Data>
kernel::Task<> caller(kernel::Ctx c) {
  for (std::size_t i = 0; i < pending.size(); ++i) results.push_back(co_await model::call(pending[i], c.object));
}

inline const bool registered =
    kernel::register_method<&caller<model::inst>>(kernel::type_id::L1Dcache, "l1d_test_inst_caller",
                                                  kernel::type_id::inst, 990101) &&
    kernel::register_method<&caller<model::gpsctrlx>>(kernel::type_id::L1Dcache, "l1d_test_words_caller",
                                                      kernel::type_id::gpsctrlx, 990102) &&
    kernel::register_method<&caller<model::ref>>(kernel::type_id::L1Dcache, "l1d_test_ref_caller",
                                                 kernel::type_id::ref, 990103) &&
    kernel::register_method<&caller<model::ctrl>>(kernel::type_id::L1Dcache, "l1d_test_ctrl_caller",
                                                  kernel::type_id::ctrl, 990104);

class L1dTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    dc = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    io = instance<model::core>("CORE");
  }

  // Runs the kernel up to `cycle`: an agent started now first runs in it.
  void reach(std::int64_t cycle) {
    const auto behind = cycle - static_cast<std::int64_t>(now());
    ASSERT_GE(behind, 0) << "cycle " << cycle << " has passed";
    run_cycles(static_cast<int>(behind));
  }

  // A fresh record of an agent-data type, kept alive by the test.
  template <class Data>
  Data* record() {
    return kept_record<Data>();
  }

  // Each record's agent sub-calls the method in cycle `cycle`, one after the
  // other; their results in order.
  template <class Data>
  std::vector<std::int64_t> call_each_at(std::int64_t cycle, model::MethodId id, std::vector<Data*> records) {
    reach(cycle);
    pending = {id};
    results.clear();
    for (Data* r : records) T_inject(r, dc, &kernel::MethodOf<&caller<Data>>::entry, 1.0);
    run_cycles(1);
    return results;
  }
  template <class Data>
  std::int64_t call_at(std::int64_t cycle, model::MethodId id, Data* r) {
    const std::vector<std::int64_t> res = call_each_at(cycle, id, std::vector<Data*>{r});
    return res.empty() ? -1 : res[0];
  }

  // Way k of set s holding the line of real address `addr` (high word
  // `addr_b`), valid for thread 0 under pseudo tag `ps`.
  model::Dir4_tag& line(std::int64_t s, std::int64_t k, std::int64_t addr, std::int64_t addr_b = 0,
                        std::int64_t ps = 0) {
    model::Dir4_tag& way = dc->dir[s][k];
    way = {};
    way.tag = (addr >> 7) & 0x1ffffff;
    way.tag2 = addr_b;
    way.valid = 1;
    way.tstamp = 3;
    way.pseudo_tag = ps;
    way.thread_valid = 1;
    way.number = k;
    for (auto& q : way.sector) q.valid = 1;
    return way;
  }

  static void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(2, 1);
  }

  model::L1Dcache* dc = nullptr;
  model::stat_* st = nullptr;
  model::core* io = nullptr;
};

}  // namespace l1d_test
