// The correct-path fill of a fetch-group half from the thread's ring.
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/meta/structure_catalog.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/scroll_area/scroll_area.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/wrong_path.hpp"

using model::Inst_tag;

namespace {

// Which of a moved record's announcements go out: its scroll entry and
// viewer records, and its viewer milestone.
struct Announce {
  bool entries;
  bool milestone;
};

void announce(Inst_tag& r, Announce what, double time) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.scroll_pipe > 0 && what.entries) allocate_scroll_entry(r, time);
  if (driver::rearrange_mode == 0) return;
  if (driver::scroll_window > 0 && what.entries) create_java_scroll(&r);
  if (p.tolvane > 0 && what.milestone) milestone(1, r.trace + 100, r.id);
}

// Announces x, a record moved into the group, and moves the head past it and
// past the further members of its expansion, which stay in the ring.
void take(model::trace_read& reader, Inst_tag& x, double time) {
  const bool numbered = x.id != 0;
  announce(x, {numbered, numbered}, time);
  const std::int64_t next = next_first_member(reader, reader.head_count + 1);
  for (++reader.head_count; reader.head_count < next; ++reader.head_count)
    announce(reader.I[reader.head_count % kRingSize], {true, numbered}, time);
}

}  // namespace

int fill_decode_buffer(Inst_tag* f, model::trace_read* reader, int h, double time) {
  const int g = kernel::run_parameters.insts_per_fetch_group;
  model::Decode_buf_save0_tag& group = fetch_group::current(*reader);
  const int last = fetch_group::last_slot(group, h, g);

  group.branch_id = 0;
  int i = fetch_group::word_slot(g, f->iaddr);
  Inst_tag* x = f;
  int result = 0;
  for (;;) {
    Inst_tag& slot = group.inst[h + i];
    copy_ring_record(slot, *x);
    if (fetch_group::is_branch(slot)) group.branch_id = slot.id;
    take(*reader, *x, time);
    if (fetch_group::taken_branch(slot)) {
      result = i < last ? i + 1 : 0;
      break;
    }
    if (i >= last) break;
    ++i;
    x = &reader->I[reader->head_count % kRingSize];
  }

  reader->wg_index = reader->head_count;
  last_fetched_id = static_cast<std::uint32_t>(reader->I[(reader->head_count - 1) % kRingSize].id);
  reader->pdb = reinterpret_cast<std::int64_t>(&group);
  return result;
}
