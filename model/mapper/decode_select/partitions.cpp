// The partition selection of the decode side: per thread group two
// partitions with decode counts and a selection history. No agent of the
// model runs these methods.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

// The partition of group trx with fewer decode selections (on a tie the one
// not chosen last) is chosen; x := it.
Task<> decode_lpar_select(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  if (map->trx < 0 || map->trx > 1) co_await fail(15, here());
  Partition_select_tag& p = map->partition_select[map->trx];
  d->dummy = map->trx;
  d->dummy2 = p.decode[0].cnt;
  d->dummy3 = p.decode[1].cnt;
  d->abcd = p.decode_select_time;
  if (d->dummy2 < d->dummy3) {
    d->x = 0;
    d->dummy4 = d->dummy3 - d->dummy2;
  } else if (d->dummy2 > d->dummy3) {
    d->x = 1;
    d->dummy4 = d->dummy2 - d->dummy3;
  } else {
    d->x = p.last_lpar_select == 0 ? 1 : 0;
    d->dummy4 = 0;
  }
  p.decode[d->x].cnt += 1;
  p.decode[1 - d->x].consec = 0;
  p.last_lpar_select = d->x;
  co_await call(methods::mapper::update_lpar_vector_ctrl, c.object);
}

// Shifts the choice x into group trx's selection history.
void update_lpar_vector(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  if (map->trx < 0 || map->trx > 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  Partition_select_tag& p = map->partition_select[map->trx];
  std::uint64_t bits = 0;
  switch (d->x) {
    case 1:
      bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::int32_t{INT32_MIN}));  // bits 31 to 63
      p.decode[0].consec = 0;
      break;
    case 0:
      p.decode[1].consec = 0;
      break;
    default:
      kernel::fail_body(15, 63720);
      return;
  }
  d->dummy4 = p.vector;
  d->dummy3 = static_cast<std::int64_t>(bits);
  p.vector = static_cast<std::int64_t>((static_cast<std::uint64_t>(p.vector) >> 1) | bits);
  d->dummy2 = p.vector;
}

// Whether the chosen partition (count dummy3) may take dummy1 more decodes
// against the other one (count dummy2): it may run at most 511 ahead; a
// refused amount is cut in dummy1.
bool check_partition_cnt(Ctx c) {
  auto* d = c.data<ctrl>();
  const auto add = static_cast<std::uint64_t>(d->dummy1);
  const auto other = static_cast<std::uint64_t>(d->dummy2);
  const auto chosen = static_cast<std::uint64_t>(d->dummy3);
  if (other >= add + chosen || (add + chosen) - other <= 512) return true;
  d->dummy1 = static_cast<std::int64_t>(512 - other);
  return false;
}

// Records the partition id of thread dummy in group dummy2's list of up to
// two ids (dummy4 of them so far).
void add_partition_num(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  const auto* st = deref<stat_>(map->stat_);
  if (d->dummy < 0 || d->dummy > 7 || d->dummy2 < 0 || d->dummy2 > 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  Part_iid_tag* list = map->partition_decode_member[d->dummy2];
  d->dummy3 = st->decoder[d->dummy].part_iid;
  if (d->dummy4 == 0) {
    list[0].part_iid = d->dummy3;
    d->dummy4 = 1;
  } else if (d->dummy4 > 0 && d->dummy3 != list[d->dummy4 - 1].part_iid) {
    if (d->dummy4 >= 2) {
      std::fprintf(stderr, " exceed partition number %d t %f \n", static_cast<int>(d->dummy4), pass_time());
      java_exit(pass_time());
    }
    list[d->dummy4].part_iid = d->dummy3;
    d->dummy4 += 1;
  }
}

const bool defined = define_method<&decode_lpar_select>(methods::mapper::decode_lpar_select_ctrl) &&
                     define_method<&update_lpar_vector>(methods::mapper::update_lpar_vector_ctrl) &&
                     define_method<&check_partition_cnt>(methods::mapper::check_partition_cnt_ctrl) &&
                     define_method<&add_partition_num>(methods::mapper::add_partition_num_ctrl);

}  // namespace
}  // namespace model
