// The address and translation of a thread's fetch, for the fetch methods.
#include <cassert>

#include "kernel/driver/run_state.hpp"
#include "kernel/feed/real_address.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "support/fetch_groups/previous_group.hpp"
#include "support/pages/pages.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace {

// The translation of a thread's last correct-path fetch.
struct Translation {
  std::int64_t iaddr_b, iaddr_c, iaddr_d, raddr_a, raddr_b, page_class;
};

Translation last_translation[driver::kReaderSlots];

// A thread's kept answer: the id (when the look-up sets it), the translation
// words and the path. It and the key's helpers below serve the four- and
// eight-thread builds alone (fetch_group::kLookupKept).
struct alignas(64) Answer {
  std::int64_t id, iaddr_b, iaddr_c, iaddr_d, raddr_a, raddr_b, page_class;
  std::int32_t path;
  bool id_set;
};

[[maybe_unused]] Answer kept[driver::kReaderSlots];

int look_up(int t, std::int64_t* id, std::int64_t* ea, std::int64_t* iaddr_b, std::int64_t* iaddr_c,
            std::int64_t* iaddr_d, std::int64_t* raddr_a, std::int64_t* raddr_b, std::int64_t* page_class) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const model::trace_read& reader = *driver::trace_readers[t];
  const std::int64_t a = fetch_group::current(reader).fetch_addr;

  // Where fetch is expected: the restart point of a pending redirect (with no
  // previous group to judge by), else the head.
  std::int64_t at = reader.head_count;
  const model::Decode_buf_save0_tag* previous = nullptr;
  if (reader.resolve != 0) {
    at = next_first_member(reader, reader.resolve);
  } else if (reader.pdb != 0) {
    previous = reinterpret_cast<const model::Decode_buf_save0_tag*>(reader.pdb);
  }
  const model::Inst_tag& next = reader.I[at % kRingSize];

  // After a group redirected by the branch target address cache the caller's
  // id stays as it was, and so it does when the answer is given again.
  bool correct = a == next.iaddr;
  const bool keep_id = correct && previous != nullptr && previous->btac_redirect != 0;
  if constexpr (fetch_group::kLookupKept) fetch_group::lookup_keys[t].id_left = keep_id;
  if (correct && previous != nullptr && !keep_id) {
    const int g = p.insts_per_fetch_group;
    correct = !previous_group_left_path(*previous, fetch_group::word_slot(g, previous->fetch_addr), g - 1);
  }

  Translation& saved = last_translation[t];
  if (correct) saved = {next.iaddr_b, next.iaddr_c, next.iaddr_d, next.raddr_a, next.raddr_b, next.iipage_size};
  *ea = a;
  *iaddr_b = saved.iaddr_b;
  *iaddr_c = saved.iaddr_c;
  *iaddr_d = saved.iaddr_d;
  *raddr_a = saved.raddr_a;
  *raddr_b = saved.raddr_b;
  *page_class = saved.page_class;
  if (correct) {
    if (!keep_id) *id = next.id;
    return 0;
  }

  *id = 0;
  // The trace feed's hash of the instruction address, the saved high word
  // deciding a guarded address.
  const std::uint64_t address = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(saved.iaddr_d)) << 32) |
                                static_cast<std::uint32_t>(a);
  *raddr_a = feed::hash_address(p.hash_addresses_i, address, static_cast<std::uint64_t>(saved.iaddr_b),
                                p.identify_guarded_i, static_cast<std::uint32_t>(reader.guarded_mask_i))
                 .low;
  if (p.use_full_ra_i > 0 && saved.page_class >= 0 && saved.page_class <= 2)
    *raddr_a = static_cast<std::int32_t>(wg_real_addr(static_cast<std::uint32_t>(saved.raddr_a),
                                                      static_cast<int>(saved.page_class),
                                                      static_cast<std::uint32_t>(a)));
  return 1;
}

[[maybe_unused]] fetch_group::LookupKey key_of(const model::trace_read& reader, std::int64_t a) {
  return {0, 0, &reader, reader.dbuf.addr, a, reader.head_count, reader.resolve, reader.pdb, reader.guarded_mask_i};
}

[[maybe_unused]] bool same_key(const fetch_group::LookupKey& k, const fetch_group::LookupKey& now) {
  return k.head_count == now.head_count && k.fetch_addr == now.fetch_addr && k.resolve == now.resolve &&
         k.pdb == now.pdb && k.buffer == now.buffer && k.reader == now.reader && k.guarded_mask_i == now.guarded_mask_i;
}

}  // namespace

int get_ifetch_addresses(int t, std::int64_t* id, std::int64_t* ea, std::int64_t* iaddr_b, std::int64_t* iaddr_c,
                         std::int64_t* iaddr_d, std::int64_t* raddr_a, std::int64_t* raddr_b,
                         std::int64_t* page_class) {
  if constexpr (!fetch_group::kLookupKept) {
    return look_up(t, id, ea, iaddr_b, iaddr_c, iaddr_d, raddr_a, raddr_b, page_class);
  } else {
    const model::trace_read& reader = *driver::trace_readers[t];
    const std::int64_t a = fetch_group::current(reader).fetch_addr;
    fetch_group::LookupKey& key = fetch_group::lookup_keys[t];
    if (key.stale != 0 || !same_key(key, key_of(reader, a))) {
      // A new answer: kept, with its key, for the next look-up.
      const int path = look_up(t, id, ea, iaddr_b, iaddr_c, iaddr_d, raddr_a, raddr_b, page_class);
      kept[t] = {*id, *iaddr_b, *iaddr_c, *iaddr_d, *raddr_a, *raddr_b, *page_class, path, key.id_left == 0};
      key = key_of(reader, a);
      return path;
    }
    const Answer& k = kept[t];
#ifndef NDEBUG
    // The debug builds look up again: a write that was not reported shows here.
    std::int64_t fresh[8] = {k.id_set ? 0 : *id};
    const int fresh_path =
        look_up(t, &fresh[0], &fresh[1], &fresh[2], &fresh[3], &fresh[4], &fresh[5], &fresh[6], &fresh[7]);
    assert(fresh_path == k.path && (!k.id_set || fresh[0] == k.id) && fresh[2] == k.iaddr_b &&
           fresh[3] == k.iaddr_c && fresh[4] == k.iaddr_d && fresh[5] == k.raddr_a && fresh[6] == k.raddr_b &&
           fresh[7] == k.page_class);
#endif
    if (k.id_set) *id = k.id;
    *ea = a;
    *iaddr_b = k.iaddr_b;
    *iaddr_c = k.iaddr_c;
    *iaddr_d = k.iaddr_d;
    *raddr_a = k.raddr_a;
    *raddr_b = k.raddr_b;
    *page_class = k.page_class;
    return k.path;
  }
}

#if CORVANE_THREADS >= 4  // the builds that keep the answer
static_assert(fetch_group::kLookupKept);
fetch_group::LookupKey fetch_group::lookup_keys[driver::kReaderSlots];
#endif
