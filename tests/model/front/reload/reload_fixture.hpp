// Tests of the L1I reload and the mask rules on the shipped parameter file's
// instances: a hand-built directory and request table, one reload agent per
// returned sector started as the L1D's return agent starts it, and a
// recording stand-in for the store-hit-load clear that every install starts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/live_requests.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/reload/reload.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace reload_test {

namespace m = model::methods;
using model::fetch::Group;
using model::fetch::kL1iWays;
using model::kDecodeBufs;

constexpr std::int64_t kEa = 0x1000;      // effective address of the line
constexpr std::int64_t kReal = 0x45000;   // real address of the line
constexpr std::int64_t kRealB = 7;        // second real-address word
constexpr std::int64_t kTag = 3;          // nest tag of the request
constexpr std::int64_t kAsked = 4;        // cycle of the request

// The store-hit-load clears started: cycle, the evicted line's address, the
// object they ran on.
struct Clear {
  std::int64_t cycle, evicted;
  const void* object;
};
inline std::vector<Clear> clears;
inline kernel::Task<> recorded_clear(kernel::Ctx c) {
  clears.push_back({static_cast<std::int64_t>(model::cycle()), c.data<model::ref>()->z, c.self<void>()});
  co_return;
}
inline const bool clear_stood_in =
    model::replace_method_for_test<&recorded_clear>(m::fx_unit::store_hit_load_table_ref);

class ReloadTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    clears.clear();
    ifus.clear();
    for (int t = 0; t < CORVANE_THREADS; ++t) {
      const std::string name = t == 0 ? "IFU" : "IFU" + std::to_string(t);
      ifus.push_back(instance<model::ifetch_unit>(name.c_str()));
    }
    ifu = ifus[0];
    st = instance<model::stat_>("OUT");
    ic = instance<model::L1Icache>("L1I");
    for (auto& set : ic->dir)
      for (int w = 0; w < kL1iWays; ++w) set[w].number = w;  // as the core start-up numbers them
  }

  static std::int64_t set_index(std::int64_t ea = kEa) { return model::fetch::l1i_set_of(ea); }
  model::fetch::L1iSet& set_of(std::int64_t ea = kEa) { return ic->dir[set_index(ea)]; }

  // An outstanding request of thread t in entry e for the line at real/ea.
  model::Gps_req_tag& request(int t = 0, int e = 0, std::int64_t demandx = 1, std::int64_t real = kReal,
                              std::int64_t ea = kEa, std::int64_t itag = kTag) {
    model::Gps_req_tag& q = ifus[t]->gps_req[e];
    q = {};
    q.valid = 1;
    model::fetch::LiveRequests::mark(*ifus[t], e);
    q.itag = itag;
    q.r_addr_aa = real;
    q.r_addr_bb = kRealB;
    q.eff_addr = ea;
    q.ask_t = kAsked;
    q.demandx = demandx;
    q.req_iid = 900 + e;
    return q;
  }

  // The returned sector `sector` of thread t's line, as the L1D's return
  // agent hands it over.
  model::ref& sector(int t, std::int64_t sector, std::int64_t real = kReal, std::int64_t ea = kEa,
                     std::int64_t itag = kTag) {
    model::ref& r = *kept_record<model::ref>();
    r.trace = t;
    r.fetch_id = itag;
    r.r_addr_a = real + 32 * sector;
    r.r_addr_b = kRealB;
    r.e_tag = r.cache_index = ea >> 7;
    r.sub_id = 1;
    r.page_size = 1;
    r.y = sector;
    return r;
  }

  // Starts the reload agents of the sectors in cycle `cycle` (in order).
  void returned(std::int64_t cycle, std::initializer_list<model::ref*> sectors) {
    run_until(cycle - 1);
    for (model::ref* r : sectors)
      T_inject(r, ifus[static_cast<int>(r->trace)], model::method_fn(m::ifetch_unit::update_ruvan_from_gps_ref), 1.0);
    run_until(cycle);
  }

  // Thread t's group in buffer i waits for the nest at fetch address ea of
  // the line.
  Group& waiting(int t, int i, std::int64_t ea, std::int64_t real = kReal) {
    ifus[t]->fetch_state = 7;
    Group& g = ifus[t]->decode_buf[i];
    g.used = 1;
    g.fetch_addr = ea;
    g.r_fetch_addr_a = real + (ea & 0x7f);
    g.r_fetch_addr_b = kRealB;
    model::fetch::refer(ifus[t]->gps_decode_buf, *ifus[t], &g);
    return g;
  }

  // An occupied way holding another line (real tag 0x77) with the line's EA tag.
  model::Dir3_tag& occupied(int way, std::int64_t tstamp, std::int64_t mask = 0) {
    model::Dir3_tag& w = set_of()[way];
    w.tag1 = 0x77;
    w.tag2 = kRealB;
    w.ea_tag = 0x5;
    w.tstamp = tstamp;
    w.trace_field = mask;
    return w;
  }

  std::vector<model::ifetch_unit*> ifus;
  model::ifetch_unit* ifu = nullptr;
  model::stat_* st = nullptr;
  model::L1Icache* ic = nullptr;
};

// Sends standard output (where runtime errors go) to standard error, where
// death tests look.
inline void stdout_to_stderr() { dup2(2, 1); }

}  // namespace reload_test
