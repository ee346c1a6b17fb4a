// Instruction-side translation tests on the shipped parameter file's
// instances: access records that outlive their agents, the ERAT read and the
// translation started on them, and stand-ins for the TLB side (the lookup
// answers as set; a page-table walk marks its thread, takes a few cycles and
// records the entries' source; the page numbers of large pages).
#pragma once

#include <string>
#include <vector>

#include "model/front/translation/ierat.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace translation_test {

namespace m = model::methods;
using fetch_test::Group;
using fetch_test::kBuild;
using fetch_test::kStart;
using model::ierat::kEntries;

struct TlbSide {
  bool hit = true;
  std::int64_t walk_cycles = 3;
  std::int64_t walk_level = 5;  // ptegs_back_i_L2 of a walk
  std::vector<std::int64_t> lookups, walks;  // the cycles of each call
};
inline TlbSide tlb_side;

inline kernel::Task<bool> i_tlb_lookup(kernel::Ctx) {
  tlb_side.lookups.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return tlb_side.hit;
}

inline kernel::Task<bool> request_i_tlb_update(kernel::Ctx c) {
  auto& dc = *c.self<model::L1Dcache>();
  const auto& r = *c.data<model::ref>();
  auto& l2 = *model::deref<model::L2cache>(dc.L2);
  l2.tlb_pteg_fetch_on[0][r.trace].on = 1;
  tlb_side.walks.push_back(static_cast<std::int64_t>(model::cycle()));
  co_await kernel::wait_for(tlb_side.walk_cycles);
  dc.ptegs_back_i_L2 = tlb_side.walk_level;
  auto* map = model::deref<model::mapper>(dc.cmpl);
  co_await model::call(m::ifetch_unit::record_i_pteg_source_ref, map->traces[r.trace].ifu);
  co_return true;
}

inline kernel::Task<> get_v_ipage_num(kernel::Ctx c) {
  auto& r = *c.data<model::ref>();
  if (r.ipage_size == 1 || r.ipage_size == 2) {
    r.a = 1;
    r.z = (r.addr >> 16) & 0xfff;
  }
  co_return;
}

inline const bool tlb_replaced =
    model::replace_method_for_test<&i_tlb_lookup>(m::L2cache::i_tlb_lookup_ref) &&
    model::replace_method_for_test<&request_i_tlb_update>(m::L1Dcache::request_i_tlb_update_ref) &&
    model::replace_method_for_test<&get_v_ipage_num>(m::L2cache::get_v_ipage_num_ref);

class TranslationTest : public fetch_test::FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    tlb_side = TlbSide{};
    st->i_translate = 1;
    l2 = instance<model::L2cache>("L2C");
    l1d = instance<model::L1Dcache>("L1D");
    for (int t = 0; t < CORVANE_THREADS; ++t)
      units[t] = instance<model::ifetch_unit>(t == 0 ? "IFU" : ("IFU" + std::to_string(t)).c_str());
    run_until(kStart - 1);
  }

  // An access record of thread t fetching at addr, group 5's buffer its own.
  model::ref& access(int t, std::int64_t addr) {
    auto& r = *kept_record<model::ref>();
    r.trace = t;
    r.addr = addr;
    r.id = r.gtag = 40 + t;
    r.z = (addr >> 12) & 0xffff;
    r.i_addr_b = r.c = 0x77;
    r.i_addr_c = 0x5;
    r.buf_index = 5;
    units[t]->decode_buf[5].fetch_count = 5;
    model::fetch::refer(units[t]->trans_decode_buf, *units[t], &units[t]->decode_buf[5]);
    return r;
  }

  // Starts the method on thread t's unit with the record as its data; it
  // first runs in the next cycle.
  void start_on(model::ref& r, const model::MethodId& method) {
    T_inject(&r, units[r.trace], model::method_fn(method), 1.0);
  }

  // One ERAT read of the record, run in the next cycle.
  void read(model::ref& r) {
    start_on(r, m::ifetch_unit::read_ierat_ref);
    run_cycles(1);
  }

  // Reads the record's page again and answers whether it hit.
  bool hits(model::ref& r) {
    r.missed_ierat = 0;
    read(r);
    return r.missed_ierat == 0;
  }

  // Runs the translation, with the real TLB scheduler granting, until it
  // has installed its page (at most `cycles`); answers the cycles it took.
  std::int64_t translate(model::ref& r, int cycles = 40) {
    if (!scheduler_started) start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1d);
    scheduler_started = true;
    start_on(r, m::ifetch_unit::translate_ref);
    const std::int64_t from = last_cycle();
    const std::int64_t updates = st->POWER_IERAT_UPDATE[r.trace].count;
    for (int n = 0; n < cycles && st->POWER_IERAT_UPDATE[r.trace].count == updates; ++n) run_cycles(1);
    return last_cycle() - from;
  }

  // The live ERAT row of the record's page and thread.
  model::ierat::Entry* row_of(const model::ref& r) {
    return model::ierat::row(*units[r.trace], *ic, model::ierat::row_of(r.z, r.trace));
  }

  model::L2cache* l2 = nullptr;
  model::L1Dcache* l1d = nullptr;
  model::ifetch_unit* units[CORVANE_THREADS] = {};
  bool scheduler_started = false;
};

}  // namespace translation_test
