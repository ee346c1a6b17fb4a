// Issue counts of special-register and system instructions for the power
// statistics, and the floating-point divide, square-root and estimate count of
// the cycle.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

// A thread entry counted for an instruction word: the word with `mask`
// applied equals `pattern`; `total` also counts it in the all-threads entry.
struct WordRule {
  int entry;
  std::uint32_t pattern;
  bool total;
};

// Moves to a special register (opcode 31, extended 467): the word without the
// source register and the last bit.
constexpr std::uint32_t kSprMoveMask = 0xFC1FFFFE;
constexpr WordRule kSprMoves[] = {
    {2, 0x7C19E3A6, false},   // SPR 921
    {3, 0x7C1AE3A6, false},   // SPR 922
    {4, 0x7C1A4BA6, true},    // SPR 314, HSRR0
    {5, 0x7C1B4BA6, false},   // SPR 315, HSRR1
    {6, 0x7C1CC3A6, false},   // SPR 796
    {7, 0x7C0043A6, false},   // SPR 256, VRSAVE
    {14, 0x7C11FBA6, false},  // SPR 1009
    {15, 0x7C0803A6, true},   // SPR 8, LR
    {16, 0x7C0903A6, true},   // SPR 9, CTR
    {17, 0x7C1A03A6, true},   // SPR 26, SRR0
};

// Opcode 19 forms by their extended opcode field.
constexpr std::uint32_t kOp19Mask = 0xFC0007FE;
constexpr WordRule kOp19Forms[] = {
    {11, 0x4C0000A4, false},  // extended opcode 82
    {12, 0x4C000024, false},  // 18, rfid
    {13, 0x4C000224, false},  // 274, hrfid
};

constexpr int kMoveFromSpr = 0;
constexpr int kMoveToSpr = 1;
constexpr int kAllThreadsEntry = 18;  // in row 0

void log_power_issue(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = stat_of(*c.self<mapper>());
  Count_tag* row = st.POWER_ISSUE_OPS[op.trace];
  const auto word = static_cast<std::uint32_t>(op.image);
  auto count_rules = [&](const auto& rules, std::uint32_t mask) {
    for (const WordRule& r : rules) {
      if ((word & mask) != r.pattern) continue;
      ++row[r.entry].count;
      if (r.total) ++st.POWER_ISSUE_OPS[0][kAllThreadsEntry].count;
    }
  };
  if (op.opcode == 31 && op.opcode_ext == 339) ++row[kMoveFromSpr].count;
  if (op.opcode == 31 && op.opcode_ext == 467) {
    ++row[kMoveToSpr].count;
    count_rules(kSprMoves, kSprMoveMask);
  }
  if (op.opcode == 19) count_rules(kOp19Forms, kOp19Mask);
  if (op.opcode == 17 && op.opcode_ext == 0) ++st.POWER_ISSUE_OPS[0][kAllThreadsEntry].count;
  const bool estimate = op.opcode_ext == 18 || op.opcode_ext == 22 || op.opcode_ext == 24 || op.opcode_ext == 26;
  if ((op.opcode == 63 || op.opcode == 59) && estimate) ++st.fpest_issue;
}

const bool defined = define_method<&log_power_issue>(methods::mapper::log_power_issue_inst);

}  // namespace
}  // namespace model
