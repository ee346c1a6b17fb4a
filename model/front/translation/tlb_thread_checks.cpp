// The mapper's answers to the TLB scheduler about a translation request in
// the caller's record: whether a pending flush of its thread has cancelled
// it, and whether its group has completed.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

// The request kinds a flush cancels.
bool flushable_kind(std::int64_t prefetch) { return prefetch == 0 || prefetch == 3; }

bool known_thread(const mapper& map, std::int64_t t) {
  return t >= 0 && t < static_cast<std::int64_t>(std::size(map.flush));
}

bool check_flush(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const ref& r = *c.data<ref>();
  if (!known_thread(map, r.trace)) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  return flushable_kind(r.prefetch) && flush_covers(map.flush[r.trace], r.id);
}

bool check_cmpl(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const ref& r = *c.data<ref>();
  if (!known_thread(map, r.trace)) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  return static_cast<std::uint64_t>(r.gtag) <= static_cast<std::uint64_t>(map.complete[r.trace].cmpl_gtag);
}

const bool defined = define_method<&check_flush>(methods::mapper::check_flush_ref) &&
                     define_method<&check_cmpl>(methods::mapper::check_cmpl_ref);

}  // namespace
}  // namespace model
