/*
 * Reports one fetch group to the pipeline viewer by walking the reader's ring. visit sends an
 * instruction with its internal operations and returns where the next one starts; write_java_fetch
 * repeats this to the end of the group.
 */
#include "support/analysis/write_java_fetch.hpp"

#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/meta/ring.hpp"

namespace {

constexpr int kRingSize = ring::kSlots;
constexpr int kContextBase = 100;

int next(int position) { return (position + 1) % kRingSize; }

void send(const model::Inst_tag& inst) {
  if (inst.id != 0) milestone(1, inst.trace + kContextBase, inst.id);
}

// Sends the instruction at `position` and its internal operations; returns the
// position of the next first member.
int visit(const model::trace_read& reader, int position) {
  send(reader.I[position]);
  int at = next(position);
  // The step limit ends the walk after one turn of the ring, even if no first member is found.
  for (int steps = 1; steps < kRingSize && reader.I[at].expand_seq != 1; ++steps, at = next(at)) send(reader.I[at]);
  return at;
}

bool taken_branch(const model::Inst_tag& inst) { return inst.br_type > 1 && inst.actually_taken != 0; }

}  // namespace

int write_java_fetch(const model::Inst_tag& record, int index, const model::trace_read& reader) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.tolvane <= 0) return 1;
  const int group = p.insts_per_fetch_group;
  int position = ((index % kRingSize) + kRingSize) % kRingSize;
  const model::Inst_tag* current = &record;
  int following = visit(reader, position);
  // The mask needs a power-of-two group size. With 8 and address 0x1014, place starts at 0x405 & 7
  // = 5, so two more instructions follow.
  for (std::int64_t place = (group - 1) & (record.iaddr / 4); place < group - 1 && !taken_branch(*current); ++place) {
    position = following;
    current = &reader.I[position];
    following = visit(reader, position);
  }
  return 1;
}
