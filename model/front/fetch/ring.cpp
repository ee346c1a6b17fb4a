/*
 * Maintains the ring of fetch buffers, in which a running group number selects the slot and
 * ifetch_count names the current group. A redirect first takes stale buffers out with empty_ring
 * or roll_back, then calls prepare_current to aim the current buffer at the new address, and
 * finally sets its own fields. The operations differ in how much of a buffer they clear, so they
 * are not interchangeable.
 */
#include "model/front/fetch/ring.hpp"

#include <algorithm>

#include "kernel/structures.hpp"
#include "model/front/fetch/fetch_stamps.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model::fetch {

// The element must lie inside the unit, since the unit's own header is passed as the element's
// header.
void refer(FatPtr& reference, ifetch_unit& u, void* element) {
  ptr_assign(&reference, header_of(&u), element, header_of(&u));
}

void point_reader(trace_read& reader, const FatPtr& buffer) {
  ptr_assign(&reader.dbuf, header_of(&reader), buffer.addr, buffer.hdr);
}

std::int64_t next_sector_address(std::int64_t addr, std::int64_t zero) {
  // The remainder drops address bits above 31. With zero = 0, address 0x1014 is in sector 0x80,
  // which gives (0x400 + 8) * 4 = 0x1020.
  const std::uint64_t sector = (static_cast<std::uint64_t>(addr) >> 5) % (std::uint64_t{1} << 27);
  return static_cast<std::int64_t>(((sector * 8 + 8) | ((static_cast<std::uint64_t>(zero) >> 2) % 8)) * 4);
}

Group& prepare_current(ifetch_unit& u, std::int64_t fetch_addr) {
  Group& g = ring_entry(u, u.ifetch_count);
  fetch_group::lookup_inputs_written(u.trace_if);
  refer(u.ifetch_decode_buf, u, &g);
  g.fetch_addr = fetch_addr;
  g.target_addr = next_sector_address(fetch_addr, u.zero);
  return g;
}

std::int64_t quartets_held(const ifetch_unit& u) {
  std::int64_t sum = 0;
  UsedBuffers::walk(u, [&sum](const Group& g) { sum += g.quartets_used; });
  return sum;
}

// Group n itself is included, unlike in drop_younger. Times, stamps and quartets_used stay as they
// were.
void discard_from(ifetch_unit& u, std::int64_t n) {
  fetch_group::lookup_inputs_written(u.trace_if);
  for (Group& g : u.decode_buf)
    if (static_cast<std::uint64_t>(g.fetch_count) >= static_cast<std::uint64_t>(n)) {
      g.used = 0;
      g.re_ifetched = 0;
      g.btac_redirect = 0;
    }
}

void drop_younger(ifetch_unit& u, std::int64_t n) {
  for (Group& g : u.decode_buf)
    if (static_cast<std::uint64_t>(g.fetch_count) > static_cast<std::uint64_t>(n)) g.used = 0;
}

std::int64_t unstamp_younger(ifetch_unit& u, std::int64_t c) {
  // A waiting thread asks again every cycle with the same c: after the first
  // walk no buffer holds a later time, and the ring is left unread.
  const std::uint64_t after = FetchStamps::time_of(c);
  if (!FetchStamps::may_hold_above(u, after)) return 0;
  std::int64_t quartets = 0;
  std::uint64_t latest = 0;
  for (Group& g : u.decode_buf) {
    const std::uint64_t t = FetchStamps::time_of(g.fetch_time);
    if (t <= after) {
      latest = std::max(latest, t);
      continue;
    }
    // With c = 100 and fetch times 98, 101 (single) and 103 (double), the last two are cleared, 2
    // + 4 = 6 quartets are returned and 98 is learned.
    g.fetch_time = 0;
    g.ifx_fetch_time = 0;
    quartets += g.duble == 1 ? 4 : 2;
  }
  FetchStamps::learn(u, latest);
  return quartets;
}

namespace {

// A buffer that a restart takes out of the ring: not used, not valid, no
// quartets and no fetch stamps.
void take_out(Group& g) {
  g.used = 0;
  g.re_ifetched = 0;
  g.btac_redirect = 0;
  g.stager_valid_time = 0;
  g.btcalc_valid_time = 0;
  g.valid_time = 0;
  g.quartets_used = 0;
  g.fetch_time = 0;
  g.ifx_fetch_time = 0;
  g.tage_redirect_iid = 0;
}

}  // namespace

// re_ifetched, quartets_used and the fetch stamps are left alone; restart_behind clears the first
// two itself.
void clear_sequential(Group& g) {
  g.used = 0;
  g.valid_time = 0;
  g.btcalc_valid_time = 0;
  g.stager_valid_time = 0;
  g.br_addr = 0;
  g.btac_redirect = 0;
  g.guess_taken = 0;
  g.flush_type = 0;
  g.origin = 0;
}

void empty_ring(ifetch_unit& u, std::int64_t now) {
  fetch_group::lookup_inputs_written(u.trace_if);
  for (Group& g : u.decode_buf) {
    take_out(g);
    g.i_trans_src = 0;
    g.i_data_src = 0;
    g.get_eat = 0;
  }
  // Matches the buffers, whose quartets_used have just been zeroed.
  u.quartets_in_use = 0;
  u.dec_clb_count = 0;
  u.clear_clb_time = now;
  // The later stages catch up with ifetch_count, so none of them still waits for a group that was
  // emptied.
  u.stager_count = u.btcalc_count = u.decode_count = u.ifetch_count;
  u.stager_count_over = 0;
  u.decode_state = 0;
  u.btcalc_state = 0;
  u.stage_state = 0;
  u.fetch_state = 0;
}

void roll_back(ifetch_unit& u, std::int64_t n, bool give_back) {
  fetch_group::lookup_inputs_written(u.trace_if);
  // From ifetch_count 7 with n = 4, buffers 7, 6 and 5 are cleared and the count ends at 5. If the
  // count is not above n, nothing is cleared but it still becomes n + 1.
  for (; u.ifetch_count > n; --u.ifetch_count) {
    Group& g = ring_entry(u, u.ifetch_count);
    // The quartets must be returned before take_out zeroes them.
    if (give_back && g.used != 0) u.quartets_in_use -= g.quartets_used;
    take_out(g);
  }
  u.ifetch_count = n + 1;
}

void restart_behind(ifetch_unit& u, trace_read& reader, Group& g, std::int64_t why) {
  u.fetch_state = 0;
  // Set first, because discard_from and prepare_current below both work from the new count.
  u.ifetch_count = g.fetch_count + 1;
  discard_from(u, u.ifetch_count);
  Group& next = prepare_current(u, g.target_addr);
  clear_sequential(next);
  next.re_ifetched = 0;
  next.quartets_used = 0;
  next.path = 3;
  u.previous_fetch_addr = g.fetch_addr;
  // An empty last slot (id 0) leaves the reader's resolve point unchanged.
  if (g.inst[7].id != 0) reader.resolve = g.inst[7].id + 1;
  reader.why_fetch = why;
}

}  // namespace model::fetch
