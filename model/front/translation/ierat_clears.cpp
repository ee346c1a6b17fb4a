// Clears of the instruction ERAT: a thread's entries when one of its
// instructions clears its translations, the shared clear of one thread's
// valid word and entries, and the clear of the unit's own copy.
#include "kernel/method.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/translation/ierat.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

void clear_thread_ierat(Ctx c) {
  Unit u(c.object);
  ierat::clear_thread(*u.ifu, *u.ic, c.data<inst>()->trace);
}

void clear_ierat_dir_shared(Ctx c) {
  const ref& r = *c.data<ref>();
  if (r.x < 0 || r.x >= ierat::kValidWords) return kernel::fail_body(15, __LINE__);
  ierat::clear_shared(*deref<L1Icache>(c.self<ifetch_unit>()->icache), r.x);
}

Task<> flush_ierat(Ctx c) {
  co_await call(methods::ifetch_unit::clear_ierat_dir_shared_ref, c.object);
  co_await end_agent();
}

void clear_ierat_dir(Ctx c) {
  ierat::clear_unit_copy(*c.self<ifetch_unit>());
}

const bool defined = define_method<&clear_thread_ierat>(methods::ifetch_unit::clear_thread_ierat_inst) &&
                     define_method<&clear_ierat_dir_shared>(methods::ifetch_unit::clear_ierat_dir_shared_ref) &&
                     define_method<&flush_ierat>(methods::ifetch_unit::flush_ierat_ref) &&
                     define_method<&clear_ierat_dir>(methods::ifetch_unit::clear_ierat_dir_ref);

}  // namespace
}  // namespace model
