// The table walk's page-table group requests through the core's one
// data-prefetch request latch. A demand fetch of either side takes request
// port 1 once it is free (the data side also waits while the interface holds
// data fetches back; the instruction side gives up on a fetch flush) and,
// for a small page, starts the prefetch of the next page's group, which waits
// for the nest's permission, its own port and a cycle without another
// page-table request. Returned data are matched by request id: 900 + return
// slot (data side), 800 + thread (instruction side), 0 for a prefetch.
#include <cstdint>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/tlb_words.hpp"
#include "support/pages/pages.hpp"

namespace model::tlb {
namespace {

using namespace kernel;

constexpr std::int64_t kDemandPort = 1;
constexpr std::int64_t kFetch = 7, kPrefetch = 5;  // request commands
constexpr std::int64_t kDataIds = 900, kInstructionIds = 800;
constexpr std::int64_t kPrefetchRow = 6, kIPrefetchRow = 2;  // rows of DC_TRANS_GPS and IC_TRANS_GPS
constexpr std::int64_t kStarted = 14, kSent = 15;              // their columns

std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// The side's words: the address, segment and third word of the page, its
// class, the pointer to its page-table group counts and the next page.
struct DataSide {
  static constexpr int kSide = 0;
  static std::int64_t address(const ref& r) { return r.xaddr_a; }
  static std::int64_t segment(const ref& r) { return r.xaddr_b; }
  static std::int64_t third(const ref& r) { return r.xaddr_c; }
  static std::int64_t page_class(const ref& r) { return r.page_size; }
  static Count_tag& count(stat_& st, std::int64_t row, std::int64_t column) {
    return st.DC_TRANS_GPS[row][kPrefetchRow][column];
  }
  static std::int64_t prefetch_port(const ref& r) { return unit_of_side(r.myside); }
  static MethodId next_page() { return methods::L2cache::get_next_page_ref; }
  static MethodId prefetch() { return methods::fx_unit::prefetch_ptegs_ref; }
};
struct InstructionSide {
  static constexpr int kSide = 1;
  static std::int64_t address(const ref& r) { return r.addr; }
  static std::int64_t segment(const ref& r) { return r.i_addr_b; }
  static std::int64_t third(const ref& r) { return r.i_addr_c; }
  static std::int64_t page_class(const ref& r) { return r.ipage_size; }
  static Count_tag& count(stat_& st, std::int64_t row, std::int64_t column) {
    return st.IC_TRANS_GPS[row][kIPrefetchRow][column];
  }
  static std::int64_t prefetch_port(const ref&) { return 2; }
  static MethodId next_page() { return methods::L2cache::get_next_page_i_ref; }
  static MethodId prefetch() { return methods::fx_unit::i_prefetch_ptegs_ref; }
};

// x and y := the low and high word of the group that translates address
// word `page` of the reference's segment.
template <class Side>
void group_address(ref& r, std::int64_t page) {
  compute_pteg_address(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(Side::segment(r)),
                       static_cast<std::uint32_t>(Side::third(r)), &r.x, &r.y, static_cast<int>(r.trace),
                       Side::kSide);
}

// Places the request in the latch; `imfo` and `flags` keep what stands there.
void place(core& io, std::int64_t cmd, const ref& r, std::int64_t lmqid, std::int64_t iid, std::int64_t core_id) {
  Dpf_req_tag& q = io.dpf_req;
  q.cmd = cmd;
  q.addr = r.x;
  q.Haddr = r.y;
  q.lmqid = lmqid;
  q.iid = iid;
  q.core_id = core_id;
  q.thread_id = r.trace;
}

// The port taken for this cycle: no further page-table request goes out in it.
void take_port(fx_unit& u, std::int64_t port) {
  dcache_of(u).dpf_pteg_req_time = now();
  deref<mapper>(u.cmpl)->L2pteg_req_this_cycle[port].xtime = now();
}

bool port_busy(const fx_unit& u, std::int64_t port) {
  return deref<mapper>(u.cmpl)->L2pteg_req_this_cycle[port].xtime == now();
}

// The demand request once the port is taken; a small page's next page is
// prefetched (the four-thread core prefetches none).
template <class Side>
void send_demand(Ctx c, std::int64_t lmqid, std::int64_t iid) {
  fx_unit& u = *c.self<fx_unit>();
  ref& r = *c.data<ref>();
  take_port(u, kDemandPort);
  group_address<Side>(r, Side::address(r));
  place(*deref<core>(u.gps), kFetch, r, lmqid, iid, Side::address(r));
  if (!kFourThreads && Side::page_class(r) == kSmall) spawn_on_copy(Side::prefetch(), c.agent_data, c.object);
}

Task<bool> fetch_ptegs(Ctx c) {
  fx_unit& u = *c.self<fx_unit>();
  ref& r = *c.data<ref>();
  const core& io = *deref<core>(u.gps);
  while (io.dfetch_holdoff != 0 || port_busy(u, kDemandPort)) co_await wait_for(1);
  send_demand<DataSide>(c, kDataIds + r.z, r.id);
  co_return true;
}

Task<bool> i_fetch_ptegs(Ctx c) {
  fx_unit& u = *c.self<fx_unit>();
  ref& r = *c.data<ref>();
  for (;;) {
    if (stat_of(u).flush_ifetching[r.trace].xtime == now()) {
      co_await call(methods::L1Dcache::kill_i_fetch_pteg1_ref, u.dcache);
      co_await end_agent();  // the request is never placed
    }
    if (!port_busy(u, kDemandPort)) break;
    co_await wait_for(1);
  }
  send_demand<InstructionSide>(c, kInstructionIds + r.trace, r.fetch_id);
  co_return true;
}

// The next page's group, sent with the nest's permission on a free port in
// a cycle without another page-table request; nothing waits for its data.
template <class Side>
Task<> prefetch_ptegs(Ctx c) {
  fx_unit& u = *c.self<fx_unit>();
  ref& r = *c.data<ref>();
  stat_& st = stat_of(u);
  ++Side::count(st, r.trace, kStarted).count;
  ++Side::count(st, all_threads_row(), kStarted).count;
  co_await call(Side::next_page(), u.L2);
  group_address<Side>(r, r.z);
  const std::int64_t port = Side::prefetch_port(r);
  if (port < 0 || port >= static_cast<std::int64_t>(std::size(deref<mapper>(u.cmpl)->L2pteg_req_this_cycle)))
    co_await fail(15, here());
  const core& io = *deref<core>(u.gps);
  for (;;) {
    if (io.L3_prefetch_ok != 0 && io.L3_prefetch_ok != 1) co_await fail(15, here());
    if (io.L3_prefetch_ok == 1 && !port_busy(u, port) && dcache_of(u).dpf_pteg_req_time != now()) break;
    co_await wait_for(1);
  }
  take_port(u, port);
  ++Side::count(st, r.trace, kSent).count;
  ++Side::count(st, all_threads_row(), kSent).count;
  core& latch = *deref<core>(u.gps);
  place(latch, kPrefetch, r, 0, r.id, r.z);
  latch.dpf_req.imfo = 0;
}

const bool defined = define_method<&fetch_ptegs>(methods::fx_unit::fetch_ptegs_ref) &&
                     define_method<&i_fetch_ptegs>(methods::fx_unit::i_fetch_ptegs_ref) &&
                     define_method<&prefetch_ptegs<DataSide>>(methods::fx_unit::prefetch_ptegs_ref) &&
                     define_method<&prefetch_ptegs<InstructionSide>>(methods::fx_unit::i_prefetch_ptegs_ref);

}  // namespace
}  // namespace model::tlb
