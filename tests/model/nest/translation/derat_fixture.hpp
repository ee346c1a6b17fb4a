// The fixture of the data-ERAT updates, replacement and invalidations: the
// second level's size, rows numbered and pathed as the start-up leaves them,
// translation references made to measure with the miss-queue entry they
// hold, the update methods started as agents on such a reference in a chosen
// cycle, and a method sub-called on the L1 data cache in a reference's own
// agent.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {

constexpr std::int64_t kLevel2 = kFour ? 192 : 256;

inline const bool l1d_ref_caller = kernel::register_method<&caller<model::ref, model::L1Dcache>>(
    kernel::type_id::L1Dcache, "translation_test_l1d_ref_caller", kernel::type_id::ref, 990304);

class DeratTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    for (auto& row : dc->erat_dir)
      for (std::int64_t i = 0; i < kEntries; ++i) row[0][i].number = row[0][i].path = i;
    for (std::int64_t i = 0; i < kLevel2; ++i) dc->erat2_dir[0][0][i].number = i;
  }

  // The reference of a load of thread `trace` (its thread group the row of
  // the same number) on side `side`, for a small page of its own.
  model::ref* translation(std::int64_t id, std::int64_t trace = 0, std::int64_t side = 0) {
    auto* r = record<model::ref>();
    r->id = id;
    r->trace = trace;
    r->trace_grup = trace % kRows;
    r->myside = side;
    r->gtag = 40 + id;
    r->access = 1;
    r->xaddr_a = 0x03000678 | (id & 0xfff) << 12;
    r->addr = r->xaddr_a;
    r->xaddr_b = 0x9abc;
    r->xaddr_c = 0x77;
    return r;
  }

  // The reference holds queue entry k, taken next to complete or not.
  model::Emq_tag& hold(model::ref* r, std::int64_t k, std::int64_t ntc) {
    model::Emq_tag& e = dc->emq[k];
    e.iid = r->id;
    e.trace_emq = r->trace;
    e.ntc = ntc;
    e.in_progress = 1;
    ptr_assign(&r->emq_held, header_of(r), &e, header_of(dc));
    return e;
  }

  // The method runs as the reference's agent, first in cycle `at`.
  void start_at(std::int64_t at, model::MethodId id, model::ref* r) {
    run_cycles(static_cast<int>(at - static_cast<std::int64_t>(now())));
    T_inject(r, dc, model::method_fn(id), 1.0);
  }

  // The first-level entries of a row that are valid.
  std::int64_t valid_entries(std::int64_t row) const {
    std::int64_t n = 0;
    for (const model::Erat_dir_tag& e : dc->erat_dir[row][0]) n += e.tstamp != 0 ? 1 : 0;
    return n;
  }
};

}  // namespace translation_test
