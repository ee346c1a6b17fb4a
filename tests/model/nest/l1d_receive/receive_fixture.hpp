// The fixture of the L1 data cache's receipt of nest returns: the shipped
// model's L1 data cache ("L1D"), its core record, nest, TLB object and
// statistics object at hand; the receive agent started to make its first
// pass in a chosen cycle; hand-set load-miss-queue entries and returns; and
// recording stand-ins for the methods the pass reaches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "tests/fixture/model_unit.hpp"

namespace receive_test {

namespace m = model::methods;
using model::LMQ_tag;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kEntries = kFour ? 8 : 16;

// A method that reached a stand-in: the method, the cycle and the words of
// the agent's record at entry.
template <class Data>
struct Reached {
  std::int32_t method;
  std::int64_t cycle;
  Data words;
};
template <class Data>
std::vector<Reached<Data>>& reached() {
  static std::vector<Reached<Data>> r;
  return r;
}
template <class Data>
std::vector<Reached<Data>> reached_of(model::MethodId id) {
  std::vector<Reached<Data>> out;
  for (const auto& r : reached<Data>())
    if (r.method == id.index) out.push_back(r);
  return out;
}

template <model::MethodId Id, class Data>
kernel::Task<std::int64_t> stand_in(kernel::Ctx c) {
  reached<Data>().push_back({Id.index, static_cast<std::int64_t>(model::cycle()), *c.data<Data>()});
  co_return 1;
}

// The methods the pass spawns and calls, each recording its agent's record.
inline const bool replaced =
    model::replace_method_for_test<&stand_in<m::L1Dcache::update_d_erat_cosk_ref, model::ref>>(
        m::L1Dcache::update_d_erat_cosk_ref) &&
    model::replace_method_for_test<&stand_in<m::L1Dcache::false_update_d_erat_ref, model::ref>>(
        m::L1Dcache::false_update_d_erat_ref) &&
    model::replace_method_for_test<&stand_in<m::ifetch_unit::update_ruvan_from_gps_ref, model::ref>>(
        m::ifetch_unit::update_ruvan_from_gps_ref) &&
    model::replace_method_for_test<&stand_in<m::gps::update_L1_5_hit_ref, model::ref>>(m::gps::update_L1_5_hit_ref) &&
    model::replace_method_for_test<&stand_in<m::mapper::check_rq_release_ref, model::ref>>(
        m::mapper::check_rq_release_ref) &&
    model::replace_method_for_test<&stand_in<m::L1Dcache::invalidate_DL1_gpsctrlx, model::gpsctrlx>>(
        m::L1Dcache::invalidate_DL1_gpsctrlx) &&
    model::replace_method_for_test<&stand_in<m::ifetch_unit::invalidate_IL1_gpsctrlx, model::gpsctrlx>>(
        m::ifetch_unit::invalidate_IL1_gpsctrlx);

class ReceiveTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    reached<model::ref>().clear();
    reached<model::gpsctrlx>().clear();
    dc = instance<model::L1Dcache>("L1D");
    io = instance<model::core>("CORE");
    nest = instance<model::gps>("NEWG");
    tlb = instance<model::L2cache>("L2C");
    st = instance<model::stat_>("OUT");
  }

  // Starts the receive agent to make its first pass in cycle t (at least 2).
  void start_receiving(std::int64_t t) {
    run_until(t - 2);
    scratch = start<model::ref>(m::L1Dcache::gps_receive_data_ref, dc);
  }

  // Runs the passes up to cycle t, the last one after `prepare`.
  void pass_at(std::int64_t t, const std::function<void()>& prepare = {}) {
    run_until(t - 1);
    if (prepare) prepare();
    run_until(t);
  }

  // Entry k in use for thread 0 since cycle `since`, missing `miss_addr` in
  // way `way` of its set, with one install outstanding in the set.
  LMQ_tag& entry(int k, std::int64_t miss_addr, std::int64_t since, std::int64_t way = 3) {
    LMQ_tag& e = dc->LMQ[k];
    e = {};
    e.using_ = 1;
    model::nest_return::LmqInUse::took(dc, k);  // as the fill of a miss does
    e.using_time = e.start_wait_time = e.alloc_time = since;
    e.miss_addr = miss_addr;
    e.cache_index = (miss_addr >> 7) & (kFour ? 31 : 63);
    e.repl_slot_lmq = way;
    e.tag2 = 5;
    e.inst_id = 1000 + k;
    e.rqq_tag = 7;
    e.add_2nd_thread = 1;
    ++dc->update_dir[e.cache_index].update_set;
    ++dc->update_dir[e.cache_index].tr[0].num;
    return e;
  }

  // A data beat for index `lmqid` from `source` at `addr`, taken in the next
  // pass.
  void beat(std::int64_t lmqid, std::int64_t source, std::int64_t addr) {
    model::Datu_back_tag& b = io->datu_back;
    b.valid = 1;
    b.valid_lmqid = lmqid;
    b.stat_source = source;
    b.valid_addr = addr;
  }

  static std::int64_t all() { return kernel::run_parameters.number_of_traces; }

  model::L1Dcache* dc = nullptr;
  model::core* io = nullptr;
  model::gps* nest = nullptr;
  model::L2cache* tlb = nullptr;
  model::stat_* st = nullptr;
  model::ref* scratch = nullptr;
};

}  // namespace receive_test
