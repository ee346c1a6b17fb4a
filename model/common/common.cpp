/*
 * Writes the pipe-viewer records of operations and references: every function applies the same id
 * test, then builds the context id from the thread.
 */
#include "model/common/common.hpp"

#include "kernel/pipeview/pipeview.hpp"

namespace model {

namespace {

template <class Record>
bool in_viewer(const Record& op) {
  return kScrollPrints && op.id >= 1 && op.id <= kLastTracedId;
}
// Thread 1 gives 101, and 201 for a piece with a sub_id.
template <class Record>
std::int64_t context_id(const Record& op) {
  return op.trace + 100 + (op.sub_id != 0 ? 100 : 0);
}

}  // namespace

void detail::record_op_milestone(std::int64_t value, const inst& op) {
  if (in_viewer(op)) milestone(value, context_id(op), op.id + op.sub_id);
}
void detail::record_op_milestone(std::int64_t value, const ref& r) {
  if (in_viewer(r)) milestone(value, context_id(r), r.id + r.sub_id);
}

void op_destroy_end(const inst& op) {
  if (in_viewer(op)) destroy_end(0, context_id(op), op.id + op.sub_id);
}

// The 210 base keeps prefetches apart from pieces (200 + thread) for threads below 10.
void prefetch_milestone(std::int64_t value, const inst& op) {
  if (in_viewer(op)) milestone(value, op.trace + 210, op.id);
}
void prefetch_milestone(std::int64_t value, const ref& r) {
  if (in_viewer(r)) milestone(value, r.trace + 210, r.id);
}

}  // namespace model
