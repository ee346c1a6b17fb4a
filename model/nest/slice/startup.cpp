// The start-up of the slice L2 model: after its refusals it hands the L2's
// statistics object and infinite-L2 switch to the objects behind it and
// starts one request intake per core and one store process per slice, all
// with its own period; then it ends. Also the model's initialisation notice.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

void initialisation_notice(Ctx) {
  std::fputs(" called tamsel_model_init \n", stderr);
}

// Points the object's `stat` at the L2's; an unset one is the runtime error
// of a needed null pointer.
template <class Object>
bool hand_stat(const L2& l2, const FatPtr& to) {
  Object& o = *deref<Object>(to);
  ptr_assign(&o.stat_, header_of(&o), l2.stat_.addr, l2.stat_.hdr);
  return l2.stat_.addr != nullptr;
}

void start_up(Ctx c) {
  const L2& l2 = *c.self<L2>();
  require_slice_model(l2);
  for (const Cpu_tag& cpu : l2.cpu) {
    if (!hand_stat<core>(l2, cpu.interface)) {
      kernel::fail_body(15, __LINE__);
      return;
    }
    spawn(methods::core::process_L2ctrl, cpu.interface);
  }
  for (const Interface_tag& s : l2.slice) {
    if (!hand_stat<slice>(l2, s.interface)) {
      kernel::fail_body(15, __LINE__);
      return;
    }
    deref<slice>(s.interface)->L2_infinite = l2.L2_infinite;
    spawn(methods::slice::process_dstore_L2ctrl, s.interface);
  }
  for (const Interface_tag& l3 : l2.L3)
    if (!hand_stat<L3slice>(l2, l3.interface)) {
      kernel::fail_body(15, __LINE__);
      return;
    }
}

const bool defined = define_method<&initialisation_notice>(methods::L2::seltra_L2ctrl) &&
                     define_method<&start_up>(methods::L2::process_L2ctrl);

}  // namespace
}  // namespace model
