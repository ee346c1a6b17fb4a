// The branch information queue as dispatch asks it: whether a branch holds
// an entry, whether a branch younger than an op holds one, and which entry a
// dispatching branch takes its tag from. Entries are looked at in index
// order; the first match answers.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

template <class Match>
const My_BIQ_tag* first_used(const ifetch_unit& ifu, Match match) {
  for (const My_BIQ_tag& e : ifu.BIQ)
    if (e.used == 1 && match(e)) return &e;
  return nullptr;
}

bool check_biq(Ctx c) {
  const std::int64_t branch = c.data<inst>()->x;
  return first_used(*c.self<ifetch_unit>(), [branch](const My_BIQ_tag& e) { return e.iid == branch; }) != nullptr;
}

bool biq_full_since_me(Ctx c) {
  const auto me = static_cast<std::uint64_t>(c.data<inst>()->x);
  return first_used(*c.self<ifetch_unit>(), [me](const My_BIQ_tag& e) {
    return static_cast<std::uint64_t>(e.iid) > me;
  }) == nullptr;
}

void assign_late_biq(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  inst& op = *c.data<inst>();
  op.x = op.id;
  const My_BIQ_tag* e = first_used(ifu, [&op](const My_BIQ_tag& b) { return b.iid == op.id; });
  if (e == nullptr) {
    std::fprintf(stderr, " br dispatched without a BIQ ??? id %d time %f \n", static_cast<int>(op.id),
                 pass_time());
    java_exit(pass_time());
  }
  op.y = e - ifu.BIQ;
  op.btag = e->btag;
}

const bool defined = define_method<&check_biq>(methods::ifetch_unit::check_biq_inst) &&
                     define_method<&biq_full_since_me>(methods::ifetch_unit::biq_full_since_me_inst) &&
                     define_method<&assign_late_biq>(methods::ifetch_unit::assign_late_biq_inst);

}  // namespace
}  // namespace model
