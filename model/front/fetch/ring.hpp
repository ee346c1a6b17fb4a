// The ring of fetch-group buffers (decode_buf) and the operations on it that
// fetch, the redirects, the buffer accounting and the L1I access share. Each
// caller sets the fields its own step names; these operations do only the
// common part.
#pragma once

#include <cstdint>

#include "model/front/decode/decode_support.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

using Group = Decode_buf_save0_tag;

// The buffer a buffer reference leads to (null when it is not set).
inline Group* group(const FatPtr& p) { return static_cast<Group*>(p.addr); }

// The ring entry of running group number n.
inline Group& ring_entry(ifetch_unit& u, std::int64_t n) { return u.decode_buf[decode::buffer_slot(n)]; }

// The slot of the group's first instruction: the word of its fetch address
// in the 32-byte sector.
inline std::int64_t first_slot(const Group& g) { return (g.fetch_addr >> 2) & 7; }

// Points one of the unit's references at an element of the unit itself (a
// buffer of its ring, an entry of its branch queue).
void refer(FatPtr& reference, ifetch_unit& u, void* element);

// Points the trace reader's dbuf at the buffer a unit's reference leads to:
// the buffer the run driver fills when do_ifetch is set.
void point_reader(trace_read& reader, const FatPtr& buffer);

// The next 32-byte boundary above addr, with bits 2 to 4 taken from the
// unit's `zero` word.
std::int64_t next_sector_address(std::int64_t addr, std::int64_t zero);

// The buffer of group ifetch_count becomes the current one (ifetch_decode_buf)
// and gets the fetch address and its sequential target address.
Group& prepare_current(ifetch_unit& u, std::int64_t fetch_addr);

// The buffer of a sequential group about to be fetched: not used, not valid,
// no predicted branch, no flush and no origin.
void clear_sequential(Group& g);

// The quartets held by the buffers in use.
std::int64_t quartets_held(const ifetch_unit& u);

// Every buffer of group n or later: used, re_ifetched and btac_redirect := 0.
void discard_from(ifetch_unit& u, std::int64_t n);

// Every buffer of a group after n: used := 0.
void drop_younger(ifetch_unit& u, std::int64_t n);

// Every buffer fetched after cycle c loses its fetch stamps; answers the
// quartets they held for the buffer accounting (2 each, 4 for a double group).
std::int64_t unstamp_younger(ifetch_unit& u, std::int64_t c);

// Empties the ring after a flush refetch or a branch-mispredict redirect: no
// buffer is used or valid, the later stages restart at ifetch_count and the
// fetch, stage, branch-target and decode states are 0.
void empty_ring(ifetch_unit& u, std::int64_t now);

// Rolls ifetch_count back to one past group n, clearing the buffers it
// passes; with give_back the used ones return their quartets.
void roll_back(ifetch_unit& u, std::int64_t n, bool give_back);

// Restarts sequential fetch behind the waiting group g: fetch state 0, the
// groups after g discarded, the current buffer at g's target address, and the
// trace reader asked to read on after g's last slot for reason `why`.
void restart_behind(ifetch_unit& u, trace_read& reader, Group& g, std::int64_t why);

}  // namespace model::fetch
