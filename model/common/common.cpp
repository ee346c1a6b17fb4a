#include "model/common/common.hpp"

#include "kernel/pipeview/pipeview.hpp"

namespace model {

void op_milestone(std::int64_t value, const inst& op) {
  constexpr std::int64_t kLastOpId = 799999999;
  if (!kScrollPrints || op.id < 1 || op.id > kLastOpId) return;
  milestone(value, op.trace + 100 + (op.sub_id != 0 ? 100 : 0), op.id + op.sub_id);
}

}  // namespace model
