// The fetch unit's BTAC candidate table, a query that nothing calls: a
// predicted-taken branch finds its candidate by its fetch address (or replaces
// the oldest one) and counts how often its target repeats, up to 3; the
// answer is true once it has repeated more than twice.
#include "kernel/method.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using branch::now;

constexpr std::int64_t kKeyMask = 0xfffff;  // bits 2 to 21 of the fetch address
constexpr std::int64_t kMostRepeats = 3, kTrusted = 2;

std::int64_t key(std::int64_t address) { return (address >> 2) & kKeyMask; }

bool candidate_buffer(Ctx c) {
  auto& table = c.self<ifetch_unit>()->cand[0];
  const auto& b = *c.data<inst>();
  if (b.my_BIQ.guess_taken != 1) return false;
  Cand_tag* hit = nullptr;
  Cand_tag* oldest = &table[0];
  for (Cand_tag& e : table) {
    if (key(e.ifar_address) == key(b.my_BIQ.ifar_address)) {
      hit = &e;
      break;
    }
    if (e.set_t < oldest->set_t) oldest = &e;
  }
  if (hit == nullptr) {
    *oldest = {b.my_BIQ.ifar_address, b.target_addr, b.id, now(), 0, 1};
    return false;
  }
  if (hit->trgt_address == b.target_addr) {
    if (hit->ctr < kMostRepeats) ++hit->ctr;
  } else {
    hit->trgt_address = b.target_addr;
    hit->ctr = 1;
  }
  hit->iid = b.id;
  hit->set_t = now();
  return hit->ctr > kTrusted;
}

const bool defined = define_method<&candidate_buffer>(methods::ifetch_unit::candidate_buffer_inst);

}  // namespace
}  // namespace model
