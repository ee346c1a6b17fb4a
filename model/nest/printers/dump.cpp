// The nest's part of the hang dump: the L1.5 and L2 read/claim machines and
// the L1.5 store queue, written out to disk before the run goes on.
#include <unistd.h>

#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/printers/printers.hpp"

namespace model::nest_printers {
namespace {

using namespace kernel;

Task<> dump_gps_look_at(Ctx c) {
  co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
  c.data<gpsctrlx>()->n = 0;
  co_await call(methods::gps::look_at_rcs_gpsctrlx, c.object);
  co_await call(methods::gps::look_at_store_q_gpsctrlx, c.object);
  for (std::FILE* f : {stderr, stdout}) {
    std::fflush(f);
    fsync(fileno(f));
  }
}

const bool defined = define_method<&dump_gps_look_at>(methods::gps::dump_gps_look_at_gpsctrlx);

}  // namespace
}  // namespace model::nest_printers
