// Two operation tests of dispatch that no method of the model calls: whether
// an operation is a fixed-point compare, and the histogram of the immediates
// of add-immediate operations.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {
namespace {

using namespace kernel;

// Compare immediate (10, 11) and the register forms of primary opcode 31.
constexpr bool is_compare(std::int64_t opcode, std::int64_t extended) {
  if (opcode == 10 || opcode == 11) return true;
  return opcode == 31 && (extended == 0 || extended == 32 || extended == 64 || extended == 508);
}

bool check_if_compare(Ctx c) {
  const auto* op = c.data<inst>();
  return is_compare(op->opcode, op->opcode_ext);
}

// The histogram bucket of a nonzero signed immediate: -16 to -1 and 1 to 16
// one bucket each, then ranges; -1 for 0, which counts nowhere.
constexpr int immediate_bucket(std::int64_t v) {
  if (v == 0) return -1;
  if (v >= -16 && v <= -1) return static_cast<int>(v + 16);
  if (v >= 1 && v <= 16) return static_cast<int>(v + 15);
  if (v == 32) return 32;
  if (v >= 17 && v <= 31) return 33;
  if (v >= 33 && v <= 64) return 34;
  if (v >= 65 && v <= 128) return 35;
  if (v >= 129 && v <= 256) return 36;
  return v > 256 ? 40 : 41;
}

// Counts the signed 16-bit immediate of an addi in the thread's `hist_immi`
// row and of an addis in its `hist_immis` row.
bool test_zero_op(Ctx c) {
  const auto* op = c.data<inst>();
  constexpr std::int64_t kAddi = 14, kAddis = 15;
  if (op->opcode != kAddi && op->opcode != kAddis) return true;
  stat_& st = *deref<stat_>(c.self<mapper>()->stat_);
  auto& rows = op->opcode == kAddi ? st.hist_immi : st.hist_immis;
  if (op->trace < 0 || op->trace >= static_cast<std::int64_t>(std::size(rows))) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const int bucket = immediate_bucket(static_cast<std::int16_t>(op->image & 0xFFFF));
  if (bucket >= 0) ++rows[op->trace][bucket].count;
  return true;
}

static_assert(immediate_bucket(-16) == 0 && immediate_bucket(16) == 31 && immediate_bucket(-17) == 41);

const bool defined = define_method<&check_if_compare>(methods::mapper::check_if_compare_inst) &&
                     define_method<&test_zero_op>(methods::mapper::test_zero_op_inst);

}  // namespace
}  // namespace model::operands
