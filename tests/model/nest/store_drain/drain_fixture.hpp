// The fixture of the store drain: the L1 data cache fixture with the nest and
// FXU0 at hand; a completed store handed to the drain from FXU0 as the store
// pipe hands it over; the interface latch run once a cycle; and recording
// stand-ins for the sync and store-conditional pipes, the LSQA tag release
// and the nest store queue's intake. The mapper's data path, SRQ release
// and wake-up methods, the bank check and the directory's replacement
// update are the real ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/nest/l1d/l1d_fixture.hpp"

namespace drain_test {

using namespace l1d_test;

// A method that reached a stand-in: the cycle and the words of the
// operation's record (for the nest intake: the store request it took).
struct Reached {
  std::int64_t cycle;
  model::inst op;
  model::L1_5_store_req_tag request;
};

enum Callee { SyncPipe, StwcxPipe, DropLsqaTag, NestIntake, kCallees };
inline std::vector<Reached> reached[kCallees];

inline std::int64_t now_cycle() { return static_cast<std::int64_t>(model::cycle()); }

// The pipes end the operation's agent as theirs would.
template <Callee K>
kernel::Task<> pipe_stand_in(kernel::Ctx c) {
  reached[K].push_back({now_cycle(), *c.data<model::inst>(), {}});
  co_await kernel::end_agent();
}

kernel::Task<> drop_tag_stand_in(kernel::Ctx c) {
  reached[DropLsqaTag].push_back({now_cycle(), *c.data<model::inst>(), {}});
  co_return;
}

kernel::Task<> intake_stand_in(kernel::Ctx c) {
  const auto& io = *model::deref<model::core>(c.self<model::gps>()->core_interface);
  reached[NestIntake].push_back({now_cycle(), {}, io.L1_5_store_req});
  co_return;
}

inline const bool stand_ins =
    model::replace_method_for_test<&pipe_stand_in<SyncPipe>>(m::ifetch_unit::sync_spins_inst) &&
    model::replace_method_for_test<&pipe_stand_in<StwcxPipe>>(m::ifetch_unit::stwcx_spins_inst) &&
    model::replace_method_for_test<&drop_tag_stand_in>(m::mapper::drop_lsqa_tag_inst) &&
    model::replace_method_for_test<&intake_stand_in>(m::gps::receive_store_gpsctrlx);

// The store pipe's last act: the set and tag of the line, and the drain in
// the operation's own frame with the L1 data cache as owner.
kernel::Task<> hand_over(kernel::Ctx c) {
  model::inst& op = *c.data<model::inst>();
  op.a = (op.xaddr_a >> 7) & 63;
  op.b = (op.addr >> 7) & 0x1ffffff;
  co_await model::transfer(m::L1Dcache::store_data_to_L1_new_inst, c.self<model::fx_unit>()->dcache);
}

// The nest driver's latch, once a cycle.
kernel::Task<> latch_each_cycle(kernel::Ctx c) {
  for (;;) {
    co_await model::call(m::gps::copy_clear_core_io_gpsctrlx, c.object);
    co_await kernel::wait_for(1);
  }
}

inline const bool registered = kernel::register_method<&hand_over>(kernel::type_id::fx_unit, "drain_test_hand_over",
                                                                   kernel::type_id::inst, 990201) &&
                               kernel::register_method<&latch_each_cycle>(kernel::type_id::gps, "drain_test_latch",
                                                                          kernel::type_id::gpsctrlx, 990202);

constexpr std::int64_t kDataPath = kFour ? 8 : 9;
constexpr std::int64_t kBlock = kFour ? 32 : 64;
constexpr std::int64_t kStoreQueue = kFour ? 16 : 32;  // the L1.5 store queue's entries (half in each interleave)

class DrainTest : public L1dTest {
 protected:
  void SetUp() override {
    L1dTest::SetUp();
    for (auto& r : reached) r.clear();
    nest = instance<model::gps>("NEWG");
    fxu = instance<model::fx_unit>("FXU0");
    st->the_real_number_of_traces = CORVANE_THREADS;  // as the run driver sets it for a run of every thread
    nest->L1_5_store_q_avail = kStoreQueue;
    nest->L1_5_store_q_avail_e = nest->L1_5_store_q_avail_o = kStoreQueue / 2;
  }

  // A store of thread `trace` holding SRQ entry `srq` (none for -1): `length`
  // bytes at `addr` (real and effective), high word 0.
  model::inst* store(std::int64_t id, std::int64_t addr, std::int64_t length = 8, std::int64_t trace = 0,
                     std::int64_t srq = 5) {
    model::inst* op = record<model::inst>();
    op->id = id;
    op->trace = trace;
    op->etype = 0x20;
    op->addr = op->xaddr_a = addr;
    op->addr_end = addr + length - 1;
    op->uses_a_srq = 1;
    if (srq < 0) return op;
    model::LRQ_tag& e = dc->SRQ[srq];
    e = {};
    e.iid = id;
    e.start = e.start0 = e.ea_start = addr & 0xfff;
    e.end = e.end0 = e.ea_end = (addr + length - 1) & 0xfff;
    e.barrier = e.dcbzx = e.load_test_time = 1;
    ptr_assign(&op->cmp_slot_held, header_of(op), &e, header_of(dc));
    return op;
  }

  // The store pipe hands the store to the drain in cycle `cycle`.
  void hand_over_at(std::int64_t cycle, model::inst* op) {
    reach(cycle);
    T_inject(op, fxu, &kernel::MethodOf<&hand_over>::entry, 1.0);
  }

  // From cycle `cycle` on the latch takes the store ports once a cycle, ahead
  // of the stores' agents as the nest driver is.
  void latch_from(std::int64_t cycle) {
    reach(cycle);
    T_inject(record<model::gpsctrlx>(), nest, &kernel::MethodOf<&latch_each_cycle>::entry, 1.0);
  }

  // Thread t's queue holds stores `ids` (of cycles `xt` - 1), ready from `xt`.
  void queue(std::int64_t t, std::vector<std::int64_t> ids, std::int64_t xt, std::int64_t etype = 0x20,
             std::int64_t addr = 0x1000) {
    model::Core_store_q_tag& q = dc->core_store_q[t];
    q.request_num = static_cast<std::int64_t>(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
      q.request[k] = {.ncu = 0, .iid = ids[k], .ety = etype, .xt = xt, .addrs = addr, .addrs_end = addr + 7};
  }

  model::gps* nest = nullptr;
  model::fx_unit* fxu = nullptr;
};

}  // namespace drain_test
