/*
 * Steps a reference to the following 128-byte line and looks up its current line in the L1
 * directory.
 */
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/imiss/requests.hpp"

namespace model::imiss {

NextLine next_line(const ref& r) {
  const std::int64_t n = fetch::l1i_real_tag_of(r.r_addr_a) + 1;
  return {n * 128, (((r.addr >> 7) & 0x1ffffff) + 1) * 128, ((n >> 5) & 0xfffff) == ((r.r_addr_a >> 12) & 0xfffff)};
}

bool line_present(const L1Icache& ic, const ref& r) {
  return fetch::way_holding(ic.dir[fetch::l1i_set_of(r.addr)], fetch::real_line(r)) != fetch::kNoWay;
}

}  // namespace model::imiss
