// The wrong-path fill of a fetch-group half.
#include "kernel/parms/run_parameters.hpp"
#include "model/meta/ring_record_runs.hpp"
#include "model/meta/structure_catalog.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/filler.hpp"
#include "support/wrong_path/wrong_path.hpp"

using model::Inst_tag;

namespace {

// Outcomes of the address match, counted in fetch_wg[thread][outcome].
enum MatchOutcome : int { kNoMatch = 0, kMatchAtCounter = 1, kMatchElsewhere = 2 };
constexpr int kLatestOutcome = 3;  // fetch_wg[thread][3] holds the latest outcome

std::int32_t window_slot(std::int32_t counter) { return counter % kRingSize; }

// Looks for `target` in the window: at the counter's slot, or else at the
// first slot holding it, to which the counter then moves (forward only).
int match_address(const model::trace_read& reader, std::int32_t& counter, std::int64_t target) {
  const std::int32_t s = window_slot(counter);
  if (reader.Iw[s].iaddr == target) return kMatchAtCounter;
  for (std::int32_t j = 0; j < kRingSize; ++j) {
    if (reader.Iw[j].iaddr != target) continue;
    counter = counter - s + j + (j < s ? kRingSize : 0);
    return kMatchElsewhere;
  }
  return kNoMatch;
}

// Numbers the window records from the counter's slot on that are not first
// members, stepping the counter over them.
void step_over_members(model::trace_read& reader, std::int32_t& counter) {
  for (Inst_tag* r = &reader.Iw[window_slot(counter)]; !fetch_group::first_member(*r);
       r = &reader.Iw[window_slot(counter)])
    r->id = counter++;
}

void fresh_filler(Inst_tag& slot, std::int64_t thread, std::int32_t& counter) {
  wrong_path::put_filler(slot, thread);
  slot.id = counter++;
}

// The filler mode's half: `count` filler records from `first` on, numbered
// from the counter on, stamped, at consecutive word addresses from `address`.
// The records are cleared in one run, then named in a loop of their own with
// the counter in a local: the fields put_filler would write after its clear.
void put_fillers(Inst_tag* first, int count, const wrong_path::ThreadStamp& stamp, std::int32_t& counter,
                 std::int64_t address) {
  if (count <= 0) return;
  clear_ring_records(first, static_cast<std::size_t>(count));
  std::int32_t id = counter;
  for (Inst_tag* slot = first; slot < first + count; ++slot, address += 4) {
    wrong_path::name_empty_fields(*slot, stamp.trace);
    slot->id = id++;
    wrong_path::stamp(*slot, stamp);
    slot->iaddr = address;
  }
  counter = id;
}

// The next first member of the ring from wg_index on, numbered as a
// wrong-path record; filler while wg_index has not passed the ring's size.
void copy_trace_ahead(model::trace_read& reader, Inst_tag& slot, std::int32_t& counter) {
  if (reader.wg_index <= kRingSize) {
    fresh_filler(slot, reader.trace_number, counter);
    return;
  }
  std::int64_t x = reader.wg_index;
  while (!fetch_group::first_member(reader.I[x % kRingSize])) ++x;
  const Inst_tag& ahead = reader.I[x % kRingSize];
  copy_ring_record(slot, ahead);
  slot.id = driver::kFirstWrongPathId + x;
  slot.val1 = static_cast<std::uint64_t>(ahead.id) >= last_fetched_id ? 9 : 0;
  reader.wg_index = x + 1;
  counter = static_cast<std::int32_t>(driver::kFirstWrongPathId + x + 1);
}

// The next first member of the window from the counter's slot on, numbered as
// it is copied; the members passed on either side are numbered too. Returns
// whether copying may go on: in the matched-window mode not after a taken
// branch that stands alone.
bool copy_from_window(model::trace_read& reader, Inst_tag& slot, std::int32_t& counter, std::int32_t mode) {
  step_over_members(reader, counter);
  Inst_tag& saved = reader.Iw[window_slot(counter)];
  const bool goes_on = mode != kWrongPathMatchedWindow || !fetch_group::taken_branch(saved) ||
                       saved.expand_type != 0 || saved.expand_max != 1;
  saved.id = counter++;
  copy_ring_record(slot, saved);
  step_over_members(reader, counter);
  return goes_on;
}

// The copying modes' half, slots p to last: copies of the trace ahead or of
// the window (which may first look for the half's address), or filler where
// there is nothing to copy. Out of line: the runs take the filler mode, whose
// code then spans fewer lines.
[[gnu::noinline]] void copy_half(model::trace_read& reader, model::Decode_buf_save0_tag& group, int p, int h,
                                 int last, const wrong_path::ThreadStamp& stamp, std::int32_t& counter,
                                 std::int64_t block) {
  const kernel::RunParameters& params = kernel::run_parameters;
  const std::int32_t mode = params.send_wg_inst;
  const std::int64_t tn = reader.trace_number;
  const bool windowed = mode == kWrongPathWindow || mode == kWrongPathMatchedWindow;
  int outcome = kNoMatch;
  if (windowed && reader.wg_use != 0 && params.match_wg_addr > 0) {
    outcome = match_address(reader, counter, block + 4 * (h + p));
    model::Count_tag* counts = driver::stat_object->fetch_wg[tn];
    ++counts[outcome].count;
    counts[kLatestOutcome].count = outcome;
  }

  bool copying = mode != kWrongPathMatchedWindow || outcome != kNoMatch;
  for (int i = p; i <= last; ++i) {
    Inst_tag& slot = group.inst[h + i];
    if (mode == kWrongPathTraceAhead) {
      copy_trace_ahead(reader, slot, counter);
    } else if (windowed) {
      if (copying && reader.wg_use != 0)
        copying = copy_from_window(reader, slot, counter, mode);
      else
        fresh_filler(slot, tn, counter);
    }
    wrong_path::stamp(slot, stamp);
    slot.iaddr = block + 4 * (h + i);
  }
}

}  // namespace

int fill_with_crap(model::trace_read* reader, int p, int h, double) {
  const kernel::RunParameters& params = kernel::run_parameters;
  const int g = params.insts_per_fetch_group;
  const std::int64_t tn = reader->trace_number;
  model::Decode_buf_save0_tag& group = fetch_group::current(*reader);
  const std::int64_t block = static_cast<std::uint32_t>(group.fetch_addr) & ~std::uint32_t{0x1F};
  std::int32_t& counter = driver::wrong_guess_marker[tn];
  const int last = fetch_group::last_slot(group, h, g);

  if (counter > kLastWrongPathId) counter = driver::kFirstWrongPathId;

  const wrong_path::ThreadStamp stamp = wrong_path::thread_stamp(tn);
  if (params.send_wg_inst == kWrongPathFiller)
    put_fillers(&group.inst[h + p], last - p + 1, stamp, counter, block + 4 * (h + p));
  else
    copy_half(*reader, group, p, h, last, stamp, counter, block);

  // The slots behind the half, up to the end of its 8-slot block, carry the
  // next wrong-path id.
  if (last <= 6)
    for (int i = h + last + 1; i <= h + 7; ++i) group.inst[i].id = counter;
  return 1;
}
