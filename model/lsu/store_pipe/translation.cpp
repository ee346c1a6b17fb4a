// Stage 5 of the store address pipe from the translation on: the store's
// translation and the flushes of younger loads its bytes hit.
#include <cstdio>
#include <cstdlib>

#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {

kernel::Task<> translate_and_check(kernel::Ctx) {
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: the store pipe's translation and hazard stage is not built yet\n");
  std::exit(1);
  co_return;
}

}  // namespace model::store
