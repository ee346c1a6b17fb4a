// Tests of the branch-prediction methods on the shipped units of one thread
// build: hand-built fetch groups in a fetch unit's decode buffers, and a
// one-shot agent that sub-calls a method the way its callers do, on a record
// the test fills in first and reads afterwards.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace branch_test {

namespace m = model::methods;
using model::Decode_buf_save0_tag;
using model::Inst_tag;

inline model::MethodId probe_target{};
inline std::int64_t probe_result = 0;

template <class Owner, class Data>
kernel::Task<> probe(kernel::Ctx c) {
  probe_result = co_await model::call(probe_target, c.object);
}

class BranchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
    bru = instance<model::br_unit>("BRU");
    st = instance<model::stat_>("OUT");
    map = instance<model::mapper>("MAP");
  }

  // A record of an agent-data type that stays readable after the agents
  // that use it end.
  template <class Data>
  Data* record() {
    return static_cast<Data*>(T_attach(static_cast<int>(Data::kTypeId), next_record_++));
  }

  // Runs the method once, in the next cycle, as a sub-call on the object with
  // the record as agent data; returns its result.
  template <class Owner, class Data>
  std::int64_t sub_call(model::MethodId id, Owner* object, Data* data) {
    static const bool registered =
        kernel::register_method<&probe<Owner, Data>>(Owner::kTypeId, "branch_probe", Data::kTypeId, 1);
    (void)registered;
    probe_target = id;
    probe_result = -1;
    T_inject(data, object, &kernel::MethodOf<&probe<Owner, Data>>::entry, 1.0);
    run_cycles(1);
    return probe_result;
  }

  // The cycle of the latest pass that run_cycles ran.
  std::int64_t last_cycle() const { return static_cast<std::int64_t>(now()) - 1; }

  // Decode buffer n as a fetch group at `fetch_addr` with slot layout `duble`,
  // its instructions at consecutive addresses from the group's sector start.
  Decode_buf_save0_tag& group(int n, std::int64_t fetch_addr, std::int64_t duble, std::int64_t first_id = 100) {
    Decode_buf_save0_tag& g = ifu->decode_buf[n];
    g.fetch_addr = fetch_addr;
    g.duble = duble;
    const std::int64_t sector = fetch_addr & ~std::int64_t{0x1f};
    for (int p = 0; p < 16; ++p) {
      g.inst[p].iaddr = sector + 4 * p;
      g.inst[p].id = first_id + p;
    }
    ptr_assign(&ifu->btcalc_decode_buf, header_of(ifu), &g, header_of(ifu));
    return g;
  }

  // Makes slot p of the group a branch of the type with its trace outcome.
  static Inst_tag& branch(Decode_buf_save0_tag& g, int p, std::int64_t type, std::int64_t taken,
                          std::int64_t target = 0x9000) {
    Inst_tag& in = g.inst[p];
    in.br_type = type;
    in.actually_taken = taken;
    in.target_addr = target;
    return in;
  }

  model::ifetch_unit* ifu = nullptr;
  model::br_unit* bru = nullptr;
  model::stat_* st = nullptr;
  model::mapper* map = nullptr;

 private:
  int next_record_ = 2000000;
};

}  // namespace branch_test
