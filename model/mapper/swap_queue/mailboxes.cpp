// The swap mailboxes: a source that asks for a swap at dispatch takes the
// lowest free one, and the op's mailboxes can be freed all at once.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace swap_queue;
namespace mm = methods::mapper;

constexpr std::int64_t kSourceRecords = std::extent_v<decltype(inst::read)>;

// Gives source record `j` of the op the lowest free mailbox, pending.
void get_swapbox(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  if (op->j < 0 || op->j >= kSourceRecords) {
    fail_unhandled();
    return;
  }
  for (Swap_mailbox_tag& box : m.swap_mailbox) {
    if (box.iid != 0) continue;
    box = {op->id, op->trace, kPending, 0};
    ptr_assign(&op->read[op->j].swap_box, header_of(op), &box, header_of(&m));
    return;
  }
  std::fprintf(stderr, " ran out of swap mailboxes time %f \n", pass_time());
  java_exit(pass_time());
}

// Frees every mailbox of the op's sources that still belongs to the op.
void flush_swapbox(Ctx c) {
  inst* op = c.data<inst>();
  for (Inst_read_tag& source : op->read) {
    if (auto* box = deref<Swap_mailbox_tag>(source.swap_box); owned_by(box, *op)) box->iid = 0;
  }
}

const bool defined = define_method<&get_swapbox>(mm::get_swapbox_inst) &&
                     define_method<&flush_swapbox>(mm::flush_swapbox_inst);

}  // namespace
}  // namespace model
