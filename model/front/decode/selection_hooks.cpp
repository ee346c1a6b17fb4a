// The hooks through which the master decoder's selection reads and clears the
// state of a thread's next decode buffer.
#include "kernel/method.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// 1 when the thread has something to decode this cycle.
bool check_decode(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  switch (u->decode_state) {
    case 1:
    case 2:
      return true;
    case 0: {
      const std::int64_t valid = current_buffer(*u).valid_time;
      return valid != 0 && valid <= static_cast<std::int64_t>(cycle());
    }
    default:
      kernel::fail_body(15, here().value);
      return false;
  }
}

// 0 when the thread decoded in this cycle.
bool check_decodes(Ctx c) { return c.self<ifetch_unit>()->decodes_this_cycle == 0; }

}  // namespace

bool detect_flush_state(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const Decode_buf_save0_tag& b = current_buffer(*u);
  d->dummy1 = b.flush_type;
  d->dummy2 = b.inst[start_slot(b)].id;
  d->x = b.lmq_number;
  d->y = b.valid_time;
  return true;
}

namespace {

bool undo_flush_state(Ctx c) {
  current_buffer(*c.self<ifetch_unit>()).flush_type = 0;
  return true;
}

const bool defined = define_method<&check_decode>(methods::ifetch_unit::check_decode_ctrl) &&
                     define_method<&check_decodes>(methods::ifetch_unit::check_decodes_ctrl) &&
                     define_method<&detect_flush_state>(methods::ifetch_unit::detect_flush_state_ctrl) &&
                     define_method<&undo_flush_state>(methods::ifetch_unit::undo_flush_state_ctrl);

}  // namespace
}  // namespace model
