// The request intake of one core: once a cycle it clears the core's return
// pulses, turns each request in the core's slots into a request agent on the
// L2 (the slot is free again in the same cycle), follows the load cancels
// that disable the bypass, counts the stores and computes the store holdoff.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

// What the intake does with a command a slot takes.
enum class Take {
  Fetch,            // starts a fetch; clears the cancel time
  CountedPrefetch,  // the same, counted as a data prefetch in flight
  Cancel,           // starts the cancel; two within 7 cycles disable the bypass
  CancelOnly,       // starts the cancel and changes nothing else
};

struct Command {
  std::int64_t cmd;
  Take take;
};

// The commands each slot takes; any other value is runtime error 15.
constexpr Command kLoadCommands[] = {{3, Take::Fetch},  {7, Take::Fetch},           {8, Take::Fetch},
                                     {9, Take::Fetch},  {5, Take::CountedPrefetch}, {6, Take::CountedPrefetch},
                                     {10, Take::Cancel}};
constexpr Command kPrefetchCommands[] = {
    {5, Take::CountedPrefetch}, {6, Take::CountedPrefetch}, {7, Take::Fetch}, {8, Take::Fetch}, {10, Take::CancelOnly}};
constexpr Command kFetchCommands[] = {{1, Take::Fetch}, {2, Take::Fetch}};

constexpr std::uint64_t kCancelWindow = 7;    // cycles within which a second cancel disables the bypass
constexpr std::int64_t kNoStore = 99999;      // store_to_slice of a cycle without a store
constexpr std::int64_t kSync = 1001;          // the store slot's sync command
constexpr std::int64_t kSyncSlice = 99998;    // store_to_slice of a cycle with a sync
constexpr std::uint64_t kHoldoffRing = 5;     // entries of store_hold_loop that form the ring
constexpr std::uint64_t kHoldoffDelay = 2;    // cycles from a holdoff decision to dstore_holdoff
constexpr std::uint64_t kStoreAllowance = 8;  // stores in a slice beyond the held cycles before a holdoff

// The request agent of a slot's command, with the slot's fields.
template <class Slot>
req& start_request(MethodId id, const core& k, const Slot& slot) {
  req& r = *static_cast<req*>(user_part(spawn(id, k.interconnect)));
  r.cmd = slot.cmd;
  r.addr = slot.addr;
  r.Haddr = slot.Haddr;
  r.iid = slot.iid;
  r.core_id = slot.core_id;
  return r;
}

// Takes a fetch slot's request as the slot's table says; false for a command
// the slot does not take.
template <class Slot, std::size_t N>
bool take(core& k, Slot& slot, const Command (&table)[N]) {
  if (slot.cmd == 0) return true;
  const Command* found = nullptr;
  for (const Command& command : table)
    if (command.cmd == slot.cmd) found = &command;
  if (!found) return false;
  req& r = start_request(methods::L2::spec_fetch_req, k, slot);
  r.lmqid = slot.lmqid;
  if constexpr (requires { slot.lsu_id; }) r.lsu_id = slot.lsu_id;
  switch (found->take) {
    case Take::CountedPrefetch:
      ++stat_of(k).num_dprefs_in_gps;
      ++stat_of(k).dq_prefetch_count;
      k.prev_cancel_time = 0;
      break;
    case Take::Fetch:
      k.prev_cancel_time = 0;
      break;
    case Take::Cancel:
      if (now() - u(k.prev_cancel_time) <= kCancelWindow) k.next_disable_bypass = 1;
      k.prev_cancel_time = static_cast<std::int64_t>(now());
      break;
    case Take::CancelOnly:
      break;
  }
  slot.cmd = 0;
  return true;
}

// The return records' pulses of the last cycle end.
void clear_returns(core& k) {
  auto clear = [](auto& back) {
    back.coming = back.lmqid = back.addr = back.Haddr = back.iid = 0;
    back.valid = back.valid_lmqid = back.valid_addr = back.valid_Haddr = back.valid_iid = back.stat_source = 0;
  };
  clear(k.datu_back);
  clear(k.inst_back);
  k.dstore_cmpl = 0;
  k.disable_bypass = k.next_disable_bypass;
}

// The store slot: a sync or a store starts its agent; true for a store,
// which the intake then counts.
bool start_store(core& k) {
  Store_req_tag& slot = k.store_req;
  if (slot.cmd == 0) {
    k.sstat_store.store_to_slice = kNoStore;
    return false;
  }
  const bool sync = slot.cmd == kSync;
  start_request(sync ? methods::L2::handle_sync_req : methods::L2::dstore_req, k, slot);
  slot.cmd = 0;
  if (sync) k.sstat_store.store_to_slice = kSyncSlice;
  return !sync;
}

// A store to the slice: its count and its time since the previous store.
void count_store(core& k, std::int64_t slice) {
  Sstat_store_tag& s = k.sstat_store;
  ++s.is_store;
  s.store_to_slice = slice;
  const std::uint64_t since = now() - u(s.prev_store_time);
  const std::uint64_t last = std::size(s.store_interarrival) - 1;
  ++s.store_interarrival[since < last ? since : last].count;
  s.prev_store_time = static_cast<std::int64_t>(now());
}

// The store holdoff: a slice whose counts of stores exceed the allowance (8,
// and one more for each held cycle in the ring) decides a holdoff, which
// reaches dstore_holdoff two cycles later.
void store_holdoff(core& k, L2ctrl& d) {
  d.j = 0;
  d.k = 0;
  for (const Block_tag& b : k.store_hold_loop) d.k += b.block;
  for (Slice_info_tag& s : k.slice_info) {
    s.dstore_count2 = static_cast<std::int64_t>(u(s.dstore_count2) + u(s.new_store) - u(s.lower_gath) - u(s.lower_pop));
    s.dstore_count = static_cast<std::int64_t>(u(s.dstore_count) + u(s.new_store) - u(s.upper_grant));
    const std::uint64_t allowance = u(d.k) + kStoreAllowance;
    if (u(s.dstore_count2) > allowance || u(s.dstore_count) > allowance) d.j = 1;
  }
  k.store_hold_loop[(now() + kHoldoffDelay) % kHoldoffRing].block = d.j;
  const std::int64_t held = k.store_hold_loop[now() % kHoldoffRing].block;
  k.sstat_store.is_holdoff += held;
  k.dstore_holdoff = held;
}

Task<> intake(Ctx c) {
  core& k = *c.self<core>();
  k.lsu0_req.lsu_id = 0;
  k.lsu1_req.lsu_id = 1;
  k.lsu0_req.core_id = k.lsu1_req.core_id = k.dpf_req.core_id = k.ifu_req.core_id = k.store_req.core_id = k.cpu_id;
  for (;;) {
    co_await wait_for(1);
    clear_returns(k);
    if (!take(k, k.lsu0_req, kLoadCommands)) co_await unhandled_value();
    if (!take(k, k.lsu1_req, kLoadCommands)) co_await unhandled_value();
    if (!take(k, k.dpf_req, kPrefetchCommands)) co_await unhandled_value();
    if (!take(k, k.ifu_req, kFetchCommands)) co_await unhandled_value();
    if (now() - u(k.prev_cancel_time) > kCancelWindow) k.next_disable_bypass = 0;
    L2ctrl& d = *c.data<L2ctrl>();
    if (start_store(k)) {
      d.k = k.store_req.addr;
      co_await call(methods::L2::slice_compute_L2ctrl, k.interconnect);
      count_store(k, d.k);
    }
    store_holdoff(k, d);
  }
}

const bool defined = define_method<&intake>(methods::core::process_L2ctrl);

}  // namespace
}  // namespace model
