// The mapper's part in a load-miss-queue release of the L1 data cache: it has
// nothing to do and answers at once.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

bool check_rq_release(kernel::Ctx) { return true; }

const bool defined = define_method<&check_rq_release>(methods::mapper::check_rq_release_ref);

}  // namespace
}  // namespace model
