// Debug views that no agent of the model calls: one line on standard error
// about the fetch group in the I-stage, one that hit in the L1I and one sent
// to the nest.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::Group;

// "%d" and "%8x" print the low 32 bits.
int d32(std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }
unsigned x32(std::int64_t v) { return static_cast<std::uint32_t>(v); }

// The wg column prints dummy3 as the caller left it.
bool show_fet(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const Group* g = fetch::group(u->istage_decode_buf);
  if (g == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  d->dummy = g->fetch_count;
  d->dummy1 = g->r_fetch_addr_a;
  d->dummy2 = g->r_fetch_addr_b;
  d->dummy4 = g->stager_valid_time;
  d->x = u->trace_if;
  std::fprintf(stderr, " fetch %d trace %d ra %8x ra1 %8x wg %d stagt %8d  time %f \n", d32(d->dummy), d32(d->x),
               x32(d->dummy1), x32(d->dummy2), d32(d->dummy3), d32(d->dummy4), pass_time());
  return true;
}

// The reference's buffer copied into x, y, z and abcd, then printed after the
// label's format.
bool print_referenced_group(Ctx c, const char* format) {
  auto* u = c.self<ifetch_unit>();
  auto* r = c.data<ref>();
  if (r->buf_index < 0 || r->buf_index >= kDecodeBufs) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Group& g = u->decode_buf[r->buf_index];
  r->x = g.fetch_count;
  r->y = g.r_fetch_addr_a;
  r->z = g.r_fetch_addr_b;
  r->abcd = g.stager_valid_time;
  std::fprintf(stderr, format, d32(r->x), x32(r->y), x32(r->z), d32(r->wg), d32(r->abcd), pass_time());
  return true;
}

bool show_fet_hit(Ctx c) {
  std::fprintf(stderr, " assoc slot %d hit ", d32(c.data<ref>()->y));
  return kernel::invoke<&print_referenced_group>(c.object, " hit %d ra %8x ra1 %8x wg %d stagt %8d  time %f \n");
}

bool show_fet_gps(Ctx c) {
  return kernel::invoke<&print_referenced_group>(c.object, " gps %d ra %8x ra1 %8x wg %d stagt %8d  time %f \n");
}

const bool defined = define_method<&show_fet>(methods::ifetch_unit::show_fet_ctrl) &&
                     define_method<&show_fet_hit>(methods::ifetch_unit::show_fet_hit_ref) &&
                     define_method<&show_fet_gps>(methods::ifetch_unit::show_fet_gps_ref);

}  // namespace
}  // namespace model
