// The references of the L1 data cache that the receive agent follows: only
// the parameter file sets them, and one left unset stops the run with its
// name rather than a null access.
#include <cstdio>
#include <string>

#include "model/nest/l1d_receive/receive.hpp"

namespace model::nest_return {
namespace {

[[noreturn]] void missing(const std::string& name) {
  std::fprintf(stderr, "ERROR: the L1 data cache has no %s reference; the parameter file must set it\n",
               name.c_str());
  stop();
}

}  // namespace

void require_receive_links(const L1Dcache& dc) {
  const struct {
    const char* name;
    const FatPtr& link;
  } links[] = {{"gps", dc.gps}, {"newgps", dc.newgps}, {"L2", dc.L2}, {"stat", dc.stat_}, {"cmpl", dc.cmpl}};
  for (const auto& l : links)
    if (!l.link.addr) missing(l.name);
  for (std::int64_t t = 0; t < all_threads_row(); ++t)
    if (!dc.traces[t].ifu.addr) missing("traces[" + std::to_string(t) + "].ifu");
}

}  // namespace model::nest_return
