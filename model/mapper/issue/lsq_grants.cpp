#include "model/mapper/issue/lsq_grants.hpp"

#include <cstdio>
#include <cstdlib>

namespace model::issue {
namespace {

void grants_not_built(mapper&) {
  std::fprintf(stderr, "ERROR: the LRQ and SRQ allocation grants are not built yet\n");
  std::exit(1);
}

}  // namespace

LsqGrants& lsq_grants() {
  static LsqGrants grants = &grants_not_built;
  return grants;
}

}  // namespace model::issue
