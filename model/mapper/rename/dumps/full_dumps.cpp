// The full dumps of one register class (the register cache, both groups'
// rename entries, every thread's architected map, the SAR) and the dump of
// the live issue mailboxes.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/dumps/dump_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

struct ClassDumps {
  MethodId amc, renames, arch, sar;
};

constexpr ClassDumps kGprDumps{mm::print_gpr_amc_inst, mm::print_gpr_rename_inst, mm::print_gpr_arch_inst,
                               mm::print_gpr_sar_inst};
constexpr ClassDumps kFprDumps{mm::print_fpr_amc_inst, mm::print_fpr_rename_inst, mm::print_fpr_arch_inst,
                               mm::print_fpr_sar_inst};

// The sub-dumps take their group and thread from the calling record, which
// holds each only around its call and has its own values back after it. A
// sub-dump that fails (a register-cache way neither valid nor empty) stops
// the dump there.
template <const ClassDumps& Dumps>
void print_all(Ctx c) {
  inst* op = c.data<inst>();
  run_now<Dumps.amc>(c.object);
  if (failed()) return;
  for (std::int64_t g = 0; g < 2; ++g) {
    const std::int64_t own = op->trace_grup;
    op->trace_grup = g;
    run_now<Dumps.renames>(c.object);
    op->trace_grup = own;
  }
  for (std::int64_t t = 0; t < kDumpedThreads; ++t) {
    const std::int64_t own = op->trace;
    op->trace = t;
    run_now<Dumps.arch>(c.object);
    op->trace = own;
  }
  run_now<Dumps.sar>(c.object);
}

// The first 600 mailboxes are the ones dispatch hands out.
constexpr int kLiveMailboxes = 600;

void print_mailboxes(Ctx c) {
  const stat_& st = stat_of(*c.self<mapper>());
  std::fprintf(stderr, "STATE OF MAILBOX @ %f\n", pass_time());
  for (int i = 0; i < kLiveMailboxes; ++i) {
    const Mail_tag& box = st.mail[i];
    if (box.iid != 0)
      std::fprintf(stderr, "mail[%d] id %d trace %d go %d go_time %d message %d should_fail %d reject_him %d\n", i,
                   d(box.iid), d(box.trace_ml), d(box.go), d(box.go_time), d(box.message), d(box.should_fail),
                   d(box.reject_him));
  }
}

const bool defined = define_method<&print_all<kGprDumps>>(mm::print_gpr_all_inst) &&
                     define_method<&print_all<kFprDumps>>(mm::print_fpr_all_inst) &&
                     define_method<&print_mailboxes>(mm::print_mailbox_inst);

}  // namespace
}  // namespace model
