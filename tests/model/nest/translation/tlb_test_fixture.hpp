// The fixture of the TLB's methods: a sub-call in a record's own agent whose
// answer is kept with the cycle it came in, references of both sides made to
// measure and the TLB's entries at hand.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {

constexpr std::int64_t kClasses = CORVANE_THREADS == 4 ? 128 : 512;

struct Answer {
  std::int64_t result, cycle;
};
inline std::vector<Answer> answers;

template <class Data>
kernel::Task<> timed_caller(kernel::Ctx c) {
  const std::int64_t v = co_await model::call(pending, c.object);
  answers.push_back({v, static_cast<std::int64_t>(model::cycle())});
}
inline const bool timed_registered =
    kernel::register_method<&timed_caller<model::ref>>(kernel::type_id::L2cache, "tlb_test_ref_caller",
                                                       kernel::type_id::ref, 990411) &&
    kernel::register_method<&timed_caller<model::inst>>(kernel::type_id::L2cache, "tlb_test_inst_caller",
                                                        kernel::type_id::inst, 990412);

class TlbTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    answers.clear();
  }

  // The record's agent sub-calls the method on the TLB object in cycle
  // `cycle`; the kernel then runs `cycles` cycles. The answer, or none when
  // the agent ended without one.
  template <class Data>
  std::vector<Answer> ask(std::int64_t cycle, model::MethodId id, Data* r, int cycles = 8) {
    run_cycles(static_cast<int>(cycle - static_cast<std::int64_t>(now())));
    pending = id;
    answers.clear();
    T_inject(r, l2, &kernel::MethodOf<&timed_caller<Data>>::entry, 1.0);
    run_cycles(cycles);
    return answers;
  }

  // A data reference of a page of class k.
  model::ref* data_ref(std::int64_t xaddr_a, std::int64_t k = 0, std::int64_t xaddr_b = 0x9a40,
                       std::int64_t trace = 0) {
    auto* r = record<model::ref>();
    r->xaddr_a = r->addr = xaddr_a;
    r->xaddr_b = xaddr_b;
    r->xaddr_c = 0x77;
    r->page_size = k;
    r->trace = trace;
    return r;
  }
  // A fetch reference of a page of class k.
  model::ref* fetch_ref(std::int64_t addr, std::int64_t k = 0, std::int64_t trace = 0) {
    auto* r = record<model::ref>();
    r->addr = r->i_addr = addr;
    r->i_addr_b = 0x9a40;
    r->i_addr_c = 0x66;
    r->ipage_size = k;
    r->trace = trace;
    r->fetch_id = 31;
    return r;
  }

  model::Tlb_tag& way(std::int64_t index, std::int64_t w) { return l2->tlb[index & (kClasses - 1)][w]; }
  // The data-side read of the reference in cycle `cycle`: its answer, -1 for
  // none.
  std::int64_t read(std::int64_t cycle, model::ref* r) {
    const std::vector<Answer> a = ask(cycle, m::L2cache::read_tlb_ref, r, 3);
    return a.empty() ? -1 : a[0].result;
  }
};

}  // namespace translation_test
