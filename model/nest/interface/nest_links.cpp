// The references of the nest that set-up and the driver follow: only the
// parameter file sets them, and one left unset stops the run with its name
// rather than a null access.
#include <cstdio>

#include "model/nest/interface/nest.hpp"

namespace model::nest_interface {
namespace {

struct Link {
  const char* name;
  const FatPtr& (*field)(const gps&);
};

constexpr Link kLinks[] = {
    {"core_interface", [](const gps& g) -> const FatPtr& { return g.core_interface; }},
    {"stat", [](const gps& g) -> const FatPtr& { return g.stat_; }},
    {"dcache", [](const gps& g) -> const FatPtr& { return g.dcache; }},
    {"moi", [](const gps& g) -> const FatPtr& { return g.moi; }},
    {"traces[0].ifu", [](const gps& g) -> const FatPtr& { return g.traces[0].ifu; }},
};

}  // namespace

void require_nest_links(const gps& g) {
  for (const Link& link : kLinks) {
    if (link.field(g).addr) continue;
    std::fprintf(stderr, "ERROR: the nest has no %s reference; the parameter file must set it\n", link.name);
    stop();
  }
}

}  // namespace model::nest_interface
