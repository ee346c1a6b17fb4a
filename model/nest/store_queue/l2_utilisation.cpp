// The L2 directory and cache-array use counts of a request in the L2
// directory's read stage, by command and by the code of the directory
// dispatch: 0 and 1 for the two read results it counts in full, 2 and above
// for a directory use only.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

// The count index of a command-3 request without a CIU queue.
inline constexpr int kStoreWithoutCiu = 9;

void update_L2_util_stat(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i >= nest::size_of(g->L2_dir_read)) {
    kernel::fail_body(15, here().value);
    return;
  }
  const Request_tag& r = g->L2_dir_read[d->i];
  if (r.cmd <= 0 || r.cmd > 7) nest::stop(" cmd %d id %d t %f \n", nest::w(r.cmd), nest::w(r.request_id), pass_time());
  auto& st = stat_of(*g);
  auto& dir = st.L2_dir_acc;
  auto& array = st.L2_cac_acc;
  const int k = r.cmd == 3 && r.ciu_queue == 0 ? kStoreWithoutCiu : static_cast<int>(r.cmd);
  if (d->c < 0) {
    kernel::fail_body(15, here().value);
    return;
  }
  if (d->c >= 2) {
    d->c = k;
    ++dir[0][k].count;
    return;
  }
  if (d->c == 0) {
    switch (r.cmd) {
      case 4:
        dir[0][4].count += 2;
        ++dir[1][4].count;
        ++array[1][4].count;
        if (r.cast_out == 1) ++array[0][4].count;
        break;
      case 5:
        ++dir[0][5].count;
        if (r.cast_out == 2) {
          if (d->n < 0 || d->n >= nest::size_of(g->L2_slice) || d->x < 0 ||
              d->x >= nest::size_of(g->L2_slice[0].rc)) {
            kernel::fail_body(15, here().value);
            return;
          }
          if (g->L2_slice[d->n].rc[d->x].cast_out == 1) ++array[0][5].count;
        } else {
          ++st.POWER_GPS[29].count;
          ++dir[1][5].count;
          ++array[1][5].count;
        }
        break;
      default: ++dir[0][k].count;
    }
    return;
  }
  switch (r.cmd) {
    case 4:
      ++dir[0][4].count;
      ++dir[1][4].count;
      break;
    case 5:
      ++st.POWER_GPS[28].count;
      ++dir[0][5].count;
      break;
    default:
      ++dir[0][k].count;
      ++dir[1][k].count;
      ++array[0][k].count;
  }
}

const bool defined = define_method<&update_L2_util_stat>(gm::update_L2_util_stat_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
