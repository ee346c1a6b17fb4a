// The mapper's answer to a load-miss-queue release of the L1 data cache: the
// nest-wait queue keeps nothing per entry, so there is nothing to release.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

kernel::Task<bool> check_rq_release(kernel::Ctx) { co_return true; }

const bool defined = define_method<&check_rq_release>(methods::mapper::check_rq_release_ref);

}  // namespace
}  // namespace model
