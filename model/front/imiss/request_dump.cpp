// The hang watchdog's dump of a unit's request table and of the nest's tags.
#include <unistd.h>

#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

// Narrows to the int that %d reads, so a cycle count beyond 32 bits prints without its upper part.
int w(std::int64_t v) { return static_cast<int>(v); }

// Only reads the model's state, so a dump leaves requests and tags as they were.
void look_at_gps_req(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  const gps& nest = *deref<gps>(ifu.newgps);
  std::fprintf(stderr, " gps reqs - trace %d t %f \n", w(ifu.trace_if), pass_time());
  // Scans the same entries as check_ifu_cg and prints released ones too; a row with val 0 shows
  // what its last request left behind.
  for (std::int64_t k = 0; k < imiss::kCoveringEntries; ++k) {
    const Gps_req_tag& e = ifu.gps_req[k];
    std::fprintf(stderr, " req %d val %d used %d raddra %8x raddrb %8x ", w(k), w(e.valid), w(e.used),
                 static_cast<unsigned>(e.r_addr_aa), static_cast<unsigned>(e.r_addr_bb));
    std::fprintf(stderr, " effa %8x ask %8d sec0 %d sec1 %d ", static_cast<unsigned>(e.eff_addr), w(e.ask_t),
                 w(e.sector[0].status), w(e.sector[1].status));
    std::fprintf(stderr, "sec2 %d sec3 %d ", w(e.sector[2].status), w(e.sector[3].status));
    std::fprintf(stderr, "ftid %d gps %d tch %d dem %d itag %d \n", w(e.req_iid), w(e.gps_iid), w(e.touch),
                 w(e.demandx), w(e.itag));
  }
  std::fprintf(stderr, " gps itags - trace %d t %f \n", w(ifu.trace_if), pass_time());
  for (std::int64_t k = 0; k < fetch::kNestTags; ++k) {  // the build's tags only
    // The itag of a request row above is the num of its row here: itag 3 points to num 3. A canc
    // of 1 there makes check_ifu_cg release the request.
    const Ifetch_itag_tag& g = nest.ifetch_itag[k];
    std::fprintf(stderr, " num %d used %d canc %d sectors %d ready %d ", w(k), w(g.used), w(g.cancelled),
                 w(g.sectors), w(g.ready_t));
    std::fprintf(stderr, " dem %d ftid %d b_to_b %d trace %d \n", w(g.demandx), w(g.req_iid), w(g.b_to_b),
                 w(g.thread_id));
  }
  // The order matters: fflush hands the buffered text to the descriptor, and fsync can push out
  // only what has already arrived there.
  std::fflush(stderr);
  fsync(STDERR_FILENO);
  std::fflush(stdout);
  fsync(STDOUT_FILENO);
}

const bool defined = define_method<&look_at_gps_req>(methods::ifetch_unit::look_at_gps_req_ctrl);

}  // namespace
}  // namespace model
