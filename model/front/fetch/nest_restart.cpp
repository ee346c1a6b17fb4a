// The restart after a nest wait: once the group that missed in the L1I has
// its instructions, its miss latency is recorded and sequential fetch
// restarts right after it.
#include <algorithm>

#include "kernel/method.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::uint64_t kLastMissBucket = 400;
constexpr std::int64_t kAllSources = 9;
constexpr std::int64_t kAfterNestWait = 2;  // why_fetch

void restart_gps_wait(Ctx c) {
  Unit u(c.object);
  if (group(u.ifu->gps_decode_buf) == nullptr) return kernel::fail_body(15, __LINE__);
  Group& g = *group(u.ifu->gps_decode_buf);
  if (g.wg == 0) {
    const std::int64_t d = now() - u.ifu->imiss_start_time;
    ++u.st->IFETCH_MISS_WAIT[std::min(static_cast<std::uint64_t>(d), kLastMissBucket)].count;
    if (g.i_data_src >= 2 && g.i_data_src <= 5) {
      ++u.st->total_if_miss[g.i_data_src].count;
      u.st->total_if_miss_w_time[g.i_data_src].count += d;
    } else if (g.i_data_src != 0 && g.i_data_src != 1) {
      return kernel::fail_body(15, __LINE__);
    }
    ++u.st->total_if_miss[kAllSources].count;
    u.st->total_if_miss_w_time[kAllSources].count += d;
  }
  restart_behind(*u.ifu, *u.tr, g, kAfterNestWait);
}

const bool defined = define_method<&restart_gps_wait>(methods::ifetch_unit::restart_gps_wait_ctrl);

}  // namespace
}  // namespace model
