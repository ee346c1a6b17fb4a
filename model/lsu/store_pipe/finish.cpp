// The end of the store address pipe: the finish, the wait for completion and
// the hand-off of the completed store.
#include <cstdio>
#include <cstdlib>

#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {

kernel::Task<> finish_store(kernel::Ctx) {
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: the store pipe's finish is not built yet\n");
  std::exit(1);
  co_return;
}

}  // namespace model::store
