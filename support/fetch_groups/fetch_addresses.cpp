// The address and translation of a thread's fetch, for the fetch methods.
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/real_address.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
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

}  // namespace

int get_ifetch_addresses(int t, std::int64_t* id, std::int64_t* ea, std::int64_t* iaddr_b, std::int64_t* iaddr_c,
                         std::int64_t* iaddr_d, std::int64_t* raddr_a, std::int64_t* raddr_b,
                         std::int64_t* page_class) {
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
  // id stays as it was.
  bool correct = a == next.iaddr;
  const bool keep_id = correct && previous != nullptr && previous->btac_redirect != 0;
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
