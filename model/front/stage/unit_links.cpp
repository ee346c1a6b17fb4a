#include "model/front/stage/unit_links.hpp"

#include <cstdio>

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::stage {
namespace {

struct Link {
  const char* name;
  FatPtr ifetch_unit::*field;
};

constexpr Link kStat{"stat", &ifetch_unit::stat_};
constexpr Link kLinks[] = {{"newgps", &ifetch_unit::newgps}, {"cmpl", &ifetch_unit::cmpl},
                           {"dcache", &ifetch_unit::dcache}, {"bru", &ifetch_unit::bru},
                           {"gpsctrl", &ifetch_unit::gpsctrl}, {"icache", &ifetch_unit::icache},
                           {"trace_read", &ifetch_unit::trace_read}};

void require(const ifetch_unit& ifu, const Link& link) {
  if ((ifu.*link.field).addr) return;
  std::fprintf(stderr, "ERROR: the fetch unit of thread %d has no %s reference; the parameter file must set it\n",
               static_cast<int>(ifu.trace_if), link.name);
  java_exit(kernel::pass_time());
}

}  // namespace

void require_unit_links(const ifetch_unit& ifu, bool with_stat) {
  if (with_stat) require(ifu, kStat);
  for (const Link& link : kLinks) require(ifu, link);
}

}  // namespace model::stage
