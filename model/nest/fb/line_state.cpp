// The hand-over of a line's state from the L2 machine that served a request
// to the request's L1.5 read/claim machine, two cycles after its beats
// start; and its twin that hands over only a signal time.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kPassDelay = 2;

// `g` := the L1.5 machine of request `o`; stops the run with `message` when
// none serves it.
Task<> find_machine_of_request(Ctx c, const char* message) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.g = machine_with_id(g.rc_L1_5, d.o);
  if (d.g < 0) {
    std::fprintf(stderr, message, w(d.o), pass_time());
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
    stop();
  }
}

Task<> pass_line_state(Ctx c) {
  const gpsctrlx& d = *c.data<gpsctrlx>();
  co_await wait_for(kPassDelay);
  co_await kernel::call<&find_machine_of_request>(c.object, "1zz pass couldnt find rc id %d t %f \n");
  Request_tag& rc = c.self<gps>()->rc_L1_5[d.g];
  rc.l_flags = d.j;
  rc.re_use = d.k;
  if (d.r != 0) rc.line_state = d.r;
  if (d.s != 0) rc.signal_t = d.s;
}

Task<> pass_sync_state(Ctx c) {
  const gpsctrlx& d = *c.data<gpsctrlx>();
  co_await wait_for(kPassDelay);
  co_await kernel::call<&find_machine_of_request>(c.object, "1z pass couldnt find rc id %d t %f \n");
  if (d.s != 0) c.self<gps>()->rc_L1_5[d.g].signal_t = d.s;
}

const bool defined = define_method<&pass_line_state>(ids::L2_pass_line_state_to_L1_5_gpsctrlx) &&
                     define_method<&pass_sync_state>(ids::L2_pass_sync_state_to_L1_5_gpsctrlx);

}  // namespace
}  // namespace model::nest
