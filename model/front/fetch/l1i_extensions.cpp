// Extensions of a group just fetched into the next sector of its line: the
// misaligned fetch (a group starting in the upper half of a sector takes the
// lower half of the next one) and the double fetch of two sectors, which no
// agent of the running model calls.
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int64_t kMisaligned = 3;  // duble
constexpr std::int64_t kDouble = 1;

bool in_last_sector(std::int64_t addr) { return ((addr >> 5) & 3) == 3; }

// The address of the next group after an extended one.
void move_next_fetch(ifetch_unit& ifu, std::int64_t addr) {
  Group& next = *group(ifu.ifetch_decode_buf);
  next.fetch_addr = addr;
  next.target_addr = next_sector_address(addr, ifu.zero);
}

void test_misalligned_fetch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  Group& g = *group(ifu.istage_decode_buf);
  g.duble = 0;
  const std::int64_t a = g.fetch_addr;
  if (g.fetch_time != now() || in_last_sector(a) || a % 32 == 0 || (a & 16) == 0) return;
  const std::int64_t next_valid = deref<L1Icache>(ifu.icache)->dir[r.a][r.x].sector[r.ics + 1].valid;
  if (next_valid != 0 && next_valid != 1) return kernel::fail_body(15, __LINE__);
  if (next_valid == 0) return;
  g.duble = kMisaligned;
  if (g.quartets_used == 1) {
    g.quartets_used = 2;
    ++ifu.quartets_in_use;
  }
  r.z = g.target_addr;
  g.target_addr = (a & ~std::int64_t{31}) + 48 + 4 * ((ifu.zero >> 2) & 7);
  move_next_fetch(ifu, g.target_addr);
}

void test_double_fetch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  Group& g = *group(ifu.istage_decode_buf);
  g.duble = 0;
  if (g.fetch_time != now() || in_last_sector(g.fetch_addr)) return;
  g.duble = kDouble;
  g.quartets_used += 2;
  ifu.ifu_clb[ring_index(now() + deref<br_unit>(ifu.bru)->ifu_fetch, kClbRing)].ifu += 2;
  g.target_addr = ((g.fetch_addr >> 5) + 2) * 32 + 4 * ((ifu.zero >> 2) & 7);
  move_next_fetch(ifu, g.target_addr);
}

const bool defined = define_method<&test_misalligned_fetch>(methods::ifetch_unit::test_misalligned_fetch_ref) &&
                     define_method<&test_double_fetch>(methods::ifetch_unit::test_double_fetch_ref);

}  // namespace
}  // namespace model
