// The byte maps of the L1.5 store queue: the bytes a placed store (and the
// stores the core merged into it) writes in its entry's block, the sector
// masks the directory stage reads from a store line's maps, the write-type
// statistics of a store write's sectors, and the older store port's byte-map
// word decoded into the gather directory.
#include <bit>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

inline constexpr int kMergedStores = static_cast<int>(std::extent_v<decltype(gps::add_stores)>);
// Debug bit of lsqa_nest_debug that prints each merged store marked.
inline constexpr std::int64_t kPrintMerged = 16;

// Marks bytes g .. h of a store in entry y's map, from g's offset in the block
// up to the block's end.
void mark_store(gps& g, gpsctrlx& d) {
  Byte_tag(&map)[kBlockBytes] = g.L1_5_store_q_map[d.y];
  d.e = d.g & kBlockMask;
  map[d.e].byte = 1;
  while (++d.g <= d.h && d.e < kBlockBytes - 1) map[++d.e].byte = 1;
}

void update_store_byte_map(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->y < 0 || d->y >= kStoreQueue) {
    kernel::fail_body(15, here().value);
    return;
  }
  mark_store(*g, *d);
  if (g->lsqa_nest == 0) return;
  for (d->a = 0; d->a < kMergedStores && g->add_stores[d->a].iid != 0; ++d->a) {
    const Add_stores_tag& merged = g->add_stores[d->a];
    d->b = merged.iid;
    d->g = merged.addrr;
    d->h = merged.addrr_end;
    if ((g->lsqa_nest_debug & kPrintMerged) != 0)
      std::fprintf(stderr, " store at NEST with merge id %d addr %8x addr_end %8x t %f ", nest::w(d->b),
                   nest::hex(d->g), nest::hex(d->h), pass_time());
    mark_store(*g, *d);
  }
  clear_in_line(g->add_stores);
}

void record_sector_byte_maps(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  Request_tag& line = g->car34[0];
  for (Ok_tag& sector : line.sector) sector.ok = 0;
  d->c = 0;
  for (int k; (k = visit_next_entry(*g, d->o, t)) >= 0;) {
    ++d->c;
    line.sector[sector_of(g->L1_5_store_q[k].addr)].ok = sector_mask(g->L1_5_store_q_map[k], 0);
    if (d->c > 4) nest::stop(" find >4 sectors in store_q id %d t %f ", nest::w(d->o), pass_time());
  }
  if (d->c == 0) nest::stop(" 2cant find store_q id %d t %f ", nest::w(d->o), pass_time());
}

// Four-thread build: the bytes a store write writes in one sector, by
// sector, 16-byte half and doubleword; column 2 counts every write, column h
// (0 or 1, the store read's step kind) the partial ones.
void record_write_types(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->y < 0 || d->y >= kRcMachines) {
    kernel::fail_body(15, here().value);
    return;
  }
  const auto mask = static_cast<std::uint32_t>(d->m);
  std::int64_t n = 0;
  for (int q = 0; q < 4; ++q) n += g->quartile[q].sum = std::popcount((mask >> (8 * q)) & 0xffu);
  if (n == 0) nest::stop(" store writes 0 bytes t %f ", pass_time());
  if (d->h > 1) nest::stop(" store read not 8 or 2 way ? t %f ", pass_time());
  if (d->h < 0) {
    kernel::fail_body(15, here().value);
    return;
  }
  auto& types = stat_of(*g).L1_5_write_type;
  const std::int64_t h = d->h;
  const bool one_sector = g->rc_L1_5[d->y].sector_count == 1;
  ++types[0][2].count;
  types[3][2].count += n;
  if (n != 32) ++types[0][h].count;
  for (int half = 0; half < 2; ++half) {
    const std::int64_t bytes = g->quartile[2 * half].sum + g->quartile[2 * half + 1].sum;
    if (bytes == 0) continue;
    ++types[1][2].count;
    if (bytes != 16) ++types[1][h].count;
  }
  for (const Sum_tag& doubleword : g->quartile) {
    if (doubleword.sum == 0) continue;
    ++types[2][2].count;
    if (one_sector) ++types[4][2].count;
    if (doubleword.sum == 8) continue;
    ++types[2][h].count;
    if (one_sector) ++types[4][h].count;
  }
  if (g->rc_L1_5[d->y].sector_count > 1) {
    types[4][2].count += 4;
    if (n != 32) types[4][h].count += 4;
  }
}

// One piece of the older store port's byte-map word: byte position (bits 0
// and 1), sector (bits 2 and 3) and an 8-bit mask from bit 4, a 16-bit one
// with bit 13 set; false for the wide form.
bool or_piece(Gather_dir_tag& entry, std::uint64_t piece) {
  const bool wide = ((piece >> 13) & 1) != 0;
  const std::uint64_t mask = (piece >> 4) & (wide ? 0xffffu : 0xffu);
  entry.sector[(piece >> 2) & 3].byte_map |= static_cast<std::int64_t>(mask << (8 * (piece & 3)));
  return !wide;
}

void load_sector_byte_map(Ctx c) {
  auto* g = c.self<gps>();
  const auto* d = c.data<gpsctrlx>();
  if (d->x < 0 || d->x >= nest::size_of(g->gather_dir) || d->y < 0 || d->y >= nest::size_of(g->gather_dir[0])) {
    kernel::fail_body(15, here().value);
    return;
  }
  Gather_dir_tag& entry = g->gather_dir[d->x][d->y];
  const auto word = static_cast<std::uint64_t>(core_of(*g).store_req.byte_map);
  if (or_piece(entry, word) && ((word >> 16) & 0xffff) != 0) or_piece(entry, (word >> 16) & 0xffff);
}

const bool defined = define_method<&update_store_byte_map>(gm::update_store_byte_map_gpsctrlx) &&
                     define_method<&record_sector_byte_maps>(gm::record_sector_byte_maps_gpsctrlx) &&
                     define_method<&record_write_types>(gm::record_write_types_gpsctrlx) &&
                     define_method<&load_sector_byte_map>(gm::load_sector_byte_map_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
