// The fabric fetch: the L2's fabric slot and the broadcast of a request (and
// of an L3 prefetch riding on it) to the four L3 slices; the slice's two entry
// points into it and the L3 slices' rejects, which offer the request again.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kFabricTransit = 16;  // cycles from the fabric slot to the L3 slices
constexpr std::int64_t kEntry = 5;           // cycles from a slice to the fabric fetch
constexpr std::int64_t kRejectTurn = 6;      // a reject's turn back at the L2, then kEntry again
constexpr std::int64_t kFabricUses = 10;     // uses of an RCQ entry filled over the fabric

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

void broadcast(const L2& l) {
  for (const Interface_tag& l3 : l.L3) spawn(methods::L3slice::fetch_req, l3.interface);
}

Task<> fabric_fetch(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  if (now() % 2 == 1) co_await wait_for(1);
  co_await wait_for(2);
  co_await hold_until([&l] { return u(l.fabric_arb) < now(); });
  l.fabric_arb = at(now() + 1);
  co_await wait_for(kFabricTransit);
  co_await wait_for(2);
  if (!co_await truth(r.no_data_to_L2)) broadcast(l);
  co_await wait_for(2);
  if (r.L3addr != 0 && r.no_data_to_core == 1) {
    r.no_data_to_L2 = 1;
    r.addr = r.L3addr;
    r.seq = ++l.seq_num;
    broadcast(l);
  }
}

Task<> slice_fabric_fetch(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  r.pref_time = 0;
  s.rcq[r.rcq_slot].used = kFabricUses;
  s.rcq[r.rcq_slot].gps_receive_count = 0;
  co_await wait_for(kEntry);
  co_await transfer(methods::L2::fabric_fetch_req, s.interconnect);
}

Task<> slice_fabric_touch(Ctx c) {
  c.data<req>()->no_data_to_L2 = 1;
  co_await wait_for(kEntry);
  co_await transfer(methods::L2::fabric_fetch_req, c.self<slice>()->interconnect);
}

// Both rejects behave the same; each method has its own body.
template <bool Owner>
Task<> reject_by_L3(Ctx c) {
  co_await wait_for(kRejectTurn);
  co_await wait_for(kEntry);
  co_await transfer(methods::L2::fabric_fetch_req, c.object);
}

const bool defined = define_method<&fabric_fetch>(methods::L2::fabric_fetch_req) &&
                     define_method<&slice_fabric_fetch>(methods::slice::fabric_fetch_req) &&
                     define_method<&slice_fabric_touch>(methods::slice::fabric_touch_req) &&
                     define_method<&reject_by_L3<true>>(methods::L2::reject_by_L3_owner_req) &&
                     define_method<&reject_by_L3<false>>(methods::L2::reject_by_L3_req);

}  // namespace
}  // namespace model
