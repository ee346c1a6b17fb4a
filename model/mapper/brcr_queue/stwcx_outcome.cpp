// Whether the store-conditional a completing branch tests passed or failed,
// judged from the branch's form and outcome: 1 passed (CR0 EQ set), 0 failed,
// 2 the branch's form does not tell, 3 no source comes from a store-conditional.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

constexpr std::int64_t kFailed = 0, kPassed = 1, kUntold = 2, kNoStwcx = 3;
constexpr std::int64_t kCrResult = 5;  // raw_reg of a condition-register result
constexpr std::int64_t kEqBit = 2;     // BI of CR0's EQ bit
constexpr std::int64_t kIgnoreCondition = 16, kConditionForm = 12;
constexpr std::int64_t kIfSet = 12, kIfClear = 4;

// The rename entry of the first source written by a store-conditional; null
// when the sources end first.
const Rename_entry_tag* stwcx_source(const inst& op) {
  for (const Inst_read_tag& r : op.read) {
    if (r.rename.addr == nullptr) return nullptr;
    const auto* e = static_cast<const Rename_entry_tag*>(r.rename.addr);
    if (e->raw_reg == kCrResult && e->stwcx != 0) return e;
  }
  return nullptr;
}

void report(const char* line, const inst& op) {
  std::fprintf(stderr, line, static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<unsigned>(op.image),
               static_cast<int>(op.br_type), static_cast<unsigned>(op.a), static_cast<unsigned>(op.b),
               static_cast<int>(op.c), static_cast<int>(op.actually_taken), pass_time());
}
constexpr const char* kWrongBit =
    " wrong bit? id %d tr %d image %8x type %d bo %8x bl %8x stwcx id %d taken %d t %f \n";
constexpr const char* kWrongBo =
    " wrong bo? id %d tr %d image %8x type %d  bo %8x bl %8x stwcx id %d taken %d t %f \n";

std::int64_t stwcx_pass_fail(Ctx c) {
  auto& op = *c.data<inst>();
  const Rename_entry_tag* e = stwcx_source(op);
  if (e == nullptr) return kNoStwcx;
  op.a = (op.image >> 21) & 31;
  op.b = (op.image >> 16) & 31;
  op.c = e->stwcx;
  if (op.b != kEqBit) {
    report(kWrongBit, op);
    return kUntold;
  }
  const std::int64_t bo = op.a;
  if ((bo & kIgnoreCondition) == 0) {
    if ((bo & kConditionForm) == kIfSet) return op.actually_taken != 0 ? kPassed : kFailed;
    if ((bo & kConditionForm) == kIfClear) return op.actually_taken == 0 ? kPassed : kFailed;
  }
  // The condition ignored, or the count register decremented (BO & 12 of 0
  // or 8): the outcome does not tell.
  report(kWrongBo, op);
  return kUntold;
}

const bool defined = define_method<&stwcx_pass_fail>(methods::mapper::stwcx_pass_fail_inst);

}  // namespace
}  // namespace model
