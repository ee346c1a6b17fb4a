// An early guess of a load's or store's data ERAT index from its base value
// and displacement, counted by outcome; the model never starts it.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "support/threads/model_functions.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// The sign-extended displacement field of the instruction word.
std::int64_t displacement(const inst& op) {
  std::int64_t field = op.image & 0xFFFF;
  if (op.opcode == 58 || op.opcode == 62) field &= ~std::int64_t{3};    // DS form
  if (op.opcode == 56) field &= ~std::int64_t{0xF};                     // DQ form
  return field >= 0x8000 ? field - 0x10000 : field;
}

void test_erat_guess(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  auto& guess = d.st->erat_guess;
  op.guess_erat_wrong = 0;
  const std::int64_t ra = (op.image >> 16) & 0x1F;
  if (op.expand_seq >= 2) {
    ++guess[5].count;
  } else if (op.opcode == 31 && (op.opcode_ext == 597 || op.opcode_ext == 629)) {
    ++guess[0].count;
  } else if (ra == 0) {
    ++guess[1].count;
  } else if (op.opcode == 31) {
    ++guess[2].count;
  } else if (op.xaddr_a == 0) {
    ++guess[14].count;
  } else {
    const std::int64_t disp = displacement(op);
    const bool negative = disp < 0;
    int c32 = 0, c48 = 0, c16 = 0;
    get_carrys(static_cast<std::uint32_t>(op.xaddr_a), static_cast<std::uint32_t>(op.xaddr_d),
               static_cast<std::uint32_t>(disp & 0xFFFF), 0, negative ? 1 : 0, &c32, &c48, &c16);
    const bool agree = c48 == c16;
    if (negative && c32 == 1 && agree) {
      ++guess[18].count;
    } else if (negative) {
      ++guess[17].count;
      std::fprintf(stderr, " sign id ERAT WRONG %d c %d v %d t %f \n", w(op.id), c32, c48, pass_time());
      op.guess_erat_wrong = 1;
    } else if (c32 == 0 && agree) {
      ++guess[16].count;
    } else {
      ++guess[15].count;
      std::fprintf(stderr, " id ERAT WRONG %d t %f \n", w(op.id), pass_time());
      op.guess_erat_wrong = 1;
    }
  }
}

const bool defined = define_method<&test_erat_guess>(methods::mapper::test_erat_guess_inst);

}  // namespace
}  // namespace model
